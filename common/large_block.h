#pragma once
// Memory for the scans' large arrays (the records, their texts, the extent
// table). On a virtual machine the first touch of every 4 KiB page costs
// microseconds even after the kernel has made it present; a 2 MiB page costs
// about as much as one of them. These blocks are therefore mapped on 2 MiB
// boundaries and offered to the kernel for huge pages, and a block grows in
// place while its mapping has room, so that its pages keep their addresses.
#include <cstddef>

namespace qm {

// realloc's contract: a new block for nullptr, the contents kept up to the
// smaller size, and nullptr (the old block untouched) when memory runs out.
void* ResizeLargeBlock(void* block, std::size_t bytes);
// Releases a block from ResizeLargeBlock; nullptr is ignored.
void FreeLargeBlock(void* block);

}  // namespace qm
