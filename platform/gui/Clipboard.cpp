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
#include <QVariant>

#include <cstring>
#include <map>

namespace mdlt {

namespace {

// A string_view need not end in a NUL, so its length is passed along with the pointer.
QString MimeName(std::string_view type) { return QString::fromUtf8(type.data(), qsizetype(type.size())); }

// Mime data that keeps the bytes given to it and lends them to Qt without a copy.
class cOwnedMimeData final : public QMimeData {
public:
  // Keeping a second array under the same type replaces the first.
  void Keep(const std::string &type, std::vector<uint8_t> bytes) { owned[QString::fromStdString(type)] = std::move(bytes); }

  // The base class answers for what was not given through Keep, such as the image set with
  // setImageData.
  bool hasFormat(const QString &type) const override { return owned.count(type) || QMimeData::hasFormat(type); }
  QStringList formats() const override
  {
    QStringList all = QMimeData::formats();
    for (const auto &[type, bytes] : owned)
      all.append(type);
    return all;
  }

protected:
  QVariant retrieveData(const QString &type, QMetaType metaType) const override
  {
    auto it = owned.find(type);
    if (it == owned.end())
      return QMimeData::retrieveData(type, metaType);
    // Valid while this object lives: Qt reads it within the request it serves.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(it->second.data()), qsizetype(it->second.size()));
  }

private:
  // Arrays handed out by retrieveData point into these vectors, so an entry must not change once
  // Qt may be reading it.
  std::map<QString, std::vector<uint8_t>> owned;
};

// Each call asks Qt for the clipboard and its current data afresh. Without a GUI application the
// queries answer false or nullopt, and Subscribe answers 0.
class cQtClipboard final : public cClipboard {
public:
  bool Put(cClipboardContent content) override
  {
    QClipboard *board = Board();
    if (!board)
      return false;
    auto *data = new cOwnedMimeData;
    for (auto &[type, bytes] : content.formats)
      data->Keep(type, std::move(bytes));
    // A picture with no width or height is passed over, and the other formats are still put.
    if (content.picture && content.picture->width > 0 && content.picture->height > 0) {
      const cClipboardPicture &p = *content.picture;
      QImage image(p.width, p.height, QImage::Format_ARGB32);
      // The sizes are multiplied as size_t, so that the product does not overflow an int. A 100 by
      // 50 picture needs 20000 bytes; with fewer, the row copies would read past the vector. The
      // clipboard has not taken `data` yet, so it is deleted here, and the old content stays.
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

  // Data of exactly `maxBytes` is accepted. A type offered with no bytes gives an empty vector,
  // not nullopt.
  std::optional<std::vector<uint8_t>> Format(std::string_view type, size_t maxBytes) override
  {
    const QMimeData *data = Data();
    if (!data || !data->hasFormat(MimeName(type)))
      return std::nullopt;
    const QByteArray bytes = data->data(MimeName(type));
    if (size_t(bytes.size()) > maxBytes)
      return std::nullopt;
    std::vector<uint8_t> out(size_t(bytes.size()));
    if (!out.empty())
      std::memcpy(out.data(), bytes.constData(), out.size());
    return out;
  }

  // The pointer is good only during the call. Bytes lent by cOwnedMimeData still belong to that
  // object, so `use` must not replace the clipboard's content while reading them.
  bool UseFormat(std::string_view type, size_t maxBytes,
                 const std::function<void(const uint8_t *, size_t)> &use) override
  {
    const QMimeData *data = Data();
    if (!data || !data->hasFormat(MimeName(type)))
      return false;
    const QByteArray bytes = data->data(MimeName(type));
    if (size_t(bytes.size()) > maxBytes)
      return false;
    use(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    return true;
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

  // Nothing is decoded here, so Picture can still answer nullopt after this answered true.
  bool HasPicture() override
  {
    const QMimeData *data = Data();
    return data && (data->hasImage() || !PictureFormat(*data).isEmpty());
  }

  // A picture file goes before Qt's own image. When its decoding fails, that result is final and
  // the image is not tried.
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
    // The product is taken in 64 bits: 70000 by 70000 is 4.9 billion pixels, more than 32 bits
    // hold.
    if (image.isNull() || uint64_t(image.width()) * uint64_t(image.height()) > maxPixels)
      return std::nullopt;
    // Whatever the source format, the rows now have 4 bytes per pixel, as the copy below expects.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    cDecodedImage out;
    out.width = argb.width();
    out.height = argb.height();
    out.bgra.resize(size_t(out.width) * size_t(out.height) * 4);
    // The output rows follow each other without gaps: at width 3, row 2 starts at byte 24.
    for (int y = 0; y < out.height; ++y)
      std::memcpy(out.bgra.data() + size_t(y) * size_t(out.width) * 4, argb.constScanLine(y), size_t(out.width) * 4);
    return out;
  }

  int Subscribe(std::function<void()> listener) override
  {
    QClipboard *board = Board();
    if (!board)
      return 0;
    // Numbers start at 1, so the 0 answered without a clipboard never names a subscription.
    const int id = ++lastId;
    // The connection has no receiver object to end it, so whatever the listener refers to must
    // live until Unsubscribe.
    listeners[id] = QObject::connect(board, &QClipboard::dataChanged, [listener = std::move(listener)] { listener(); });
    return id;
  }

  // An unknown number, 0 or one already removed is ignored.
  void Unsubscribe(int id) override
  {
    auto it = listeners.find(id);
    if (it == listeners.end())
      return;
    QObject::disconnect(it->second);
    listeners.erase(it);
  }

private:
  // The cast gives null when there is no application object or only a console one; the clipboard
  // is asked for only with a GUI application.
  static QClipboard *Board() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }
  // The clipboard owns the object answered, and a change of content can replace it, so callers use
  // it at once and do not store it.
  static const QMimeData *Data()
  {
    QClipboard *board = Board();
    return board ? board->mimeData(QClipboard::Clipboard) : nullptr;
  }
  // The first picture file format offered, in the order of preference.
  static QString PictureFormat(const QMimeData &data)
  {
    // With both JPEG and PNG on offer, PNG is taken, whatever order the source lists them in.
    static const char *const kTypes[] = {"image/png", "image/bmp", "image/x-bmp", "image/jpeg", "image/gif", "image/tiff"};
    for (const char *type : kTypes)
      if (data.hasFormat(QString::fromLatin1(type)))
        return QString::fromLatin1(type);
    return {};
  }

  std::map<int, QMetaObject::Connection> listeners;
  int lastId = 0;
};

// Not owned: whoever installs a clipboard keeps it alive until another takes its place. Null
// stands for the desktop's.
cClipboard *installed = nullptr;

} // namespace

cClipboard &DesktopClipboard()
{
  static cQtClipboard clipboard;
  return clipboard;
}

cClipboard &CurrentClipboard() { return installed ? *installed : DesktopClipboard(); }

// Only the pointer changes: listeners stay with the clipboard they subscribed to. Passing the
// answer back in later restores the earlier state, also when it was null.
cClipboard *InstallClipboard(cClipboard *clipboard)
{
  cClipboard *previous = installed;
  installed = clipboard;
  return previous;
}

} // namespace mdlt
