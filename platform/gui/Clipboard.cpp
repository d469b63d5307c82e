// The desktop clipboard over QClipboard and QMimeData.
#include "Clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstring>
#include <map>

namespace mdlt {

namespace {

QString MimeName(std::string_view type) { return QString::fromUtf8(type.data(), qsizetype(type.size())); }

class cQtClipboard final : public cClipboard {
public:
  bool Put(cClipboardContent content) override
  {
    QClipboard *board = Board();
    if (!board)
      return false;
    auto *data = new QMimeData;
    for (auto &[type, bytes] : content.formats)
      data->setData(MimeName(type), QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    if (content.picture && content.picture->width > 0 && content.picture->height > 0) {
      const cClipboardPicture &p = *content.picture;
      QImage image(p.width, p.height, QImage::Format_ARGB32);
      if (image.isNull() || p.bgra.size() < size_t(p.width) * size_t(p.height) * 4) {
        delete data;
        return false;
      }
      // Format_ARGB32 keeps each pixel as one native 32-bit word: blue, green, red, alpha bytes here.
      for (int y = 0; y < p.height; ++y)
        std::memcpy(image.scanLine(y), p.bgra.data() + size_t(y) * size_t(p.width) * 4, size_t(p.width) * 4);
      if (p.dotsPerMeter > 0) {
        image.setDotsPerMeterX(p.dotsPerMeter);
        image.setDotsPerMeterY(p.dotsPerMeter);
      }
      data->setImageData(image);
    }
    board->setMimeData(data); // the clipboard owns it now
    return true;
  }

  bool HasFormat(std::string_view type) override
  {
    const QMimeData *data = Data();
    return data && data->hasFormat(MimeName(type));
  }

  std::optional<std::vector<uint8_t>> Format(std::string_view type, size_t maxBytes) override
  {
    const QMimeData *data = Data();
    if (!data || !data->hasFormat(MimeName(type)))
      return std::nullopt;
    const QByteArray bytes = data->data(MimeName(type));
    if (size_t(bytes.size()) > maxBytes)
      return std::nullopt;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  bool HasText() override
  {
    const QMimeData *data = Data();
    return data && data->hasText();
  }

  std::optional<std::string> Text() override
  {
    const QMimeData *data = Data();
    if (!data || !data->hasText())
      return std::nullopt;
    return data->text().toStdString();
  }

  bool HasPicture() override
  {
    const QMimeData *data = Data();
    return data && (data->hasImage() || !PictureFormat(*data).isEmpty());
  }

  std::optional<cDecodedImage> Picture(uint64_t maxPixels) override
  {
    const QMimeData *data = Data();
    if (!data)
      return std::nullopt;
    // Bytes of a picture file (another program's copy): decoded by our reader, which checks the
    // declared size against the limit before it allocates.
    const QString format = PictureFormat(*data);
    if (!format.isEmpty()) {
      const QByteArray bytes = data->data(format);
      return DecodeImageBytes(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), nullptr,
                              maxPixels);
    }
    // A picture this program put there itself is already decoded.
    if (!data->hasImage())
      return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull() || uint64_t(image.width()) * uint64_t(image.height()) > maxPixels)
      return std::nullopt;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    cDecodedImage out;
    out.width = argb.width();
    out.height = argb.height();
    out.bgra.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int y = 0; y < out.height; ++y)
      std::memcpy(out.bgra.data() + size_t(y) * size_t(out.width) * 4, argb.constScanLine(y), size_t(out.width) * 4);
    return out;
  }

  int Subscribe(std::function<void()> listener) override
  {
    QClipboard *board = Board();
    if (!board)
      return 0;
    const int id = ++lastId;
    listeners[id] = QObject::connect(board, &QClipboard::dataChanged, [listener = std::move(listener)] { listener(); });
    return id;
  }

  void Unsubscribe(int id) override
  {
    auto it = listeners.find(id);
    if (it == listeners.end())
      return;
    QObject::disconnect(it->second);
    listeners.erase(it);
  }

private:
  static QClipboard *Board() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }
  static const QMimeData *Data()
  {
    QClipboard *board = Board();
    return board ? board->mimeData(QClipboard::Clipboard) : nullptr;
  }
  // The first picture file format offered, in the order of preference.
  static QString PictureFormat(const QMimeData &data)
  {
    static const char *const kTypes[] = {"image/png", "image/bmp", "image/x-bmp", "image/jpeg", "image/gif", "image/tiff"};
    for (const char *type : kTypes)
      if (data.hasFormat(QString::fromLatin1(type)))
        return QString::fromLatin1(type);
    return {};
  }

  std::map<int, QMetaObject::Connection> listeners;
  int lastId = 0;
};

cClipboard *installed = nullptr;

} // namespace

cClipboard &DesktopClipboard()
{
  static cQtClipboard clipboard;
  return clipboard;
}

cClipboard &CurrentClipboard() { return installed ? *installed : DesktopClipboard(); }

cClipboard *InstallClipboard(cClipboard *clipboard)
{
  cClipboard *previous = installed;
  installed = clipboard;
  return previous;
}

} // namespace mdlt
