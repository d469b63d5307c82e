// The enhanced-metafile 2D drawing device.
#include "cMetafileDC.h"

#include "PictureFile.h"
#include "TraceOutput.h"
#include "WinGdi.h"
#include "cAtomList.h"
#include "cDIBDC.h"
#include "DibDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace mdlt::win;

namespace {

// A pen for one primitive: selected at its making, deselected and deleted at its end.
class MetafilePen {
public:
  MetafilePen(HDC dc, int32_t colour, int32_t style, int32_t width) : dc(dc)
  {
    static const DWORD dots[] = {150, 150};
    static const DWORD dashDot[] = {1000, 150, 150, 150};
    static const DWORD dashes[] = {1000, 1000};
    const int k = std::min(std::abs(style), 3);
    if (k == 1)
      entries.assign(std::begin(dots), std::end(dots));
    else if (k == 2)
      entries.assign(std::begin(dashDot), std::end(dashDot));
    else if (k == 3)
      entries.assign(std::begin(dashes), std::end(dashes));
    const LOGBRUSH brush{BS_SOLID, COLORREF(colour) & 0xFFFFFF, 0};
    // Widths beyond a byte's reach come only from broken callers: keep them drawable.
    const DWORD logical = DWORD(20 * std::clamp(width, 0, 1 << 20) + 40);
    pen = ExtCreatePen(PS_GEOMETRIC | (style != 0 ? PS_USERSTYLE : PS_SOLID), logical, &brush,
                       DWORD(entries.size()), entries.empty() ? nullptr : entries.data());
    if (pen)
      old = SelectObject(dc, pen);
  }
  ~MetafilePen()
  {
    if (old)
      SelectObject(dc, old);
    if (pen)
      DeleteObject(pen);
  }
  MetafilePen(const MetafilePen &) = delete;
  MetafilePen &operator=(const MetafilePen &) = delete;

private:
  HDC dc;
  HPEN pen = nullptr;
  HPEN old = nullptr;
  std::vector<DWORD> entries;
};

// Draws DIBs with StretchDIBits (halftone) on a context.
class cContextDibDevice : public cDibDevice {
public:
  explicit cContextDibDevice(HDC dc) : dc(dc) {}
  int StretchDib(int x, int y, int width, int height, const cDIBDC &dib) override
  {
    BITMAPINFOHEADER info;
    info.biWidth = dib.Width();
    info.biHeight = dib.Height();
    info.biBitCount = 24;
    const int old = SetStretchBltMode(dc, HALFTONE);
    const int rows = StretchDIBits(dc, x, y, width, height, 0, 0, dib.Width(), dib.Height(), dib.Pixels(), &info,
                                   0 /* DIB_RGB_COLORS */, SRCCOPY);
    if (old)
      SetStretchBltMode(dc, old);
    return rows;
  }

private:
  HDC dc;
};

} // namespace

cMetafileDC::~cMetafileDC() { Close(); }

void cMetafileDC::Close()
{
  if (context && ownsContext)
    DeleteEnhMetaFile(CloseEnhMetaFile(context));
  context = nullptr;
  ownsContext = false;
}

void cMetafileDC::SetScale(float, float, float s, const int32_t *, int32_t, const char *) { scale = s; }

int64_t cMetafileDC::Command(const char *verb, void *data)
{
  if (!verb)
    return 0;
  if (std::strcmp(verb, "rect") == 0)
    return 1;
  if (std::strcmp(verb, "handle") == 0) {
    font.lfHeight = 0;
    Close();
    HDC dc = CreateEnhMetaFileA(static_cast<HDC>(data), nullptr, nullptr, "Modelith");
    if (!dc)
      return 0;
    context = dc;
    ownsContext = true;
    SetMapMode(dc, MM_HIMETRIC);
    LoadIdentity();
    return int64_t(reinterpret_cast<intptr_t>(dc));
  }
  if (std::strcmp(verb, "copy") == 0) {
    if (!context || !ownsContext)
      return 0;
    HENHMETAFILE metafile = CloseEnhMetaFile(context);
    context = nullptr;
    ownsContext = false;
    return int64_t(reinterpret_cast<intptr_t>(metafile));
  }
  return 0;
}

void cMetafileDC::Vertex(float x, float y, int32_t flags)
{
  const cMatrix2Df &m = matrix;
  vertices.push_back({m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f, flags});
}

int32_t cMetafileDC::Logical(float v, bool &clamped) const
{
  // The metafile's coordinates are 32-bit: a far or broken coordinate is clamped, never converted
  // out of range.
  const double scaled = double(scale) * double(v);
  constexpr double kLimit = 2147483647.0;
  if (!(scaled >= -kLimit && scaled <= kLimit)) {
    clamped = true;
    return std::isnan(scaled) ? 0 : scaled < 0 ? -int32_t(kLimit) : int32_t(kLimit);
  }
  return int32_t(std::trunc(scaled));
}

void cMetafileDC::End()
{
  if (!context) {
    vertices.clear();
    return;
  }
  {
    MetafilePen pen(context, lineColour, lineStyle, lineWidth);
    bool clamped = false;
    switch (primitive) {
    case 1: // lines
      for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
        MoveToEx(context, Logical(vertices[i].x, clamped), Logical(vertices[i].y, clamped), nullptr);
        LineTo(context, Logical(vertices[i + 1].x, clamped), Logical(vertices[i + 1].y, clamped));
      }
      break;
    case 2: // line loop
      if (vertices.size() > 2)
        vertices.push_back(vertices.front());
      FlushPath(true);
      break;
    case 3: // line strip
      FlushPath(true);
      break;
    case 4: { // triangles: each its own figure, filled and stroked
      vertices.resize(vertices.size() / 3 * 3);
      for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i].flags = i % 3 == 0 ? 0x8000 : 0;
      const int32_t mode = polygonMode;
      polygonMode = 3;
      FlushPath(false);
      polygonMode = mode;
      break;
    }
    case 9: // polygon
      SetPolygonMode(2 + (fillStyle < 7 ? 1 : 0));
      FlushPath(false);
      break;
    default:
      break;
    }
    if (clamped)
      TraceWrite("metafile: coordinates beyond the metafile's range were clamped\n");
  }
  vertices.clear();
}

void cMetafileDC::FlushPath(bool open)
{
  const size_t n = vertices.size();
  if (n == 0 || !context)
    return;
  bool clamped = false;
  std::vector<POINT> points(n);
  std::vector<BYTE> types(n);
  for (size_t i = 0; i < n; ++i)
    points[i] = POINT{Logical(vertices[i].x, clamped), Logical(vertices[i].y, clamped)};
  auto startsFigure = [&](size_t i) { return (vertices[i].flags & (0x4000 | 0x8000)) != 0; };
  // A cubic span is its flagged vertex, two controls and an end vertex, all in one figure: only
  // then do the three become Bezier points. A span cut short (by the end of the vertices or by a
  // figure start) stays made of lines: GDI refuses a type array with a broken Bezier run.
  std::vector<bool> bezier(n, false);
  for (size_t b = 0; b + 3 < n; ++b) {
    if (!(vertices[b].flags & 0x2000))
      continue;
    // A later flagged vertex before the end starts its own span instead.
    if ((vertices[b + 1].flags & 0x2000) || (vertices[b + 2].flags & 0x2000))
      continue;
    if (startsFigure(b + 1) || startsFigure(b + 2) || startsFigure(b + 3))
      continue;
    bezier[b + 1] = bezier[b + 2] = bezier[b + 3] = true;
    b += 2; // the end vertex may start the next span
  }
  // Figures start with a move (not among the last vertices, where a move would draw nothing);
  // in a closed path each figure is closed before the next move and at the end.
  std::vector<bool> move(n, false);
  for (size_t i = 0; i < n; ++i)
    move[i] = i == 0 || (startsFigure(i) && (open ? i + 1 < n : i + 2 < n));
  for (size_t i = 0; i < n; ++i) {
    BYTE type = move[i] ? PT_MOVETO : bezier[i] ? PT_BEZIERTO : PT_LINETO;
    if (!open && type != PT_MOVETO && (i == n - 1 || move[i + 1]))
      type |= PT_CLOSEFIGURE;
    types[i] = type;
  }
  // The fill's brush and background are chosen before the path is made: GDI fills with what is
  // selected when the path is drawn, and some readers take the brush in force at the path's end.
  const bool fill = !open && (polygonMode & 1);
  HBRUSH brush = nullptr, oldBrush = nullptr;
  int oldMode = 0;
  if (fill) {
    static const int hatches[] = {HS_BDIAGONAL, HS_FDIAGONAL, HS_DIAGCROSS, HS_HORIZONTAL, HS_VERTICAL, HS_CROSS};
    const COLORREF colour = COLORREF(fillColour) & 0xFFFFFF;
    brush = fillStyle >= 1 && fillStyle <= 6 ? CreateHatchBrush(hatches[fillStyle - 1], colour) : CreateSolidBrush(colour);
    oldBrush = SelectObject(context, brush);
    oldMode = fillStyle != 0 ? SetBkMode(context, TRANSPARENT) : 0;
  }
  BeginPath(context);
  const bool drawn = PolyDraw(context, points.data(), types.data(), int(n));
  EndPath(context);
  if (!drawn)
    TraceWrite("metafile: a figure's point types were refused\n");
  else if (fill && (polygonMode & 2))
    StrokeAndFillPath(context);
  else if (fill)
    FillPath(context);
  else
    StrokePath(context);
  if (fill) {
    if (oldBrush)
      SelectObject(context, oldBrush);
    DeleteObject(brush);
    if (oldMode)
      SetBkMode(context, oldMode);
  }
  AbortPath(context);
  if (clamped)
    TraceWrite("metafile: coordinates beyond the metafile's range were clamped\n");
}

void cMetafileDC::SetFont(const LOGFONTA *f)
{
  if (f)
    font = *f;
  else
    font.lfHeight = 0;
}

int32_t cMetafileDC::Escapement(double ux, double uy)
{
  // The baseline runs along the up vector turned a quarter clockwise, (uy, -ux); its angle
  // counter-clockwise from the x axis as the page shows it is the escapement. (Taking the angle
  // the other way round turned every quarter-turned text upside down in other programs, away
  // from the place the baseline offset below gives it.)
  if (ux != 0) {
    int32_t e = int32_t(std::trunc(std::atan2(-ux, uy) * 572.9577951307855));
    if (e < 0)
      e += 3600;
    if (e >= 3600)
      e -= 3600;
    return e;
  }
  return -uy > 0 ? 1800 : 0;
}

void cMetafileDC::Text(const char *text, int32_t, const float *extent)
{
  if (font.lfHeight == 0 || !context || !text || !extent)
    return;
  const double h = extent[1];
  double ux = double(matrix.c) * h, uy = double(matrix.d) * h;
  const double length = std::hypot(ux, uy);
  if (!(length > 0) || !std::isfinite(length))
    return;
  ux /= length;
  uy /= length;
  const double scaled = length * scale;
  constexpr double kLimit = 2147483647.0;
  const double x = scale * double(matrix.e) - 0.707 * scaled * ux;
  const double y = scale * double(matrix.f) - 0.707 * scaled * uy;
  if (!(std::abs(scaled) < kLimit && std::abs(x) < kLimit && std::abs(y) < kLimit)) {
    TraceWrite("metafile: a text beyond the metafile's range was left out\n");
    return;
  }
  LOGFONTA turned = font;
  turned.lfEscapement = Escapement(ux, uy);
  turned.lfHeight = int32_t(std::trunc(scaled));
  if (turned.lfHeight == 0)
    return;
  HFONT made = CreateFontIndirectA(&turned);
  HFONT old = SelectObject(context, made);
  const int oldMode = SetBkMode(context, TRANSPARENT);
  const UINT oldAlign = SetTextAlign(context, TA_BASELINE);
  // The text is handed over as bytes: never as a format.
  TextOutA(context, int(std::trunc(x)), int(std::trunc(y)), text, -1);
  if (oldAlign != GDI_ERROR)
    SetTextAlign(context, oldAlign);
  if (oldMode)
    SetBkMode(context, oldMode);
  if (old)
    SelectObject(context, old);
  DeleteObject(made);
}

void cMetafileDC::DrawDib(const cDIBDC &dib)
{
  if (!context || dib.IsEmpty())
    return;
  const cMatrix2Df &m = matrix;
  const double values[] = {scale * double(m.e), scale * (double(m.b) + m.d + m.f), scale * (double(m.a) + m.c),
                           scale * (double(m.b) + m.d)};
  for (double v : values)
    if (!(std::abs(v) < 2147483647.0)) {
      TraceWrite("metafile: a picture beyond the metafile's range was left out\n");
      return;
    }
  cContextDibDevice device(context);
  dib.DrawStretched(device, int(std::trunc(values[0])), int(std::trunc(values[1])), int(std::trunc(values[2])),
                    -int(std::trunc(values[3])));
}

void cMetafileDC::DrawJpeg(const uint8_t *bytes, uint32_t count)
{
  if (!bytes || count == 0 || !context)
    return;
  const std::unique_ptr<cPicture> picture = DecodePictureBytes(bytes, count, cDIBDC::Fit(false));
  if (!picture)
    return;
  cDIBDC dib;
  if (dib.LoadPicture(*picture, false))
    DrawDib(dib);
}

void cMetafileDC::DrawPixels(const uint8_t *rows, uint32_t width, uint32_t height)
{
  if (!rows || width == 0 || height == 0 || width > 65536 || height > 65536 ||
      uint64_t(width) * height > kMaxDibPixels || !context)
    return;
  cDIBDC dib;
  if (!dib.Create(int(width), int(height)))
    return;
  std::memcpy(dib.Pixels(), rows, size_t(dib.Stride()) * height);
  DrawDib(dib);
}

void cMetafileDC::PopMatrix()
{
  if (saved.empty()) {
    TraceWrite("metafile: a matrix pop with no matrix saved is ignored\n");
    return;
  }
  matrix = saved.back();
  saved.pop_back();
}

void cMetafileDC::MultMatrix2D(const cMatrix2Df *p)
{
  if (!p)
    return;
  const cMatrix2Df m = *p, o = matrix;
  matrix.a = o.a * m.a + o.c * m.b;
  matrix.b = o.b * m.a + o.d * m.b;
  matrix.c = o.a * m.c + o.c * m.d;
  matrix.d = o.b * m.c + o.d * m.d;
  matrix.e = o.a * m.e + o.c * m.f + o.e;
  matrix.f = o.b * m.e + o.d * m.f + o.f;
}

HENHMETAFILE DrawAtomsToMetafile(HDC reference, const cAtomList &list)
{
  cMetafileDC device;
  device.SetScale(0, 0, 100, nullptr, 0, nullptr);
  if (!device.Command("handle", reference))
    return nullptr;
  for (cAtom *child = list.children; child; child = child->next)
    if (child->selectionNumber != 0)
      child->DrawToDC(&device, 0);
  return reinterpret_cast<HENHMETAFILE>(device.Command("copy", nullptr));
}
