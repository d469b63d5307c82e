// The circular arc of 2D pages.
#include "cAtomArc2D.h"
#include "NamedCalls2D.h"

#include "FillPatterns.h"
#include "Lines2D.h"
#include "PickContext.h"
#include "TraceOutput.h"
#include "Vertices2D.h"
#include "cAtomText2D.h"
#include "cDC.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"
#include "cPolygTess.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// NewArc2D and Edit share this pointer and nothing here deletes what it points to, so whoever
// installs a dialog keeps it alive while it is installed.
cArc2DDialog *installedDialog = nullptr;

// The angle of a direction in single precision; ±π/2 when its x is exactly 0.
float DirectionAngle(float dx, float dy)
{
  if (dx == 0)
    return dy < 0 ? -1.5707964f : 1.5707964f;
  return std::atan2(dy, dx);
}

bool RunDialog(void *parentWindow, float &sweep, float &radius, int32_t &status, bool radiusFixed)
{
  // Without a dialog the proposed values go straight to the checks below, so both routes obey the
  // same limits. Edit turns a missing dialog away before it gets here.
  if (installedDialog && !installedDialog->Run(parentWindow, sweep, radius, status, radiusFixed))
    return false;
  // What a dialog gives back is held to what its fields accept.
  if (!std::isfinite(sweep) || sweep <= 0 || !std::isfinite(radius))
    return false;
  // The float nearest to 2π is about 6.28318548, a little above kTwoPi, so a capped sweep still
  // passes IsFullCircle.
  if (double(sweep) > cAtomArc2D::kTwoPi)
    sweep = float(cAtomArc2D::kTwoPi);
  return true;
}

} // namespace

cArc2DDialog *SetArc2DDialog(cArc2DDialog *dialog)
{
  cArc2DDialog *old = installedDialog;
  installedDialog = dialog;
  return old;
}

cAtomArc2D::cAtomArc2D() { TakeCurrentStyle(); }

cAtomArc2D *NewArc2D(int32_t count, const cVertex2D *points, void *parentWindow)
{
  if (count <= 0 || !points)
    return nullptr;
  // With a single point the radius starts at 0 and the dialog has to supply one; with no dialog
  // installed, the radius test further down returns null.
  float sweep = cAtomArc2D::kFullSweep, radius = 0, angle = 0;
  if (count >= 2) {
    const float dx1 = points[1].x - points[0].x, dy1 = points[1].y - points[0].y;
    radius = std::sqrt(dx1 * dx1 + dy1 * dy1);
    angle = DirectionAngle(dx1, dy1);
    if (count >= 3) {
      // Both angles lie between -π and π, so a negative difference needs one added turn. A start
      // at 2.356 and an end at -2.356 give -4.712, which becomes 1.571, a quarter turn. Equal
      // directions give 0, which RunDialog refuses unless the dialog changes it.
      sweep = DirectionAngle(points[2].x - points[0].x, points[2].y - points[0].y) - angle;
      if (sweep < 0)
        sweep += cAtomArc2D::kFullSweep;
    }
  }
  int32_t status = 0;
  if (!RunDialog(parentWindow, sweep, radius, status, count >= 2) || !(radius >= 0x1p-23f))
    return nullptr;
  auto *arc = new cAtomArc2D;
  cMatrix2D &m = arc->matrix;
  // Points are row vectors, so the scale acts first, then the rotation, and the centre is added
  // last so that it is not turned. With radius 2 and angle π/2 the first row becomes (0, 2), which
  // puts the start point 2 above the centre.
  m = {radius, 0, 0, radius, 0, 0};
  const cMatrix2D rotation{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
  Matrix2DMultiply(m, rotation);
  m.tx += points[0].x;
  m.ty += points[0].y;
  arc->sweep = sweep;
  arc->status = status;
  return arc;
}

// A sweep of 0.2 gives the angles 0.2, 0.1346 and 0.0691, then the start. For a full turn the
// first point practically equals the last, which is why the fills in Draw and DrawToDC leave one
// out.
std::vector<cPoint2D> cAtomArc2D::ArcPoints() const
{
  std::vector<cPoint2D> points;
  // A sweep that the record readers let through is at most a full turn: at most 97 points.
  for (float a = sweep; a > kStep && points.size() < 200; a -= kStep)
    points.push_back({std::cos(a), std::sin(a)});
  points.push_back({1, 0});
  return points;
}

cMatrix3D cAtomArc2D::Matrix3D() const
{
  cMatrix3D M;
  Matrix3DFromMatrix2D(M, matrix);
  return M;
}

void cAtomArc2D::Dump()
{
  TracePrintf("arc 2d\n");
  TracePrintf("angle = %.2f", double(sweep));
  TracePrintf("status = %0X\n", unsigned(status));
  Matrix2DTrace(matrix);
}

void cAtomArc2D::Draw(uint32_t flags)
{
  const std::vector<cPoint2D> points = ArcPoints();
  const cMatrix3D M = Matrix3D();
  glPushMatrix();
  glMultMatrixd(M.m);
  if (!HighlightPass && !(flags & kDraw2DSecondPass)) {
    if (fillStyle != 7) {
      glColor4ubv(&fillColor.r);
      BindGradientTexture(fillColor.r, fillColor.g, fillColor.b, fillStyle);
      GlTessContour();
      const size_t n = points.size() - (IsFullCircle() ? 1 : 0);
      for (size_t i = 0; i < n; ++i)
        GlTessVertex2D(points[i].x, points[i].y);
      // The sector bit alone fills a pie; the outline further down needs kClosedOutline as well
      // before it runs through the centre. For a full circle this puts back the (1, 0) left out
      // above.
      if (status & kSector) {
        GlTessVertex2D(1, 0);
        GlTessVertex2D(0, 0);
      }
      cGlTrapCall *owner = DrawModeObject(6);
      if (owner && owner->polygonOpen)
        GlTessEndPolygon();
      BindGradientTexture(fillColor.r, fillColor.g, fillColor.b, 0);
    }
    glColor4ubv(&lineColor.r);
    SetLineStyle2D(lineStyle, lineWidth);
  }
  if (lineStyle != 0 && (flags & kDraw2DFirstPass)) {
    glPopMatrix();
    return; // dashed outlines wait for the second pass
  }
  // The second pass skipped the block that sets colour and line style, so they are set here before
  // the outline begins.
  if (flags & kDraw2DSecondPass) {
    glColor4ubv(&lineColor.r);
    if (lineStyle != 0)
      SetLineStyle2D(lineStyle, lineWidth);
  }
  BeginDashedLines2D((status & kClosedOutline) ? 1 : 0);
  for (const cPoint2D &p : points)
    DashedVertex2D(p.x, p.y);
  // The point list ends at (1, 0), so the centre goes last: the edges run from the start to the
  // centre, and closing the loop adds the one to the far end.
  if ((status & (kSector | kClosedOutline)) == (kSector | kClosedOutline))
    DashedVertex2D(0, 0);
  EndDashedLines2D();
  if (flags & kDraw2DSecondPass)
    ResetLineStyle();
  glPopMatrix();
}

void cAtomArc2D::DrawToDC(cDC *device, uint32_t flags)
{
  if (!device || (flags & kDraw2DFirstPass))
    return;
  const cMatrix2Df m = DeviceMatrix2D(matrix);
  device->PushMatrix();
  device->MultMatrix2D(&m);
  ApplyToDC(*device);
  device->Begin(9);
  const std::vector<cPoint2D> points = ArcPoints();
  const size_t n = points.size() - (IsFullCircle() ? 1 : 0);
  for (size_t i = 0; i < n; ++i)
    device->Vertex(points[i].x, points[i].y, 0);
  if ((status & (kSector | kClosedOutline)) == (kSector | kClosedOutline)) {
    device->Vertex(1, 0, 0);
    device->Vertex(0, 0, 0);
  }
  device->End();
  device->PopMatrix();
}

void cAtomArc2D::EnumPoints()
{
  const double c = std::cos(double(sweep)), s = std::sin(double(sweep));
  EmitPickPoint(float(matrix.tx), float(matrix.ty), 0);
  EmitPickPoint(float(matrix.tx + matrix.m00), float(matrix.ty + matrix.m01), 0);
  EmitPickPoint(float(c * matrix.m00 + s * matrix.m10 + matrix.tx), float(c * matrix.m01 + s * matrix.m11 + matrix.ty),
                0);
}

// Appending t leaves the sweep alone: mirroring and unequal scaling go into the matrix, while the
// arc stays a piece of the unit circle in its own frame.
void cAtomArc2D::Transform2D(const cMatrix2D &t)
{
  RotateWith3D(t);
  Matrix2DMultiply(matrix, t);
}

// Along each axis a point is p·cos a + q·sin a + t, with its extremes at tan a = q/p and half a
// turn away. An extreme beyond the sweep is replaced by both ends of the arc. For p = 2, q = 0, t
// = 0 and a quarter turn, angle 0 gives 2, while angle π is out of reach and brings in 2 and 0, so
// the range is 0 to 2.
void cAtomArc2D::ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box)
{
  cMatrix2D used = matrix;
  if (outer)
    Matrix2DMultiply(used, *outer);
  const double A[6] = {used.m00, used.m01, used.m10, used.m11, used.tx, used.ty};
  const double pi = 3.14159265358979;
  float lo[2], hi[2];
  for (int k = 0; k < 2; ++k) {
    const double p = A[k], q = A[k + 2], t = A[k + 4];
    auto X = [&](double a) { return p * std::cos(a) + q * std::sin(a) + t; };
    double a1 = 1.570796326795;
    // With p near 0 the quotient is unusable; the sine term then peaks at π/2, the value already
    // set.
    if (std::fabs(p) > 0x1p-23) {
      a1 = std::atan(q / p);
      if (a1 < 0)
        a1 += kTwoPi;
    }
    const double a2 = a1 > pi ? a1 - pi : a1 + pi;
    float mn = INFINITY, mx = -INFINITY;
    for (double a : {a1, a2}) {
      auto take = [&](double v) {
        mn = std::min(mn, float(v));
        mx = std::max(mx, float(v));
      };
      if (a > double(sweep)) {
        take(X(0));
        take(X(double(sweep)));
      } else {
        take(X(a));
      }
    }
    lo[k] = mn;
    hi[k] = mx;
  }
  // The points are already in the used frame.
  ExtentAdd2D(box, nullptr, lo[0], lo[1]);
  ExtentAdd2D(box, nullptr, hi[0], hi[1]);
  if (status & kSector)
    ExtentAdd2D(box, nullptr, float(used.tx), float(used.ty));
}

bool cAtomArc2D::Save(cVirtualArc &arc)
{
  return SaveStyle(arc) && arc.WriteValue<int32_t>(status) && arc.WriteValue<float>(sweep) &&
         Matrix2DSave(matrix, arc);
}

bool cAtomArc2D::Load(cVirtualArc &arc)
{
  if (!LoadStyle(arc) || !LoadColorRecord(fillColor, arc) || !arc.ReadValue(fillStyle) || !arc.ReadValue(status) ||
      !arc.ReadValue(sweep) || !Matrix2DLoad(matrix, arc))
    return false;
  // A sweep beyond a full turn draws nothing more and would make the point walk endless.
  if (!std::isfinite(sweep))
    return false;
  if (double(sweep) > kTwoPi)
    sweep = float(kTwoPi);
  return true;
}

cAtom *cAtomArc2D::Clone() const
{
  auto *copy = new cAtomArc2D;
  copy->CopyStyle(*this);
  copy->status = status;
  copy->sweep = sweep;
  copy->matrix = matrix;
  return copy;
}

int32_t cAtomArc2D::Edit(void *parentWindow, void *)
{
  float newSweep = sweep, radius = 1;
  // The dialog works on copies, so a cancel leaves the element untouched. Status bits other than
  // the sector and closed-outline ones are not carried over on OK.
  int32_t newStatus = status & 3;
  if (!installedDialog || !RunDialog(parentWindow, newSweep, radius, newStatus, true))
    return 0;
  sweep = newSweep;
  status = newStatus;
  return 1;
}

namespace {
enum : int { kAngle = 1, kFlags, kGetMatrix };

int ArcCall(cAtom &self, cScriptCall &call, int code)
{
  auto *arc = dynamic_cast<cAtomArc2D *>(&self);
  auto *values = dynamic_cast<cText2DScriptValues *>(&call);
  if (!arc || !values)
    return call.Fail("class internal error");
  switch (code) {
  case kAngle:
    values->PushNumber(double(arc->sweep));
    return 1;
  case kFlags:
    call.PushInteger(arc->status);
    return 1;
  case kGetMatrix:
    values->PushMat3(arc->Matrix3D());
    return 1;
  default:
    return call.Fail("class internal error");
  }
}
} // namespace

int cAtomArc2D::LuaProperty(lua_State *state, const char *name)
{
  static constexpr struct {
    const char *name;
    int code;
  } kCommands[] = {{"angle", kAngle}, {"flags", kFlags}, {"getMatrix", kGetMatrix}};
  const Element2DCallRunner runner = Element2DCallRunnerHook();
  // Without a runner even the arc's own names go to the base class.
  if (name && runner)
    for (const auto &c : kCommands)
      if (std::strcmp(name, c.name) == 0)
        return runner(state, *this, ArcCall, c.code);
  return cAtomFilled2D::LuaProperty(state, name);
}
