/*
 * Turns the leading bytes of a picture file into an image that fits a given bound. DecodePicture
 * lets the data's own first bytes choose a structure check, then has a QImageReader decode the
 * same memory, shrinking during the read where the format can and afterwards otherwise. The
 * remaining functions ask Qt which formats its installed readers know, and share no state with the
 * decoding.
 */
#include "common/ui/picture_decoder.h"

#include <QBuffer>
#include <QImageReader>

#include "common/picture_checks.h"

namespace qm {
namespace {

bool PassesChecks(std::span<const std::uint8_t> bytes, std::uint64_t file_size) {
  // Only E0 and E1 as the fourth byte lead to the JPEG check; FF D8 FF DB goes straight to the
  // reader.
  if (bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF &&
      (bytes[3] == 0xE0 || bytes[3] == 0xE1))
    return JpegCheckPasses(bytes, file_size);
  if (bytes.size() >= 4 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == '8')
    return GifCheckPasses(bytes);
  return true;
}

}  // namespace

QImage DecodePicture(std::span<const std::uint8_t> bytes, std::uint64_t file_size, const QByteArray& format,
                     QSize bound) {
  if (bytes.empty() || bound.isEmpty() || !PassesChecks(bytes, file_size)) return {};
  // The reader works on the bytes where they are; nothing is copied.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // In a bound of 100x100, 10000x10 scales to 100x0, which expandedTo raises to 100x1.
  if (size.isValid() && (size.width() > bound.width() || size.height() > bound.height()) &&
      reader.supportsOption(QImageIOHandler::ScaledSize))
    reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  QImage image = reader.read();
  if (image.isNull()) return {};
  // The size asked for above is that before rotation: 4000x2000 read at 400x200 may come out
  // turned as 200x400, beyond a 400x200 bound.
  if (image.width() > bound.width() || image.height() > bound.height())
    image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

bool PictureReaderInstalled(const QByteArray& format) {
  // A name without an extension does not count as lacking a reader.
  if (format.isEmpty()) return true;
  const QByteArray lower = format.toLower();
  // Names Qt's readers know under another word.
  const QByteArray known = lower == "jpeg" ? QByteArray("jpg") : lower == "tif" ? QByteArray("tiff") : lower;
  for (const QByteArray& each : QImageReader::supportedImageFormats())
    if (each.toLower() == known || each.toLower() == lower) return true;
  return false;
}

bool ImageFormatsPackageInstalled() {
  return PictureReaderInstalled("tiff") && PictureReaderInstalled("webp") && PictureReaderInstalled("tga");
}

}  // namespace qm
