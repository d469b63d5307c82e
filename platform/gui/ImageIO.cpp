// Image decoding and writing over QImageReader and QImageWriter.
#include "ImageIO.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace mdlt {

namespace {

void SetError(std::string *error, const QString &text)
{
  if (error)
    *error = text.toStdString();
}

// 0.01 mm of `pixels` at `dotsPerMeter` (96 dpi when unknown).
int Himetric(int pixels, int dotsPerMeter)
{
  const double perMeter = dotsPerMeter > 0 ? dotsPerMeter : 96 / 0.0254;
  // A file may claim one dot per metre: the size saturates instead of overflowing.
  return static_cast<int>(std::min(pixels / perMeter * 100000.0 + 0.5, double(INT32_MAX)));
}

} // namespace

constexpr uint64_t kMaxPixelsPerByte = 8400;

static bool IsPictureFormat(const QByteArray &format)
{
  // Raster formats with a binary header. Text formats (XPM, XBM, SVG) and formats with outside
  // references are not pictures a document may bring.
  static const char *const kFormats[] = {"bmp", "png", "gif", "ico", "cur", "tiff", "tif", "tga", "webp", "jpeg", "jpg"};
  const QByteArray lower = format.toLower();
  for (const char *known : kFormats)
    if (lower == known)
      return true;
  return false;
}

std::optional<cDecodedImage> DecodeImageBytes(const uint8_t *bytes, size_t size, std::string *error,
                                              uint64_t maxPixels, const cImageFit &fit)
{
  if (!bytes || size == 0 || size > size_t(INT32_MAX)) {
    SetError(error, QStringLiteral("no image bytes"));
    return std::nullopt;
  }
  try {
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Qt checks this before it allocates the picture: a declared size cannot make it take more.
    const uint64_t limitMb = std::max<uint64_t>(1, (maxPixels * 4 + (1u << 20) - 1) >> 20);
    reader.setAllocationLimit(int(std::min<uint64_t>(limitMb, INT32_MAX)));
    reader.setAutoTransform(true);
    if (!IsPictureFormat(reader.format())) {
      SetError(error, reader.format().isEmpty() ? QStringLiteral("not a picture of a known format")
                                                : QStringLiteral("not a picture format: ") +
                                                      QString::fromLatin1(reader.format()));
      return std::nullopt;
    }
    // A declared size the bytes cannot hold is refused before the reader allocates and walks it:
    // no format read here packs more pixels into a byte than deflate at its best does with 1-bit
    // pixels (about 8,256).
    const QSize declared = reader.size();
    const uint64_t declaredPixels = declared.isValid() ? uint64_t(declared.width()) * uint64_t(declared.height()) : 0;
    if (declaredPixels > maxPixels || declaredPixels > uint64_t(size) * kMaxPixelsPerByte + 64) {
      SetError(error, QStringLiteral("picture too large for its bytes"));
      return std::nullopt;
    }
    // The reader decodes at the size asked for when its format can (JPEG); other formats are
    // decoded whole in their own pixel format (1 bit a pixel for a bilevel PNG) and reduced below.
    const int naturalWidth = declared.isValid() ? declared.width() : 0;
    const int naturalHeight = declared.isValid() ? declared.height() : 0;
    int needWidth = 0, needHeight = 0;
    if (fit && naturalWidth > 0 && naturalHeight > 0)
      fit(naturalWidth, naturalHeight, needWidth, needHeight);
    QSize wanted;
    if (needWidth > 0 && needHeight > 0 && naturalWidth > 0 && naturalHeight > 0 &&
        (needWidth < naturalWidth || needHeight < naturalHeight))
      wanted = QSize(std::min(needWidth, naturalWidth), std::min(needHeight, naturalHeight));
    // Only the JPEG reader decodes smaller by itself (its scaled DCT); the others would decode whole
    // and scale in 32 bits.
    const QByteArray format = reader.format().toLower();
    if (wanted.isValid() && (format == "jpeg" || format == "jpg"))
      reader.setScaledSize(wanted);
    QImage image = reader.read();
    if (image.isNull()) {
      SetError(error, reader.errorString());
      return std::nullopt;
    }
    if (uint64_t(image.width()) * uint64_t(image.height()) > maxPixels) {
      SetError(error, QStringLiteral("picture too large"));
      return std::nullopt;
    }
    cDecodedImage out;
    const bool reduce = wanted.isValid() && image.size() != wanted;
    out.width = reduce ? wanted.width() : image.width();
    out.height = reduce ? wanted.height() : image.height();
    out.bgra.resize(size_t(out.width) * size_t(out.height) * 4);
    // Converted to ARGB32 (0xAARRGGBB per pixel: blue, green, red, alpha in memory on
    // little-endian machines) a band of rows at a time, straight into the result: the whole
    // picture is never held a second time in 32 bits. A reduction takes the nearest pixel.
    const size_t outRow = size_t(out.width) * 4;
    if (!reduce) {
      constexpr int kBand = 64;
      for (int y = 0; y < out.height; y += kBand) {
        const int rows = std::min(kBand, out.height - y);
        const QImage band = image.copy(0, y, image.width(), rows).convertToFormat(QImage::Format_ARGB32);
        if (band.isNull()) {
          SetError(error, QStringLiteral("not enough memory for the picture"));
          return std::nullopt;
        }
        for (int r = 0; r < rows; ++r)
          std::memcpy(out.bgra.data() + size_t(y + r) * outRow, band.constScanLine(r), outRow);
      }
    } else {
      std::vector<int> columns(size_t(out.width));
      for (int x = 0; x < out.width; ++x)
        columns[size_t(x)] = std::min(image.width() - 1, int((x + 0.5) * image.width() / out.width));
      for (int y = 0; y < out.height; ++y) {
        const int sy = std::min(image.height() - 1, int((y + 0.5) * image.height() / out.height));
        const QImage row = image.copy(0, sy, image.width(), 1).convertToFormat(QImage::Format_ARGB32);
        if (row.isNull()) {
          SetError(error, QStringLiteral("not enough memory for the picture"));
          return std::nullopt;
        }
        const auto *src = reinterpret_cast<const uint32_t *>(row.constScanLine(0));
        auto *dst = reinterpret_cast<uint32_t *>(out.bgra.data() + size_t(y) * outRow);
        for (int x = 0; x < out.width; ++x)
          dst[x] = src[columns[size_t(x)]];
      }
    }
    if (wanted.isValid()) {
      out.naturalWidth = naturalWidth;
      out.naturalHeight = naturalHeight;
    }
    out.widthHimetric = Himetric(wanted.isValid() ? naturalWidth : out.width, image.dotsPerMeterX());
    out.heightHimetric = Himetric(wanted.isValid() ? naturalHeight : out.height, image.dotsPerMeterY());
    return out;
  } catch (const std::bad_alloc &) {
    SetError(error, QStringLiteral("not enough memory for the picture"));
    return std::nullopt;
  }
}

bool SaveImageFile(const std::string &path, const char *format, const uint8_t *bgra, int width, int height,
                   size_t stride, std::string *error)
{
  if (!bgra || width <= 0 || height <= 0 || stride < size_t(width) * 4) {
    SetError(error, QStringLiteral("bad image"));
    return false;
  }
  const QImage view(bgra, width, height, qsizetype(stride), QImage::Format_ARGB32);
  // JPEG and BMP writers drop alpha themselves; GIF needs a palette, which QImage makes on write.
  QImageWriter writer(QString::fromStdString(path), QByteArray(format));
  if (!writer.canWrite()) {
    SetError(error, writer.errorString());
    return false;
  }
  if (!writer.write(view)) {
    SetError(error, writer.errorString());
    return false;
  }
  return true;
}

void LoadImageCodecs()
{
  static const bool loaded = [] {
    // Listing the formats creates every plug-in, here and not on the first thread to use one.
    QImageReader::supportedImageFormats();
    QImageWriter::supportedImageFormats();
    return true;
  }();
  (void)loaded;
}

bool EncodeImageBytes(std::string *bytes, const char *format, const uint8_t *bgra, int width, int height,
                      size_t stride, std::string *error)
{
  if (!bytes || !bgra || width <= 0 || height <= 0 || stride < size_t(width) * 4) {
    SetError(error, QStringLiteral("bad image"));
    return false;
  }
  const QImage view(bgra, width, height, qsizetype(stride), QImage::Format_ARGB32);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, QByteArray(format));
  if (!writer.canWrite() || !writer.write(view)) {
    SetError(error, writer.errorString());
    return false;
  }
  bytes->assign(data.constData(), size_t(data.size()));
  return true;
}

} // namespace mdlt
