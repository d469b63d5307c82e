// The angular dimension element.
#include "cAtomArcDim2D.h"

#include "Dimension2DServices.h"
#include "PickContext.h"
#include "TraceOutput.h"
#include "Vertices2D.h"
#include "cFontTable.h"
#include "cGL2DDC.h"
#include "cLogFont.h"
#include "cRegistry.h"
#include "cVIEW_PARAM2D.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr float kTiny = 1.1920928955078125e-7f; // 2^-23
constexpr double kPi = 3.14159265358979323846;

// Direction angle of (dx, dy): ±π/2 when dx is 0.
double Direction(double dx, double dy)
{
  if (dx == 0)
    return dy < 0 ? -kPi / 2 : kPi / 2;
  return std::atan2(dy, dx);
}

bool Coincide(const cPoint2D &a, const cPoint2D &b)
{
  return std::fabs(a.x - b.x) <= kTiny && std::fabs(a.y - b.y) <= kTiny;
}

int32_t defaultStatus = -1; // -1: not read yet
} // namespace

int32_t DefaultArcDim2DStatus()
{
  if (defaultStatus == -1) {
    // Set before the read, so a missing entry is remembered as 0 and the settings are not asked
    // again until a reset.
    defaultStatus = 0;
    int32_t value = 0;
    if (RegReadBinary("ARC2D_STATUS", &value, 4))
      defaultStatus = value;
  }
  return defaultStatus;
}

void SetDefaultArcDim2DStatus(int32_t status)
{
  defaultStatus = status;
  RegWriteBinary("ARC2D_STATUS", &status, 4);
}

void ResetDefaultArcDim2DStatus() { defaultStatus = -1; }

cAtomArcDim2D *NewArcDim2D(const cPoint2D &centre, const cPoint2D &first, const cPoint2D &second,
                           const std::optional<cPoint2D> &textPosition)
{
  if (Coincide(centre, first) || Coincide(centre, second) || Coincide(first, second))
    return nullptr;
  auto *element = new cAtomArcDim2D;
  element->status = DefaultArcDim2DStatus();
  element->centre = centre;
  // A text position at the centre is not refused; it gives radius 0, which the arrowheads in
  // Render allow for.
  const cPoint2D &rim = textPosition ? *textPosition : second;
  element->radius = float(std::hypot(double(rim.x) - centre.x, double(rim.y) - centre.y));
  element->start = float(Direction(double(first.x) - centre.x, double(first.y) - centre.y));
  const float end = float(Direction(double(second.x) - centre.x, double(second.y) - centre.y));
  // The sweep runs counter-clockwise from first to second, so their order matters: first at π/2
  // and second at 0 give -1.571, made 4.712, while the two swapped give 1.571.
  element->sweep = end - element->start;
  if (element->sweep < 0)
    element->sweep += cAtomArcDim2D::kFullTurn;
  return element;
}

void cAtomArcDim2D::Dump()
{
  TracePrintf("\ncAtomArcDim2D\n");
  TracePrintf("\nCenter: ");
  TracePrintf("v=(%.2f, %.2f)", double(centre.x), double(centre.y));
  TracePrintf("\nAngle : %-.2f rad", double(sweep));
  TracePrintf("\nStart : %-.2f rad", double(start));
}

void cAtomArcDim2D::Draw(uint32_t flags)
{
  if (flags & kDraw2DFirstPass)
    return;
  cGL2DDC device;
  Render(device, flags, true);
}

void cAtomArcDim2D::DrawToDC(cDC *device, uint32_t flags)
{
  if (!device || (flags & kDraw2DFirstPass))
    return;
  Render(*device, flags, false);
}

std::string cAtomArcDim2D::AngleText() const
{
  char text[64];
  switch (status & kUnitMask) {
  case kDecimalDegrees:
    std::snprintf(text, sizeof text, "%.2f\xB0", double(sweep * 57.2957764f));
    break;
  case kRadians:
    std::snprintf(text, sizeof text, "%.2f rad", double(sweep));
    break;
  case kGrads:
    std::snprintf(text, sizeof text, "%.2f gr", double(sweep) * 50 * 0.3183098861837697);
    break;
  // Minutes are cut, not rounded: 0.5 rad is 28.648 degrees, the fraction times 60 is 38.9, and
  // the text reads 28°38'. Below 0.005 minutes the whole degrees stand alone.
  default: {
    const float degrees = sweep * 57.2957764f;
    const int whole = int(degrees);
    const float minutes = (degrees - float(whole)) * 60;
    if (minutes >= 0.005f)
      std::snprintf(text, sizeof text, "%d\xB0%d'", whole, int(minutes));
    else
      std::snprintf(text, sizeof text, "%d\xB0", whole);
  }
  }
  return text;
}

// The text is centred on the middle direction m, with X as its height in em. For a descent of 0.2,
// X is 0.6, and the edge nearest the arc lies 0.15 X, or 0.09 em, outside it. Render counts on
// this gap for its white box.
cMatrix2Df cAtomArcDim2D::TextMatrix(float width, float descent) const
{
  const double t = 2.8 / Current2DScale;
  const double X = 1 - 2 * double(descent);
  const double m = double(sweep) * 0.5 + double(start);
  const double ax = t * std::sin(m), ay = -t * std::cos(m); // the text's x axis
  const double bx = t * std::cos(m), by = t * std::sin(m);  // its y axis, radially outward
  const double px = centre.x + radius * std::cos(m), py = centre.y + radius * std::sin(m);
  // In the lower half the outward axis points down, so both axes are negated and the origin moves
  // to the other end and the outer edge of the band. At m = 3π/2 the text again runs left to
  // right, still between 0.15 X and 1.15 X outside the arc.
  if (m < 0 || (m > kPi && m < 2 * kPi)) {
    // Turned half a turn to read upright, in the same band outside the arc.
    const double ox = px + width / 2 * ax + 1.15 * X * bx, oy = py + width / 2 * ay + 1.15 * X * by;
    return {float(-ax), float(-ay), float(-bx), float(-by), float(ox), float(oy)};
  }
  const double ox = px - width / 2 * ax + 0.15 * X * bx, oy = py - width / 2 * ay + 0.15 * X * by;
  return {float(ax), float(ay), float(bx), float(by), float(ox), float(oy)};
}

void cAtomArcDim2D::Render(cDC &device, uint32_t, bool screen)
{
  // Half the width of the cross and of an arrowhead. Dividing by Current2DScale, as TextMatrix
  // does for the text size, keeps marks and text in proportion when the scale changes.
  const float c = 0.35f / Current2DScale;
  const float r = radius;
  const cPoint2D C = centre;
  if (!HighlightPass) {
    device.SetLineColor(0);
    device.SetFillColor(0);
    device.SetLineWidth(0);
  }
  device.Begin(1);
  device.Vertex(C.x + c, C.y + c, 0);
  device.Vertex(C.x - c, C.y - c, 0);
  device.Vertex(C.x - c, C.y + c, 0);
  device.Vertex(C.x + c, C.y - c, 0);
  device.End();

  device.Begin(3);
  // Steps forward while more than one step remains, then adds the exact end, so for a sweep above
  // one step the last segment is between one and two steps long.
  double a = start, d = sweep;
  while (d > kStep) {
    device.Vertex(float(std::cos(a) * r + C.x), float(std::sin(a) * r + C.y), 0);
    d -= kStep;
    a += kStep;
  }
  const float endAngle = start + sweep;
  device.Vertex(std::cos(endAngle) * r + C.x, std::sin(endAngle) * r + C.y, 0);
  device.End();
  if (HighlightPass)
    return;

  device.Begin(4);
  // The tip sits on the arc; the base corners lie 3.5 c further along the tangent, into the arc,
  // and c to either side along the radius. At a scale of 1 the head is 1.225 long and 0.7 wide.
  auto arrow = [&](float angle, float direction) {
    const float tx = C.x + r * std::cos(angle), ty = C.y + r * std::sin(angle);
    float ux = c * std::cos(angle), uy = c * std::sin(angle);
    if (std::hypot(tx - C.x, ty - C.y) < kTiny) {
      ux = tx - C.x;
      uy = ty - C.y;
    }
    // The tangent, counter-clockwise for the start and clockwise for the far end.
    const float dx = direction * 3.5f * c * -std::sin(angle), dy = direction * 3.5f * c * std::cos(angle);
    device.Vertex(tx, ty, 0);
    device.Vertex(tx + ux + dx, ty + uy + dy, 0);
    device.Vertex(tx - ux + dx, ty - uy + dy, 0);
  };
  arrow(start, 1);
  arrow(endAngle, -1);
  device.End();

  const std::string text = AngleText();
  cLogFont *font = cFontTable::CurrentFont();
  const float descent = font ? font->descentRatio : 0.2f;
  const float X = 1 - 2 * descent;
  const float w = font ? font->TextWidth(text) : 0;
  cMatrix2Df m = TextMatrix(w, descent);
  device.PushMatrix();
  if (screen) {
    device.MultMatrix2D(&m);
    device.SetLineColor(0xFFFFFF);
    device.SetFillColor(0xFFFFFF);
    // The box reaches 0.1 X past the text, and the text lies 0.15 X off the arc, so 0.05 X stays
    // clear and the white does not cover the line. It has to be drawn before the text.
    device.Begin(9);
    device.Vertex(-0.1f * X, -0.1f * X, 0);
    device.Vertex(w + 0.1f * X, -0.1f * X, 0);
    device.Vertex(w + 0.1f * X, 1.1f * X, 0);
    device.Vertex(-0.1f * X, 1.1f * X, 0);
    device.End();
    device.SetLineColor(0);
    device.SetFillColor(0);
    if (font)
      font->CallLists(text);
  } else {
    m.e += 1.35f * X * m.c;
    m.f += 1.35f * X * m.d;
    device.MultMatrix2D(&m);
    device.SetFont(font);
    const float extent[3] = {1.5f, 1.0f, 0};
    device.Text(text.c_str(), 0, extent);
    device.SetFillColor(0xFFFFFF);
  }
  device.PopMatrix();
}

void cAtomArcDim2D::EnumPoints()
{
  EmitPickPoint(centre.x, centre.y, 0);
  auto at = [&](float angle) { EmitPickPoint(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), 0); };
  at(start);
  at(start + sweep);
  at((start + sweep) / 2); // half the end angle: the arc's middle only when it starts at 0
}

void cAtomArcDim2D::Transform2D(const cMatrix2D &t)
{
  RotateWith3D(t);
  auto map = [&](double x, double y) {
    return cPoint2D{float(x * t.m00 + y * t.m10 + t.tx), float(x * t.m01 + y * t.m11 + t.ty)};
  };
  // Both points are mapped from the old centre, radius and start, so the members are assigned
  // afterwards. Radius and start are then measured between the mapped points: an unequal scale
  // changes the radius as it stretches the first leg, and the arc stays circular.
  const cPoint2D s = map(centre.x + double(radius) * std::cos(start), centre.y + double(radius) * std::sin(start));
  const cPoint2D c = map(centre.x, centre.y);
  // A transform that collapses the leg leaves a radius of 1e-4 instead of 0.
  radius = std::max(float(std::hypot(double(s.x) - c.x, double(s.y) - c.y)), 1e-4f);
  start = float(Direction(double(s.x) - c.x, double(s.y) - c.y));
  centre = c;
}

void cAtomArcDim2D::ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box)
{
  const float C[2] = {centre.x, centre.y};
  ExtentAdd2D(box, outer, C[0], C[1]);
  ExtentAdd2D(box, outer, C[0] + radius * std::cos(start), C[1] + radius * std::sin(start));
  const float endAngle = start + sweep;
  ExtentAdd2D(box, outer, C[0] + radius * std::cos(endAngle), C[1] + radius * std::sin(endAngle));

  // The circle's extreme points at the quarter-turn directions the arc passes.
  if (!(sweep > 0))
    return;
  const float extreme[4][2] = {{radius, 0}, {0, radius}, {-radius, 0}, {0, -radius}};
  for (int k = 0; k < 4; ++k) {
    const double direction = k * kPi / 2;
    // Finds the first time this direction comes up at or after the start. With start -0.5 and
    // sweep 1, direction 0 needs no added turns and lies before the end at 0.5, so the rightmost
    // point counts; π/2 lies past the end and does not.
    const double turns = std::ceil((double(start) - direction) / (2 * kPi));
    if (direction + turns * 2 * kPi <= double(start) + double(sweep))
      ExtentAdd2D(box, outer, C[0] + extreme[k][0], C[1] + extreme[k][1]);
  }
}

bool cAtomArcDim2D::Save(cVirtualArc &arc)
{
  // The 50 is a format byte: Load accepts no other value and reads the fields in this same order.
  return SaveHeader(arc) && arc.WriteValue<uint8_t>(50) && arc.WriteValue<int32_t>(status) &&
         arc.WriteValue<float>(sweep) && arc.WriteValue<float>(start) && arc.WriteValue<float>(radius) &&
         Point2DSave(centre, arc);
}

bool cAtomArcDim2D::Load(cVirtualArc &arc)
{
  uint8_t version = 0;
  if (!LoadHeader(arc) || !arc.ReadValue(version) || version != 50)
    return false;
  if (!arc.ReadValue(status) || !arc.ReadValue(sweep) || !arc.ReadValue(start) || !arc.ReadValue(radius) ||
      !Point2DLoad(centre, arc))
    return false;
  if (!std::isfinite(sweep))
    return false;
  // The limit bounds the stepping loop in Render and the whole-degree conversion in AngleText.
  sweep = std::clamp(sweep, -kFullTurn, kFullTurn);
  return true;
}

cAtom *cAtomArcDim2D::Clone() const
{
  auto *copy = new cAtomArcDim2D;
  copy->CopyHeader(*this);
  copy->status = status;
  copy->sweep = sweep;
  copy->start = start;
  copy->radius = radius;
  copy->centre = centre;
  return copy;
}

int32_t cAtomArcDim2D::Edit(void *parentWindow, void *)
{
  cDimension2DDialogs *dialogs = Dimension2DDialogs();
  if (!dialogs)
    return 0;
  int32_t unit = status & kUnitMask;
  bool keep = false;
  if (!dialogs->EditArcDim2D(parentWindow, unit, keep))
    return 0;
  // The dialog bits and the old unit are cleared before the new unit goes in: status 0x3FF with
  // unit 0x80 becomes 0x11, then 0x91. When the user keeps the choice, this whole status becomes
  // the default, not just the unit.
  status = (status & ~kDialogMask & ~kUnitMask) | (unit & kUnitMask);
  if (keep)
    SetDefaultArcDim2DStatus(status);
  return 1;
}
