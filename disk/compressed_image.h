#pragma once
// The program's compressed image format, as far as opening a source needs
// it: the header that marks a file as compressed. Such an image holds zlib
// blocks, not sectors, so it is expanded before it is scanned or listed.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm {

// The header's first word, and the version word at byte 12 whose high half
// is the format's tag.
inline constexpr std::uint32_t kCompressedImageMagic = 0x5F32FE01;
inline constexpr std::uint32_t kCompressedImageTag = 0x7654;
// Bytes needed to recognise the header.
inline constexpr std::size_t kCompressedImageProbeBytes = 16;

// True when `header` (the file's first bytes) starts a compressed image.
bool IsCompressedImageHeader(std::span<const std::uint8_t> header);

}  // namespace qm
