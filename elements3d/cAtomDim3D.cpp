// The 3D dimension element DIM3D: projection, drawing, record and editing.
#include "cAtomDim3D.h"

#include "ExtentPass.h"
#include "PickContext.h"
#include "PointElementServices.h"
#include "PolygonGeometry.h"
#include "StrokeFont.h"
#include "Text1252.h"
#include "TraceOutput.h"
#include "Utf8Text.h"
#include "cAtomMat3D.h"
#include "cCircuit.h"
#include "cGlTrapCall.h"
#include "cVIEW_PARAM3D.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The dimension points of the dimension being drawn or enumerated; reused by every dimension
// (user-interface thread only).
std::vector<cVertex3D> &ScratchPoints()
{
  static std::vector<cVertex3D> points;
  return points;
}

void SendVertex(const cVector3D &p)
{
  const float v[3] = {p.x, p.y, p.z};
  CurrentTrap->Vertex3fv(v);
}

cVector3D UnitOr(cVector3D v)
{
  Vec3Normalize(v); // a degenerate vector becomes the fallback diagonal
  return v;
}

// The matrix taking glyph points of a text K font units wide to the world: x' = (x - K/2) 0.8
// sigma along `xAxis`, y' = sigma y along `yAxis`, z' = sigma z along `zAxis`, all scaled by
// size / 21, then moved to `origin`.
cMatrix3D TextMatrix(const cVector3D &xAxis, const cVector3D &yAxis, const cVector3D &zAxis, const cVector3D &origin,
                     double K, double sigma, double size)
{
  // Rows 0 to 2 are the images of the glyph axes and row 3 the translation, which steps back half
  // the text width to centre it. With K = 100, sigma = 1 and size = 21, fx is 0.8: the text is 80
  // long and starts 40 before the origin. With sigma = -1 the axes and the step back both change
  // sign, so the text is turned by half a turn yet stays centred.
  const double k = size / kStrokeCapHeight;
  const double fx = 0.8 * sigma * k, fy = sigma * k;
  cMatrix3D M;
  const cVector3D axes[3] = {xAxis, yAxis, zAxis};
  const double factors[3] = {fx, fy, fy};
  for (int r = 0; r < 3; ++r) {
    M(r, 0) = axes[r].x * factors[r];
    M(r, 1) = axes[r].y * factors[r];
    M(r, 2) = axes[r].z * factors[r];
  }
  M(3, 0) = origin.x - K / 2 * fx * xAxis.x;
  M(3, 1) = origin.y - K / 2 * fx * xAxis.y;
  M(3, 2) = origin.z - K / 2 * fx * xAxis.z;
  return M;
}

// The glyphs of a text: the unit is UTF-8 in memory, the font is indexed by the Windows-1252 code
// of each character (a character without one draws as '?').
std::string GlyphCodes(const std::string &text)
{
  return mdlt::Cp1252FromUtf8(text);
}

void DrawString(const std::string &text, const cMatrix3D &M)
{
  cGlTrapCall *trap = CurrentTrap;
  trap->PushMatrix();
  trap->MultMatrix(M.m);
  // The translation is in font units because it acts inside M; it accumulates from glyph to glyph
  // until PopMatrix drops it.
  for (unsigned char c : GlyphCodes(text)) {
    const int width = DrawStrokeGlyph(c);
    trap->Translate(width, 0, 0);
  }
  trap->PopMatrix();
}

// Measures the same converted codes that DrawString draws, so that the centring in TextMatrix fits
// the drawn text.
int TextWidth(const std::string &text)
{
  int K = 0;
  for (unsigned char c : GlyphCodes(text))
    K += StrokeGlyphWidth(c);
  return K;
}

} // namespace

cAtomDim3D::cAtomDim3D()
{
  // The defaults are those last accepted in the dialog, since Edit writes them back.
  const cDimensionDefaults &d = DimensionDefaults();
  flags = d.flags;
  size = d.size;
  unit = d.unit;
}

// The last point places the dimension line; the points before it are the ones measured. The caller
// owns the result.
cAtomDim3D *cAtomDim3D::CreateFromPoints(int32_t n, const cVertex3D *points)
{
  if (n < 3 || !points)
    return nullptr;
  // Coinciding neighbours would leave a zero length to measure or, at the end, no direction for
  // the dimension.
  for (int32_t i = 0; i + 1 < n; ++i)
    if (PointsNear3D(ToVector3D(points[i]), ToVector3D(points[i + 1]), kDegenerateLength))
      return nullptr;
  const cVector3D A = ToVector3D(points[n - 3]), B = ToVector3D(points[n - 2]), C = ToVector3D(points[n - 1]);
  // The last point must lie off the line through the two before it. Otherwise the direction of the
  // dimension would run along the measured stretch, and both its points would project onto the
  // same spot.
  if (!(Dot(A - B, A - B) > kDegenerateLength) || DistancePointLine3D(C, A, B) <= kDegenerateLength)
    return nullptr;
  auto *dimension = new cAtomDim3D;
  dimension->vertices.assign(points, points + n);
  // The flags of the last point carry the wish for turned text into the element's own flags.
  if (points[n - 1].flags & (kVertexContourStart | kVertexPenUp))
    dimension->flags |= kTurned;
  dimension->material.r = dimension->material.g = dimension->material.b = 0;
  return dimension;
}

int cAtomDim3D::Decimals() const
{
  // The field has four bits and can hold up to 15; the text uses 7 at most.
  return std::min((flags >> kDecimalsShift) & 15, 7);
}

std::string cAtomDim3D::FormatLength(double length) const
{
  // "%-.*f%s": the number, then the unit whole (never cut inside a character).
  const int p = Decimals();
  char number[400]; // the widest float with 7 decimals fits
  // Without a decimal point the length is scaled by the decimals and rounded to a whole number:
  // 12.34 with two decimals prints as 1234 instead of 12.34.
  if (flags & kNoDecimalPoint)
    std::snprintf(number, sizeof number, "%-.*f", 0, double(float(length * std::pow(10.0, p))));
  else
    std::snprintf(number, sizeof number, "%-.*f", p, length);
  return number + unit;
}

// Projects the measured points on the plane through the last vertex, perpendicular to the step
// from the vertex before it. For (0, 0, 0), (10, 0, 0), (10, 5, 0) the direction d is (0, 1, 0),
// and the dimension points are (0, 5, 0) and (10, 5, 0), 10 apart. Gives n - 1 points for n
// vertices; below 3 vertices Q and d stay untouched.
bool cAtomDim3D::ProjectPoints(std::vector<cVertex3D> &Q, cVector3D &d) const
{
  const int n = int(vertices.size());
  if (n < 3)
    return false;
  if (Q.size() < size_t(n))
    Q.resize(size_t(n) + 8);
  const cVector3D last = ToVector3D(vertices[size_t(n - 1)]);
  d = UnitOr(last - ToVector3D(vertices[size_t(n - 2)]));
  const cPlane3D plane{d.x, d.y, d.z, -Dot(d, last)};
  for (int i = 0; i < n - 2; ++i) {
    cVector3D q;
    cVertex3D &r = Q[size_t(i)];
    // Reset first because Q is reused. A point that cannot be projected keeps flags without
    // kVertexContourStart, and DrawText then leaves out the text of the stretch starting there.
    r = cVertex3D{};
    if (ProjectPointOnPlane(ToVector3D(vertices[size_t(i)]), plane, q)) {
      r.x = q.x;
      r.y = q.y;
      r.z = q.z;
      r.flags = kVertexContourStart;
    }
  }
  // The last measured point needs no projection: d runs from it to the last vertex, so it lands
  // exactly there.
  cVertex3D &end = Q[size_t(n - 2)];
  end = cVertex3D{};
  end.x = last.x;
  end.y = last.y;
  end.z = last.z;
  end.flags = kVertexContourStart;
  return true;
}

// ---- protocol -----------------------------------------------------------------------------------------

void cAtomDim3D::Dump()
{
  TracePrintf("[%s]\n", AtomTypeName(TypeId()));
  DumpVertices();
}

void cAtomDim3D::EnumPoints()
{
  EnumVertexPoints(vertices);
  std::vector<cVertex3D> &Q = ScratchPoints();
  cVector3D d;
  if (!ProjectPoints(Q, d))
    return;
  // One dimension point fewer than vertices, as the last vertex is itself the place of the last
  // dimension point.
  for (size_t i = 0; i + 1 < vertices.size(); ++i)
    EmitPickPoint(Q[i].x, Q[i].y, Q[i].z, 0);
}

void cAtomDim3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cAtomLine3D::ExtentPoints(outer, box);
  std::vector<cVertex3D> &Q = ScratchPoints();
  cVector3D d;
  if (!ProjectPoints(Q, d))
    return;
  cExtentPass pass(nullptr, outer, box);
  // Adds the two ends of the dimension line to the bounds of the vertices; arrows and text do not
  // count.
  for (size_t i : {size_t(0), vertices.size() - 2})
    AddExtentPoint(ToVector3D(Q[i]));
}

void cAtomDim3D::Draw(uint32_t drawFlags)
{
  const int n = int(vertices.size());
  // Too few points for a dimension: shown as the plain line it inherits from.
  if (n < 3) {
    cAtomLine3D::Draw(drawFlags);
    return;
  }
  std::vector<cVertex3D> &Q = ScratchPoints();
  cVector3D d;
  ProjectPoints(Q, d);
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  if (!IsVertexDrawMode()) {
    const float nv[3] = {d.x, d.y, d.z};
    trap->Normal(nv);
    ApplyMaterial(material);
  }
  // g is the gap of the extension lines, a the arrow length. For size 10 they are 1.25 and 8, so
  // arrows appear on stretches longer than 24.
  const float g = size / 8, a = 0.8f * size;
  const cVector3D gap = d * g;
  trap->BeginLines();
  // Both ends move by the same gap, so an extension line starts clear of the measured point and
  // runs as far past the dimension line. With size 8, a point at distance 5 gets a line from 1 to
  // 6.
  for (int i = 0; i <= n - 2; ++i) {
    SendVertex(ToVector3D(vertices[size_t(i)]) + gap);
    SendVertex(ToVector3D(Q[size_t(i)]) + gap);
  }
  for (int i = 0; i <= n - 3; ++i) {
    const cVector3D q0 = ToVector3D(Q[size_t(i)]), q1 = ToVector3D(Q[size_t(i + 1)]);
    const float length = (q1 - q0).Length();
    const cVector3D s = UnitOr(q1 - q0);
    // The line stops at the base of each arrow. A stretch too short for two arrows gets a plain
    // line over its full length. The arrow loop below repeats this test and must keep the same
    // limit, or lines and arrows would no longer meet.
    if (length > 3 * a) {
      SendVertex(q0 + s * a);
      SendVertex(q1 - s * a);
    } else {
      SendVertex(q0);
      SendVertex(q1);
    }
  }
  trap->End();
  const cVector3D barb = d * (size / 8);
  // A second pass, because each arrow is a line loop of its own and cannot be started inside the
  // open BeginLines.
  for (int i = 0; i <= n - 3; ++i) {
    const cVector3D q0 = ToVector3D(Q[size_t(i)]), q1 = ToVector3D(Q[size_t(i + 1)]);
    if (!((q1 - q0).Length() > 3 * a))
      continue;
    const cVector3D s = UnitOr(q1 - q0);
    trap->BeginLineLoop();
    SendVertex(q0);
    SendVertex(q0 + s * a + barb);
    SendVertex(q0 + s * a - barb);
    trap->End();
    trap->BeginLineLoop();
    SendVertex(q1);
    SendVertex(q1 - s * a + barb);
    SendVertex(q1 - s * a - barb);
    trap->End();
  }
  // The text is drawn with thicker strokes; the width goes back to 1 for whatever is drawn next.
  trap->LineWidth(2.0f);
  DrawText(Q, d);
  trap->LineWidth(1.0f);
}

void cAtomDim3D::DrawText(const std::vector<cVertex3D> &Q, const cVector3D &d)
{
  const int n = int(vertices.size());
  const double sigma = (flags & kTurned) ? -1.0 : 1.0;
  for (int i = 0; i <= n - 3; ++i) {
    const cVector3D q0 = ToVector3D(Q[size_t(i)]), q1 = ToVector3D(Q[size_t(i + 1)]);
    const float length = (q1 - q0).Length();
    // Stretches below 0.1 get no text, and the negated test also drops a NaN length.
    if (!(Q[size_t(i)].flags & kVertexContourStart) || !(length >= 0.1f))
      continue;
    const std::string text = FormatLength(length);
    const int K = TextWidth(text);
    const cVector3D mid = (q0 + q1) * 0.5f;
    if (!(flags & kFacingViewer)) {
      const cVector3D s = UnitOr(q1 - q0);
      // The text stands off the line by an eighth of the size, and turning it also moves it to the
      // other side. The axes s, d and s x d are right-handed, so the text reads from q0 to q1.
      const cVector3D origin = mid + d * float(sigma * size / 8);
      DrawString(text, TextMatrix(s, d, Cross(s, d), origin, K, sigma, size));
      continue;
    }
    // Upright on the screen: "up" is where a point a little above the anchor on screen maps back.
    const cVector3D A = mid + d * float(sigma * size / 4);
    cVector4D h{A.x, A.y, A.z, 1};
    Matrix3DTransformVec4(CurrentViewMatrices.clip, h);
    if (std::fabs(h.w) < kDegenerateLength)
      return;
    // Dividing by w gives screen coordinates, where 0.1 is added to y before the way back through
    // the inverse. The step only yields a direction, so its size does not affect the text size. A
    // w near 0 has no such position, hence the tests before each division.
    cVector4D h2{h.x / h.w, h.y / h.w + 0.1f, h.z / h.w, 1};
    Matrix3DTransformVec4(CurrentViewMatrices.clipInverse, h2);
    if (std::fabs(h2.w) < kDegenerateLength)
      return;
    const cVector3D above{h2.x / h2.w, h2.y / h2.w, h2.z / h2.w};
    const float *e = CurrentViewMatrices.eye;
    const cVector3D up = UnitOr(above - A), toward = UnitOr(cVector3D{e[0], e[1], e[2]} - A);
    // Up x toward the eye points to the right on the screen, so the text is not mirrored for the
    // viewer.
    const cVector3D side = UnitOr(Cross(up, toward));
    DrawString(text, TextMatrix(side, up, toward, A, K, sigma, size));
  }
}

bool cAtomDim3D::Save(cVirtualArc &arc)
{
  // The top byte holds the record version and the lower 24 bits the flags, so a flag above bit 23
  // would be lost.
  const int32_t stored = int32_t((uint32_t(flags) & 0xFFFFFFu) | (uint32_t(kRecordVersion) << 24));
  return cAtomLine3D::Save(arc) && arc.WriteValue(stored) && arc.WriteValue(size) && arc.WriteString(unit);
}

bool cAtomDim3D::Load(cVirtualArc &arc)
{
  int32_t stored = 0;
  if (!cAtomLine3D::Load(arc) || !arc.ReadValue(stored))
    return false;
  const uint32_t version = uint32_t(stored) >> 24;
  flags = int32_t(uint32_t(stored) & 0xFFFFFFu);
  // Each version adds a field: 0 has the flags alone, 1 the size and 2 the unit. What a record
  // lacks keeps the default given by the constructor.
  if (version >= 1 && !arc.ReadValue(size))
    return false;
  if (!std::isfinite(size) || size < 0)
    return false; // a damaged record: the text and arrows could not be drawn
  if (version >= 2 && !arc.ReadStdString(unit, kMaxUnitLength + 1))
    return false;
  return true;
}

cAtom *cAtomDim3D::Clone() const
{
  // Goes through the checks of CreateFromPoints, so the answer is null for vertices it refuses.
  cAtomDim3D *copy = CreateFromPoints(int32_t(vertices.size()), vertices.data());
  if (!copy)
    return nullptr;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  // Overwrites what creation set: the defaults, and a kTurned taken from the last vertex.
  copy->flags = flags;
  copy->size = size;
  copy->unit = unit;
  return copy;
}

int32_t cAtomDim3D::Edit(void *parentWindow, void *)
{
  cPointElementDialogs *dialogs = PointElementDialogs();
  if (!dialogs)
    return 0;
  cDimensionForm form;
  form.decimals = uint32_t((flags >> kDecimalsShift) & 15);
  form.unit = unit;
  form.size = size;
  form.noDecimalPoint = (flags & kNoDecimalPoint) != 0;
  form.facingViewer = (flags & kFacingViewer) != 0;
  const std::optional<cDimensionForm> result = dialogs->EditDimension(form, parentWindow);
  if (!result)
    return 0;
  // The form does not carry kTurned, so it is kept from the old flags; the rest is rebuilt from
  // the answer. The remainder keeps decimals in 0 to 7.
  flags = (flags & kTurned) | int32_t((result->decimals % 8) << kDecimalsShift) |
          (result->noDecimalPoint ? kNoDecimalPoint : 0) | (result->facingViewer ? kFacingViewer : 0);
  unit = mdlt::Utf8FirstCharacters(result->unit, kMaxDefaultUnitLength);
  // A zero, negative or non-finite size would leave nothing to draw, so 6.2 takes its place.
  size = result->size >= kDegenerateLength && std::isfinite(result->size) ? result->size : 6.2f;
  cDimensionDefaults &defaults = DimensionDefaults();
  // Turning belongs to this one dimension, so it is left out of the defaults for new ones.
  defaults.flags = flags & ~kTurned;
  defaults.size = size;
  defaults.unit = unit;
  return -1; // changed: the view keeps its points and refreshes every 3D dimension
}
