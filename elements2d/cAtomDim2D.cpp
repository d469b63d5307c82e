// The linear dimension element, its layout and its defaults.
#include "cAtomDim2D.h"
#include "NamedCalls2D.h"

#include "cAtomText2D.h"
#include "cColor3D.h"

#include "Dimension2DServices.h"
#include "FeetInches.h"
#include "PickContext.h"
#include "ScriptHost.h"
#include "Text1252.h"
#include "TraceOutput.h"
#include "Vectors.h"
#include "Vertices2D.h"
#include "cDC.h"
#include "cFontTable.h"
#include "cGL2DDC.h"
#include "cLogFont.h"
#include "cRegistry.h"
#include "cVIEW_PARAM2D.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
constexpr float kTiny = 1.1920928955078125e-7f; // 2^-23
constexpr float kHalfPi = 1.5707964f;

// Matrices here act on row vectors, as Map shows: the first row is the image of the x axis and the
// last the shift. A positive angle turns counterclockwise, so Rotation(kHalfPi) takes (1, 0) to
// about (0, 1).
cMatrix2D Rotation(double angle)
{
  const double c = std::cos(angle), s = std::sin(angle);
  return {c, s, -s, c, 0, 0};
}
cMatrix2D Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

cPoint2D Map(const cMatrix2D &m, double x, double y)
{
  return {float(x * m.m00 + y * m.m10 + m.tx), float(x * m.m01 + y * m.m11 + m.ty)};
}

cMatrix2Df ToFloat(const cMatrix2D &m)
{
  return {float(m.m00), float(m.m01), float(m.m10), float(m.m11), float(m.tx), float(m.ty)};
}

// The process-wide defaults of new dimensions.
struct cDim2DDefaults {
  int32_t decimals = 0;
  // Hundredths of a point, as SetFontSize stores them: 800 is 8 points.
  int32_t pointSize = 800;
  int32_t flags = 0;
  float scale = 1.0f;
  std::string units;
  // Set once the registry has been consulted, so that later dimensions use the cached values;
  // ResetDim2DDefaults clears it.
  bool read = false;
};
cDim2DDefaults &Defaults()
{
  static cDim2DDefaults defaults; // constructed once, on first use
  return defaults;
}

void ReadDefaults(cDim2DDefaults &d)
{
  // A stored value shorter than 4 bytes replaces only the leading bytes of the field.
  auto readInt = [](const char *name, int32_t &field) {
    // Reading goes through a copy that starts with the current value, so a failed read leaves the
    // field alone.
    int32_t value = field;
    if (RegReadBinary(name, &value, 4))
      field = value;
  };
  readInt("DIM2D_DECIMALS", d.decimals);
  readInt("DIM2D_POINTSIZE", d.pointSize);
  readInt("DIM2D_FLAGS", d.flags);
  // Absent units likewise keep the present ones. A repeated read therefore falls back on the last
  // known values, and only ResetDim2DDefaults brings back the initial ones.
  std::string units;
  if (RegReadString("DIM2D_UNITS", units, int(cAtomDim2D::kMaxUnits)))
    d.units = units;
  RegReadFloat("DIM2D_SCALE", d.scale);
  d.read = true;
}
} // namespace

// ---- element ----------------------------------------------------------------------------------

cAtomDim2D::cAtomDim2D()
{
  textColor.Rgba() = Current2DStyle.lineColor.Rgba();
  lineColor.Rgba() = Current2DStyle.lineColor.Rgba();
}

int cAtomDim2D::TerminatorKind() const
{
  // The two flag bits form an index from 0 to 3: neither bit gives arrows, the low one alone no
  // terminator, the high one alone slashes, both together dots. The order of the table is part of
  // the saved format, because files store the raw flags.
  const int code = (flags & kTerminatorLow ? 1 : 0) + 2 * (flags & kTerminatorHigh ? 1 : 0);
  static constexpr int kinds[4] = {kArrows, kNoTerminator, kSlashes, kDots};
  return kinds[code];
}

int32_t cAtomDim2D::ClampedDecimals() const { return std::clamp(decimals, kMinDecimals, kMaxDecimals); }

std::string cAtomDim2D::ValueText(double value, int32_t places) const
{
  if (flags & kUnitsOnly)
    return units;
  if (Dimension2DFeetInches)
    return FormatFeetInches(value);
  // A negative precision would make printf fall back to six decimals, so it is raised to 0 here;
  // rounding to tens or hundreds is done by Build through its multiplier.
  places = std::clamp(places, 0, kMaxDecimals);
  char text[128];
  if (units.empty())
    std::snprintf(text, sizeof text, "%.*f", int(places), value);
  else
    std::snprintf(text, sizeof text, "%.*f %s", int(places), value, units.c_str());
  return text;
}

// Takes an unscaled length and applies the stored scale directly; the power of ten that Build puts
// into its multiplier plays no part here.
std::string cAtomDim2D::DimText(double length) const
{
  // The decimals as stored: a negative count writes no decimals.
  return ValueText(double(scale) * length, ClampedDecimals());
}

void cAtomDim2D::SetUnits(const std::string &text)
{
  // text[n] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut lies
  // inside a character, so it moves back to the lead byte and the whole character goes. Text that
  // fits has n equal to its size and skips the loop.
  size_t n = std::min(text.size(), kMaxUnits);
  while (n > 0 && n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80)
    --n; // do not cut a character in two
  units.assign(text, 0, n);
}

void cAtomDim2D::SetFontSize(float points) { pointSize = TruncateToInt32(double(points * 100.0f)); }

void cAtomDim2D::SetLineColor(const cColorMaterial *colour) { cColor3D::CopyFrom(lineColor, colour); }

void cAtomDim2D::SetFillColor(const cColorMaterial *colour) { cColor3D::CopyFrom(textColor, colour); }

void cAtomDim2D::Dump()
{
  TracePrintf("\ncAtomDim2D, %d points\n", int(points.size()));
  TracePrintf("[virtual ATOM2D]\n");
  DumpBase();
  DumpVertices2D(points);
}

void cAtomDim2D::Draw(uint32_t drawFlags)
{
  // The whole dimension belongs to the second pass; drawing in both would put the white label
  // patch and the text down twice.
  if (drawFlags & kDraw2DFirstPass)
    return;
  cGL2DDC device;
  Dim2DLayout layout;
  if (layout.Build(*this, &device, true))
    layout.Render(*this);
}

void cAtomDim2D::DrawToDC(cDC *device, uint32_t drawFlags)
{
  if (!device || (drawFlags & kDraw2DFirstPass))
    return;
  Dim2DLayout layout;
  if (layout.Build(*this, device, false))
    layout.Render(*this);
}

// With three or more points, each measured point is offered together with its foot, the place
// where its extension line meets the dimension line. The last point gets no entry of its own
// because it lies on the foot of the point before it.
void cAtomDim2D::EnumPoints()
{
  if (points.size() < 3) {
    EnumVertexPoints2D(points);
    return;
  }
  cGL2DDC device;
  Dim2DLayout layout;
  layout.Build(*this, &device, true);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    EmitPickPoint(points[i].x, points[i].y, 0);
    // For three or more points `local` has the same indices as `points`. Setting y to 0 drops the
    // point onto the dimension line before it is mapped back to the page.
    const cPoint2D foot = Map(layout.toPage, layout.local[i].x, 0);
    EmitPickPoint(foot.x, foot.y, 0);
  }
}

void cAtomDim2D::Transform2D(const cMatrix2D &matrix)
{
  RotateWith3D(matrix);
  TransformVertices2D(points, matrix);
}

// Works without a device, since Build only computes geometry. The box covers the measured points
// and their feet; labels, terminators and the overshoot of the extension lines do not widen it.
void cAtomDim2D::ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box)
{
  if (points.size() < 3) {
    for (const cVertex2D &v : points)
      ExtentAdd2D(box, outer, v.x, v.y);
    return;
  }
  Dim2DLayout layout;
  layout.Build(*this, nullptr, false);
  // The layout's matrix is applied first and the outer one after it, so local coordinates can be
  // added directly.
  cMatrix2D m = layout.toPage;
  if (outer)
    Matrix2DMultiply(m, *outer);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    ExtentAdd2D(box, &m, layout.local[i].x, layout.local[i].y);
    ExtentAdd2D(box, &m, layout.local[i].x, 0);
  }
}

bool cAtomDim2D::Save(cVirtualArc &arc)
{
  // The order of the fields is the file format and must match Load. A new field needs a higher
  // version number here, and a version test and a default value there.
  return SaveHeader(arc) && arc.WriteValue<int32_t>(103) && textColor.Save(arc) && lineColor.Save(arc) &&
         arc.WriteValue<int32_t>(flags) && arc.WriteValue<int32_t>(decimals) && arc.WriteValue<int32_t>(pointSize) &&
         arc.WriteValue<float>(scale) && arc.WriteString(std::string_view(units), "dimension units") &&
         SaveVertices2D(points, arc);
}

bool cAtomDim2D::Load(cVirtualArc &arc)
{
  int32_t version = 0;
  // Versions 100 to 103 differ by one field each: 101 added the line colour, 102 the point size,
  // 103 the scale. Older files get 900 (9 points) and 1.0 for the last two, while the line colour
  // stays as the element already had it. A failure midway leaves the element partly overwritten.
  if (!LoadHeader(arc) || !arc.ReadValue(version) || version < 100 || version > 103)
    return false;
  if (!textColor.Load(arc) || (version >= 101 && !lineColor.Load(arc)))
    return false;
  if (!arc.ReadValue(flags) || !arc.ReadValue(decimals))
    return false;
  pointSize = 900;
  if (version >= 102 && !arc.ReadValue(pointSize))
    return false;
  scale = 1.0f;
  if (version >= 103 && !arc.ReadValue(scale))
    return false;
  char buffer[kMaxUnits + 1];
  if (!arc.ReadStringBuf(buffer, sizeof buffer))
    return false;
  units = buffer;
  int32_t count = 0;
  if (!arc.ReadValue(count) || count < 0)
    return false;
  return LoadVertices2D(points, count, arc);
}

bool cAtomDim2D::MovePoints(const cConstruct *construct, const cVector3D &offset)
{
  return MoveVertices2D(points, construct, offset);
}

cAtom *cAtomDim2D::Clone() const
{
  // Callers must expect null: an element with fewer than two points has nothing to measure and is
  // not copied.
  if (points.size() < 2)
    return nullptr;
  auto *copy = new cAtomDim2D;
  copy->points = points;
  copy->CopyHeader(*this);
  copy->textColor = textColor;
  copy->lineColor = lineColor;
  copy->flags = flags;
  copy->decimals = decimals;
  copy->pointSize = pointSize;
  copy->scale = scale;
  copy->units = units;
  return copy;
}

int32_t cAtomDim2D::Edit(void *parentWindow, void *)
{
  cDimension2DDialogs *dialogs = Dimension2DDialogs();
  return dialogs && dialogs->EditDim2D(parentWindow, *this) ? 1 : 0;
}

int32_t cAtomDim2D::GetVertex(int32_t index, cVertex3D *out) { return GetVertex2D(points, index, out); }
void cAtomDim2D::SetVertexId(int32_t index, int32_t id) { SetVertexId2D(points, index, id); }

// ---- layout -----------------------------------------------------------------------------------

bool Dim2DLayout::Build(const cAtomDim2D &dimension, cDC *target, bool onScreen)
{
  // Moves the last point to the origin and turns the page so that the dimension line is the local
  // x axis. With three or more points the last one only places the line, at right angles to the
  // segment leading to it. Points (0, 0), (10, 0), (10, 5) become (-10, -5), (0, -5), (0, 0), so
  // the measured length is 10. `target` is only stored and may be null, but must outlive a later
  // Render.
  const std::vector<cVertex2D> &p = dimension.points;
  const size_t n = p.size();
  valid = false;
  device = target;
  screen = onScreen;
  if (n < 2)
    return false;
  decimals = dimension.ClampedDecimals();
  flags = dimension.flags;
  terminator = dimension.TerminatorKind();
  // The unit for all drawn details. A size of 800 at Current2DScale 1 gives h = 0.64, hence arrows
  // 2.3 long and a text scale of 3.2; dividing by the page scale keeps the printed size constant.
  h = float(dimension.pointSize) * 0.0008f / Current2DScale;

  float power = 1.0f;
  // Digits are shifted by a power of ten and then printed without decimals. Two decimals without
  // the point turn 1.25 into "125"; a count of -1 turns 1250 into "125".
  if ((flags & cAtomDim2D::kNoDecimalPoint) || decimals < 0) {
    power = float(std::pow(10.0, double(decimals)));
    decimals = 0;
  }
  // A scale below 0.01, zero and negative ones included, counts as 1, so labels do not collapse to
  // zero.
  multiplier = (dimension.scale >= 0.01f ? dimension.scale : 1.0f) * power;

  const cPoint2D last{p[n - 1].x, p[n - 1].y};
  float f;
  // Two points measure their own distance: the added quarter turn lays the line along the segment
  // instead of across it.
  if (n == 2)
    f = SegmentAngle2D({p[0].x, p[0].y}, last) + kHalfPi;
  else
    f = SegmentAngle2D({p[n - 2].x, p[n - 2].y}, last);
  // Decides whether labels must be turned by 180 degrees to stay readable. For f = π/2 local and
  // page axes agree and nothing is flipped; for 3π/2 the text would stand on its head. The 0.01
  // tolerance moves angles at or just above 0 to the flipped side and keeps π unflipped, so
  // vertical dimensions read upwards from either direction.
  float g = f;
  if (f < 0.01f)
    g += 6.2831855f;
  g -= 0.01f;
  flip = g > 3.14159265359 && g < 6.28318530718;

  const float turn = kHalfPi - f;
  toLocal = Translation(-double(last.x), -double(last.y));
  Matrix2DMultiply(toLocal, Rotation(turn));
  // The inverse of toLocal: the same two steps undone in reverse order.
  toPage = Rotation(-turn);
  Matrix2DMultiply(toPage, Translation(last.x, last.y));

  local.assign(p.begin(), p.end());
  for (cVertex2D &v : local) {
    const cPoint2D q = Map(toLocal, v.x, v.y);
    v.x = q.x;
    v.y = q.y;
  }
  // Repeats the end point as the line's position, so that `local` holds at least three entries.
  // Render and DrawLabel rely on this when they use index m - 3 and treat the last entry as no
  // measured point.
  if (n == 2)
    local.push_back(local[1]);
  valid = true;
  return true;
}

// Needs a successful Build for the same dimension, whose flags, sizes and local points it uses.
// Everything is drawn in local coordinates under the pushed matrix: lines first, then terminators,
// then labels, whose white patches must cover the line.
void Dim2DLayout::Render(const cAtomDim2D &dimension)
{
  if (!valid || !device)
    return;
  const size_t m = local.size();
  const int32_t lineColour = int32_t(dimension.lineColor.ColorRef());
  device->PushMatrix();
  const cMatrix2Df page = ToFloat(toPage);
  device->MultMatrix2D(&page);
  device->SetLineColor(lineColour);
  device->SetFillStyle(0);
  if (!screen) {
    device->SetLineStyle(0);
    device->SetLineWidth(0);
    device->SetFillColor(lineColour);
  }

  device->Begin(1);
  if (flags & cAtomDim2D::kTicksOnly) {
    for (size_t i = 0; i + 1 < m; ++i) {
      device->Vertex(local[i].x, -h, 0);
      device->Vertex(local[i].x, h, 0);
    }
  } else {
    // Extension lines start h away from the measured point and end h beyond the dimension line.
    // With h = 0.64 a point at y = -10 gets a line from -9.36 to 0.64; for points above the line
    // the signs are reversed.
    const float e = local[0].y < 0 ? h : -h; // the side of the first measured point decides
    for (size_t i = 0; i + 1 < m; ++i) {
      device->Vertex(local[i].x, local[i].y + e, 0);
      device->Vertex(local[i].x, e, 0);
    }
  }
  device->Vertex(local[0].x, 0, 0);
  device->Vertex(local[m - 1].x, 0, 0);
  device->End();

  if (dimension.TerminatorKind() != cAtomDim2D::kNoTerminator) {
    const float d = local[0].x, e1 = local[1].x, s0 = std::fabs(e1 - d);
    // The end terminators get a side so that their arrows lie within the measured span: -1 for the
    // left end, 1 for the right one. Inner points pass 0 and may get an arrow on both sides.
    DrawTerminator(d, d < e1 ? -1 : 1, s0, s0);
    for (size_t i = 1; i + 2 < m; ++i)
      DrawTerminator(local[i].x, 0, std::fabs(local[i].x - local[i - 1].x), std::fabs(local[i + 1].x - local[i].x));
    const float lastSpan = std::fabs(local[m - 2].x - local[m - 3].x);
    DrawTerminator(local[m - 2].x, d < e1 ? 1 : -1, lastSpan, lastSpan);
  }
  if (!HighlightPass)
    DrawLabel(dimension);
  device->PopMatrix();
}

void Dim2DLayout::DrawTerminator(float x, int side, float before, float after)
{
  switch (terminator) {
  case cAtomDim2D::kArrows: {
    // An arrow is drawn only where the span exceeds three arrow lengths, 10.8 h. A covers the
    // arrow body left of x, B the one to the right.
    const float a = 3.6f * h, w = 0.75f * h;
    bool A = before > 3 * a, B = after > 3 * a;
    // `before` and `after` follow the order of the points. When they run from right to left, the
    // previous span lies on the right, so the two answers change places.
    if (local[0].x > local[1].x)
      std::swap(A, B);
    if (!A && !B)
      return;
    device->Begin(4);
    if (side < 1 && B) {
      device->Vertex(x, 0, 0);
      device->Vertex(x + a, w, 0);
      device->Vertex(x + a, -w, 0);
    }
    if (side > -1 && A) {
      device->Vertex(x, 0, 0);
      device->Vertex(x - a, w, 0);
      device->Vertex(x - a, -w, 0);
    }
    device->End();
    return;
  }
  case cAtomDim2D::kSlashes:
    // A thin bar at 45 degrees through x, running from (-0.75 h, -0.75 h) to (0.75 h, 0.75 h)
    // along its middle.
    device->Begin(6);
    device->Vertex(x - 0.9f * h, -0.6f * h, 0);
    device->Vertex(x + 0.6f * h, 0.9f * h, 0);
    device->Vertex(x + 0.9f * h, 0.6f * h, 0);
    device->Vertex(x - 0.6f * h, -0.9f * h, 0);
    device->End();
    return;
  case cAtomDim2D::kDots:
    device->Begin(6);
    device->Vertex(x - 0.75f * h, 0, 0);
    device->Vertex(x, 0.75f * h, 0);
    device->Vertex(x + 0.75f * h, 0, 0);
    device->Vertex(x, -0.75f * h, 0);
    device->End();
    return;
  default:
    return;
  }
}

void Dim2DLayout::DrawLabel(const cAtomDim2D &dimension)
{
  // Without this a blank white patch would interrupt the line at every label.
  if ((flags & cAtomDim2D::kUnitsOnly) && dimension.units.empty())
    return;
  cLogFont *font = cFontTable::CurrentFont();
  const float r = font ? font->descentRatio : 0.2f;
  // The text height in font units that the placement below works with: 0.6 for the fallback ratio
  // of 0.2.
  const float X = 1 - 2 * r;
  bool toggle = false;
  // One label for each pair of neighbouring measured points; the last entry only places the line
  // and is left out.
  for (size_t j = 0; j + 2 < local.size(); ++j) {
    const float L = local[j + 1].x - local[j].x, length = std::fabs(L);
    // The same converted string is measured and drawn, so the centring fits what appears.
    const std::string text = mdlt::Cp1252FromUtf8(dimension.ValueText(double(multiplier) * length, decimals));
    const float c = font ? font->TextWidth(text) : 0.0f;
    // A negative scale turns the text by 180 degrees. Since tx and ty are multiples of F, the
    // offsets turn with it, and "above" stays above for the reader.
    const float F = flip ? -5 * h : 5 * h;
    const float tx = local[j].x + L / 2 - (c / 2) * F;
    float ty;
    if (flags & cAtomDim2D::kAboveLine) {
      ty = 0.25f * X * F;
    } else {
      ty = -0.5f * X * F;
      // A label wider than 80 percent of its span cannot sit in the line. The first such label
      // goes above, the next below, and so on, which keeps neighbours in a tight chain apart; a
      // label that fits starts the alternation again.
      if (1.25f * c * std::fabs(F) > length) {
        ty = toggle ? -1.25f * X * F : 0.25f * X * F;
        toggle = !toggle;
      } else {
        toggle = false;
      }
    }
    device->PushMatrix();
    const cMatrix2Df place{F, 0, 0, F, tx, ty};
    device->MultMatrix2D(&place);
    if (!(flags & cAtomDim2D::kAboveLine)) {
      // The patch hides the dimension line behind the text with a margin of a twelfth of the text
      // height. Text above the line needs none.
      const float l = X / 12;
      device->SetLineColor(0xFFFFFF);
      device->SetFillColor(0xFFFFFF);
      device->Begin(9);
      device->Vertex(-l, -l, 0);
      device->Vertex(c + l, -l, 0);
      device->Vertex(c + l, X + l, 0);
      device->Vertex(-l, X + l, 0);
      device->End();
      device->SetLineColor(int32_t(dimension.lineColor.ColorRef()));
    }
    device->SetFillColor(int32_t(dimension.textColor.ColorRef()));
    if (screen) {
      if (font)
        font->CallLists(text);
    } else {
      // The lift is 1.25 and the extent height 1.5 times X: 0.75 and 0.9 for a ratio of 0.2. Both
      // depend on the descent ratio and have to change together with X.
      const cMatrix2Df lift{1, 0, 0, 1, 0, 1.25f - 2.5f * r};
      device->MultMatrix2D(&lift);
      device->SetFont(font);
      const float extent[3] = {c, 1.5f - 3 * r, 0};
      device->Text(text.c_str(), 0, extent);
    }
    device->PopMatrix();
  }
}

// ---- creation and defaults --------------------------------------------------------------------

cAtomDim2D *NewDim2D(int32_t count, const cVertex2D *points)
{
  // Null is answered for fewer than two points and when the last two coincide, because Build takes
  // the direction of the whole dimension from them. Earlier points may coincide. The caller owns
  // the result.
  if (count < 2 || !points)
    return nullptr;
  const cVertex2D &a = points[count - 2], &b = points[count - 1];
  if (std::fabs(a.x - b.x) < kTiny && std::fabs(a.y - b.y) < kTiny)
    return nullptr;
  auto *dimension = new cAtomDim2D;
  dimension->points.assign(points, points + count);
  ApplyDim2DDefaults(dimension);
  return dimension;
}

// The registry is read on the first call and then cached. A null `dimension` forces a new read and
// does nothing else, which is the way to pick up changed settings.
void ApplyDim2DDefaults(cAtomDim2D *dimension)
{
  cDim2DDefaults &d = Defaults();
  if (!dimension || !d.read)
    ReadDefaults(d);
  if (!dimension)
    return;
  dimension->decimals = d.decimals;
  dimension->pointSize = d.pointSize;
  dimension->flags = d.flags;
  dimension->scale = d.scale;
  dimension->SetUnits(d.units);
}

void ResetDim2DDefaults() { Defaults() = cDim2DDefaults{}; }

cAtomDim2D *ScriptNewDim2D(const std::vector<cVertex2D> &points, const double *size, const std::string *flagsText)
{
  if (points.size() < 2)
    return nullptr;
  // The defaults are already applied here, so `size` and `flagsText` override them afterwards, and
  // a null argument keeps the default.
  cAtomDim2D *dimension = NewDim2D(int32_t(points.size()), points.data());
  if (!dimension)
    return nullptr;
  if (size)
    dimension->SetFontSize(float(*size));
  if (flagsText) {
    int32_t &f = dimension->flags;
    // A given text replaces all default flags, even when it is empty, but the decimals change only
    // if it contains a digit.
    f = 0;
    for (char ch : *flagsText) {
      switch (ch) {
      // The characters '-', '>', '/' and 'o' each settle both bits 0x01 and 0x10, so the last of
      // them wins, while '.', 'N' and 'R' add to the rest. The minus is no sign: "-1" means this
      // style with one decimal. Unknown characters are skipped.
      case '-': f = (f | 0x01) & ~0x10; break;
      case '>': f &= ~0x11; break;
      case '/': f = (f | 0x10) & ~0x01; break;
      case 'o': f |= 0x11; break;
      case '.': f |= cAtomDim2D::kNoDecimalPoint; break;
      case 'N': f |= cAtomDim2D::kUnitsOnly; break;
      case 'R': f |= cAtomDim2D::kTicksOnly; break;
      default:
        if (ch >= '0' && ch <= '4')
          dimension->decimals = ch - '0';
      }
    }
  }
  return dimension;
}

// ---- script calls -----------------------------------------------------------------------------

namespace {
enum : int { kGetFontSize = 1, kGetDimText, kGetArrowStyle };

int Dim2DCall(cAtom &self, cScriptCall &call, int code)
{
  // Both casts are checked because the runner passes base types; a mismatch becomes a script error
  // instead of a bad access. Successful calls return 1, the number of values pushed.
  auto *dimension = dynamic_cast<cAtomDim2D *>(&self);
  auto *values = dynamic_cast<cText2DScriptValues *>(&call);
  if (!dimension || !values)
    return call.Fail("class internal error");
  switch (code) {
  case kGetFontSize:
    values->PushNumber(dimension->GetFontSize());
    return 1;
  case kGetDimText: {
    std::optional<double> length = values->ArgNumber(call.Top());
    if (!length)
      return cScriptCall::kScriptError;
    values->PushString(dimension->DimText(*length));
    return 1;
  }
  case kGetArrowStyle:
    call.PushInteger(dimension->TerminatorKind());
    return 1;
  default:
    return call.Fail("class internal error");
  }
}
} // namespace

int cAtomDim2D::LuaProperty(lua_State *state, const char *name)
{
  static constexpr struct {
    const char *name;
    int code;
  } kCalls[] = {{"getFontSize", kGetFontSize}, {"getDimText", kGetDimText}, {"getArrowStyle", kGetArrowStyle}};
  if (name)
    for (const auto &c : kCalls)
      if (std::strcmp(name, c.name) == 0) {
        // Without an installed runner a known name yields no results. Unknown names and a null
        // name go on to the base class.
        if (Element2DCallRunner runner = Element2DCallRunnerHook())
          return runner(state, *this, Dim2DCall, c.code);
        return 0;
      }
  return cAtom2D::LuaProperty(state, name);
}
