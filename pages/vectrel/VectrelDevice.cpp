// Vectrel: the studio's PDF drawing device, a plug-in of its own (Vectrel.so in the plug-in folder)
// whose export Get_cDC hands out a device with the 2D drawing-device layout. Each SetScale starts a
// page of the given paper size in the file it names; Close finishes the file, shows it with the
// desktop's viewer ($MODELITH_PDF_VIEWER, default xdg-open; empty: none) and frees the device.
//
// Coordinates are millimetres on the paper from its lower left corner, y up, as the pages print.
#include "cDC.h"
#include "LogFont.h"

#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

QString FromCp1252(const char *text)
{
  // Windows-1252: Latin-1 but for 0x80-0x9F.
  static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  QString out;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
    out += *p >= 0x80 && *p < 0xA0 ? QChar(high[*p - 0x80]) : QChar(char16_t(*p));
  return out;
}

QString XmlEscaped(const std::string &text) { return QString::fromUtf8(text.c_str()).toHtmlEscaped(); }

QColor Colour(int32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// Starts the viewer on the finished file without waiting for it: a shell puts it in the background
// and ends at once (reaped here), so no child of the studio is left behind. The path and the
// viewer's name go as arguments, never as shell text.
void ShowFile(const std::string &path)
{
  const char *chosen = std::getenv("MODELITH_PDF_VIEWER");
  const std::string viewer = chosen ? chosen : "xdg-open";
  if (viewer.empty())
    return;
  std::vector<char *> argv{const_cast<char *>("sh"), const_cast<char *>("-c"),
                           const_cast<char *>("\"$0\" \"$1\" </dev/null >/dev/null 2>&1 &"),
                           const_cast<char *>(viewer.c_str()), const_cast<char *>(path.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "Vectrel: cannot start %s to show %s\n", viewer.c_str(), path.c_str());
    return;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

class cPdfDevice final : public cDC {
public:
  int32_t IsValid() override { return QGuiApplication::instance() ? 1 : 0; }

  void Close() override
  {
    const bool written = Finish();
    if (written)
      ShowFile(path);
    delete this;
  }

  void SetScale(float width, float height, float, const int32_t *, int32_t, const char *output) override
  {
    if (!(width > 0 && height > 0 && width < 10000 && height < 10000) || !output || !*output)
      return;
    const QPageSize size(QSizeF(width, height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    if (!writer) {
      path = output;
      writer = std::make_unique<QPdfWriter>(QString::fromStdString(path));
      writer->setResolution(kDpi);
      writer->setCreator("Modelith");
      writer->setTitle(QString::fromUtf8(info.title.c_str()));
      writer->setDocumentXmpMetadata(Metadata());
      writer->setPageSize(size);
      writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
      if (!painter.begin(writer.get())) {
        std::fprintf(stderr, "Vectrel: cannot write %s\n", path.c_str());
        failed = true;
        return;
      }
    } else if (painter.isActive()) {
      writer->setPageSize(size);
      writer->newPage();
    }
    paperHeight = height;
  }

  int64_t Command(const char *verb, void *data) override
  {
    if (!verb)
      return 0;
    const std::string text = data ? static_cast<const char *>(data) : "";
    if (std::strcmp(verb, "info_author") == 0)
      info.author = text;
    else if (std::strcmp(verb, "info_title") == 0)
      info.title = text;
    else if (std::strcmp(verb, "info_subject") == 0)
      info.subject = text;
    else if (std::strcmp(verb, "title") != 0)
      return 0;
    return 1;
  }

  void SetFillColor(int32_t colour) override { fillColour = colour; }
  void SetFillStyle(int32_t style) override { fillStyle = style; }
  void SetLineColor(int32_t colour) override { lineColour = colour; }
  void SetLineStyle(int32_t style) override { lineStyle = style; }
  void SetLineWidth(int32_t tenths) override { lineWidth = tenths; }
  void SetPolygonMode(int32_t mode) override { polygonMode = mode; }
  void Begin(int32_t kind) override
  {
    primitive = kind;
    vertices.clear();
  }
  void Vertex(float x, float y, int32_t flags) override { vertices.push_back({matrix.map(QPointF(x, y)), flags}); }
  void End() override;

  void SetFont(const LOGFONTA *f) override
  {
    hasFont = f != nullptr;
    if (f)
      font = *f;
  }
  void Text(const char *text, int32_t flags, const float *extent) override;
  void DrawJpeg(const uint8_t *bytes, uint32_t count) override
  {
    if (!bytes || count == 0 || count > (1u << 30))
      return;
    DrawImage(QImage::fromData(bytes, int(count)));
  }
  void DrawPixels(const uint8_t *rows, uint32_t width, uint32_t height) override
  {
    if (!rows || width == 0 || height == 0 || width > 65536 || height > 65536 || uint64_t(width) * height > (1u << 28))
      return;
    const qsizetype stride = (qsizetype(width) * 3 + 3) / 4 * 4;
    // Bottom-up rows: the image as read is upside down, which the unit square's y up puts right.
    const QImage image(rows, int(width), int(height), stride, QImage::Format_BGR888);
    DrawImage(image.mirrored(false, true));
  }
  void LoadIdentity() override { matrix = QTransform(); }
  void PushMatrix() override { saved.push_back(matrix); }
  void PopMatrix() override
  {
    if (!saved.empty()) {
      matrix = saved.back();
      saved.pop_back();
    }
  }
  void MultMatrix2D(const cMatrix2Df *m) override
  {
    if (m)
      matrix = QTransform(m->a, m->b, m->c, m->d, m->e, m->f) * matrix;
  }

private:
  static constexpr int kDpi = 1200;
  struct cPoint {
    QPointF at;
    int32_t flags;
  };

  bool Drawing() const { return painter.isActive(); }
  // Millimetres, y up, to the page's device units.
  QTransform Page() const
  {
    const double unit = kDpi / 25.4;
    return QTransform(unit, 0, 0, -unit, 0, unit * paperHeight);
  }
  QPen Pen() const
  {
    QPen pen(Colour(lineColour));
    pen.setWidthF(std::max(lineWidth, 1) * 0.1 * kDpi / 25.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    const int k = std::min(std::abs(lineStyle), 3);
    if (k == 1)
      pen.setDashPattern({1.5, 1.5});
    else if (k == 2)
      pen.setDashPattern({10, 1.5, 1.5, 1.5});
    else if (k == 3)
      pen.setDashPattern({10, 10});
    return pen;
  }
  QBrush Brush() const
  {
    static const Qt::BrushStyle hatches[] = {Qt::BDiagPattern, Qt::FDiagPattern, Qt::DiagCrossPattern,
                                             Qt::HorPattern,   Qt::VerPattern,   Qt::CrossPattern};
    return QBrush(Colour(fillColour), fillStyle >= 1 && fillStyle <= 6 ? hatches[fillStyle - 1] : Qt::SolidPattern);
  }
  QPainterPath Path(bool close) const;
  void DrawImage(const QImage &image)
  {
    if (!Drawing() || image.isNull())
      return;
    painter.save();
    painter.setTransform(matrix * Page());
    painter.drawImage(QRectF(0, 0, 1, 1), image.mirrored(false, true));
    painter.restore();
  }
  QByteArray Metadata() const
  {
    const QString xmp =
        QStringLiteral("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                       "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                       "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>"
                       "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>"
                       "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%3</rdf:li></rdf:Alt></dc:description>"
                       "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>")
            .arg(XmlEscaped(info.title), XmlEscaped(info.author), XmlEscaped(info.subject));
    return xmp.toUtf8();
  }
  // Ends the file; true when it was written.
  bool Finish()
  {
    if (!painter.isActive())
      return false;
    return painter.end() && !failed;
  }

  struct {
    std::string author, title, subject;
  } info;
  std::unique_ptr<QPdfWriter> writer;
  QPainter painter;
  std::string path;
  bool failed = false;
  double paperHeight = 297;
  QTransform matrix;
  std::vector<QTransform> saved;
  int32_t fillColour = 0, fillStyle = 0, lineColour = 0, lineStyle = 0, lineWidth = 0, polygonMode = 2;
  int32_t primitive = 0;
  std::vector<cPoint> vertices;
  LOGFONTA font;
  bool hasFont = false;
};

QPainterPath cPdfDevice::Path(bool close) const
{
  QPainterPath path;
  const size_t n = vertices.size();
  auto starts = [&](size_t i) { return (vertices[i].flags & (0x4000 | 0x8000)) != 0; };
  for (size_t i = 0; i < n; ++i) {
    if (i == 0 || starts(i)) {
      if (i > 0 && close)
        path.closeSubpath();
      path.moveTo(vertices[i].at);
      continue;
    }
    // A cubic span: the flagged vertex before two controls and an end, all in one figure.
    if ((vertices[i - 1].flags & 0x2000) && i + 2 < n && !starts(i + 1) && !starts(i + 2) &&
        !(vertices[i].flags & 0x2000) && !(vertices[i + 1].flags & 0x2000)) {
      path.cubicTo(vertices[i].at, vertices[i + 1].at, vertices[i + 2].at);
      i += 2;
      continue;
    }
    path.lineTo(vertices[i].at);
  }
  if (close)
    path.closeSubpath();
  return path;
}

void cPdfDevice::End()
{
  if (!Drawing() || vertices.empty()) {
    vertices.clear();
    return;
  }
  painter.save();
  painter.setTransform(Page());
  const QPen pen = Pen();
  const QTransform page = Page();
  QPen scaled = pen;
  // The pen is given in device units; the painter's transform would scale it once more.
  scaled.setWidthF(pen.widthF() / page.m11());
  switch (primitive) {
  case 1: // lines
    painter.setPen(scaled);
    for (size_t i = 0; i + 1 < vertices.size(); i += 2)
      painter.drawLine(vertices[i].at, vertices[i + 1].at);
    break;
  case 2: // line loop
  case 3: // line strip
    painter.setPen(scaled);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Path(primitive == 2));
    break;
  case 4: // triangles: each its own figure, filled and stroked
  case 6: // triangle fan
  case 9: { // polygon: stroked, and filled unless its fill style is none
    std::vector<cPoint> kept = vertices;
    if (primitive == 4) {
      vertices.resize(vertices.size() / 3 * 3);
      for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].flags = i % 3 == 0 ? 0x8000 : 0;
    }
    const int32_t mode = primitive == 9 ? 2 + (fillStyle < 7 ? 1 : 0) : 3;
    painter.setPen((mode & 2) ? scaled : QPen(Qt::NoPen));
    painter.setBrush((mode & 1) ? Brush() : QBrush(Qt::NoBrush));
    QPainterPath path = Path(true);
    path.setFillRule(Qt::OddEvenFill);
    painter.drawPath(path);
    vertices = std::move(kept);
    break;
  }
  default: break;
  }
  painter.restore();
  vertices.clear();
}

void cPdfDevice::Text(const char *text, int32_t, const float *extent)
{
  if (!Drawing() || !hasFont || font.lfHeight == 0 || !text || !*text || !extent)
    return;
  // The text's height runs along the matrix's y axis; its baseline along the x axis.
  const QTransform onPage = matrix * Page();
  const QPointF origin = onPage.map(QPointF(0, 0));
  const QPointF up = onPage.map(QPointF(0, extent[1])) - origin;
  const QPointF along = onPage.map(QPointF(1, 0)) - origin;
  const double height = std::hypot(up.x(), up.y());
  if (!(height > 0.5) || !std::isfinite(height) || height > 1e6)
    return;
  QFont face(QString::fromLatin1(font.lfFaceName, int(strnlen(font.lfFaceName, sizeof font.lfFaceName))));
  if (font.lfPitchAndFamily & 1)
    face.setStyleHint(QFont::Monospace);
  face.setPixelSize(std::max(1, int(std::lround(height))));
  if (font.lfWeight > 0)
    face.setWeight(QFont::Weight(std::clamp(int(font.lfWeight), 100, 900)));
  face.setItalic(font.lfItalic != 0);
  face.setUnderline(font.lfUnderline != 0);
  face.setStrikeOut(font.lfStrikeOut != 0);
  painter.save();
  painter.setFont(face);
  painter.setPen(Colour(lineColour));
  // Device y runs down: the baseline's angle on the page.
  const double angle = std::atan2(along.y(), along.x()) * 180.0 / std::numbers::pi;
  painter.resetTransform();
  painter.translate(origin);
  painter.rotate(angle);
  // The text's box stands on the origin: its baseline sits a descent above it.
  painter.drawText(QPointF(0, -painter.fontMetrics().descent()), FromCp1252(text));
  painter.restore();
}

} // namespace

extern "C" __attribute__((visibility("default"))) cDC *Get_cDC() { return new cPdfDevice; }
