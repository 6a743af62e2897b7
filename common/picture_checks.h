#pragma once
// Structure checks a GIF or JPEG must pass before its bytes go to a picture
// decoder. A deleted picture's data is often cut short or overwritten in the
// middle; these walk the format's blocks within the bytes held and refuse
// what does not hold together, so that only whole pictures are decoded.
#include <cstdint>
#include <span>

namespace qm {

// The blocks of a GIF stream, from the screen descriptor to its trailer,
// lie within `data`.
bool GifCheckPasses(std::span<const std::uint8_t> data);

// The markers of a JPEG file lie within `data`, its restart markers count
// up in order, and it ends with an end-of-image marker. `file_size` is the
// file's whole size: when `data` holds all of it, its last byte must be the
// end of the end-of-image marker.
bool JpegCheckPasses(std::span<const std::uint8_t> data, std::uint64_t file_size);

}  // namespace qm
