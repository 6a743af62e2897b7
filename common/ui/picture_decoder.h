#pragma once
// Pictures for the preview and the thumbnails, decoded by Qt's image
// readers (Debian's image-format plugins add TIFF, WebP and others). GIF
// and JPEG data must pass their structure checks first: a deleted picture
// cut short or overwritten is refused rather than half drawn.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <span>

namespace qm {

// The picture in `bytes` (the first bytes of a file of `file_size` bytes),
// decoded at most `bound` in size with its aspect kept (formats that can,
// such as JPEG, decode straight at the smaller size). `format` is a hint
// from the name ("jpg"); the data decides. Null when the checks refuse the
// data or no reader decodes it.
QImage DecodePicture(std::span<const std::uint8_t> bytes, std::uint64_t file_size, const QByteArray& format,
                     QSize bound);

// Whether a reader for the format a name's extension gives is installed.
bool PictureReaderInstalled(const QByteArray& format);
// Whether the readers of Debian's qt6-image-formats-plugins (TIFF, WebP,
// TGA and others) are installed: when they are, a format still without a
// reader has none to install.
bool ImageFormatsPackageInstalled();

}  // namespace qm
