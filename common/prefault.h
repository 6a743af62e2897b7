#pragma once
// Fresh memory that is about to be filled: each first touch of a page is a
// page fault, and on a virtual machine a fault costs several microseconds.
// Asking the kernel for the pages of a whole block in one call is far
// cheaper than faulting them in one by one.
#include <cstddef>

namespace qm {

// Makes the whole pages inside [begin, begin + bytes) present and writable
// without changing their contents. Only a hint: where the kernel cannot do
// it the pages are simply faulted in later, as usual.
void PrefaultForWriting(void* begin, std::size_t bytes);

}  // namespace qm
