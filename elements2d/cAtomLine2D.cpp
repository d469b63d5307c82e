// The open 2D polyline.
#include "cAtomLine2D.h"

#include "Circuits2D.h"
#include "Element2DServices.h"
#include "FillPatterns.h"
#include "PickContext.h"
#include "ScriptHost.h"
#include "TraceOutput.h"
#include "Vertices2D.h"
#include "cDC.h"
#include "cGL2DDC.h"
#include "cVIEW_PARAM2D.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

namespace {
// Draws, measures, stores and edits an open polyline that may consist of several pieces and carry
// arrowheads or discs at its ends. Draw runs in passes selected by its flags: the first leaves out
// markers and dashed lines, while DrawToDC does everything in one call. Both size the markers with
// MarkerUnit, so these follow the line width and the drawing scale. The pieces exist just as
// vertex flags: a pen-up bit on a vertex cuts the link from the one before it, and AddSegment and
// RemoveSegment work by clearing and setting that bit.
constexpr float kTiny = 1.1920928955078125e-7f; // 2^-23

// Vertex 0 counts as a start whatever its flags, since nothing can lead to it.
bool StartsPiece(const std::vector<cVertex2D> &v, size_t k)
{
  return k == 0 || (v[k].flags & (kVertexContourStart | kVertexPenUp));
}

bool Near(const cVertex2D &v, const cVertex2D &e, float tolerance)
{
  return std::fabs(v.x - e.x) <= tolerance && std::fabs(v.y - e.y) <= tolerance;
}

cPoint2D Minus(const cVertex2D &p, const cVertex2D &q) { return {p.x - q.x, p.y - q.y}; }

// p moved by s towards q (unmoved when they coincide).
cPoint2D Towards(const cVertex2D &p, const cVertex2D &q, float s)
{
  const float dx = q.x - p.x, dy = q.y - p.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length < kTiny)
    return {p.x, p.y};
  return {p.x + dx / length * s, p.y + dy / length * s};
}
} // namespace

cAtomLine2D::cAtomLine2D() : markerFlags(DefaultLineMarkerFlags) { TakeCurrentLineStyle(); }

cAtomLine2D *NewLine2D(int32_t count, const cVertex2D *vertices)
{
  if (count < 2 || !vertices)
    return nullptr;
  auto *line = new cAtomLine2D;
  line->vertices.assign(vertices, vertices + count);
  return line;
}

void cAtomLine2D::Dump()
{
  TracePrintf("\ncAtomLine2D, %d points\n", int(vertices.size()));
  TracePrintf("[virtual ATOM2D]\n");
  DumpBase();
  DumpVertices2D(vertices);
}

// The line width is in tenths: width 5 at scale 1 gives 0.1 × 5 + 1 = 1.5, and 0.75 at scale 2.
float cAtomLine2D::MarkerUnit() const { return (lineWidth * 0.1f + 1.0f) / Current2DScale; }

// Here d points outwards along the line and needs no unit length; coinciding points fall back to
// the +x direction. For an arrowhead p comes in as the tip and goes out as the middle of the base,
// where the line should stop. For a disc p is the centre and stays unchanged.
void cAtomLine2D::DrawLineMarker(cDC &device, float a, cPoint2D d, cPoint2D &p) const
{
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  if (length < kTiny)
    d = {1, 0};
  else
    d = {d.x / length, d.y / length};
  if (markerFlags & kRoundEnds) {
    device.Begin(6);
    device.Vertex(p.x, p.y, 0);
    // Cosine and sine of 18 degrees. Each step turns the radius vector by that angle, so 20 steps
    // make a full circle and the 21st point closes the rim.
    const float c = 0.9510565400123596f, s = 0.30901700258255005f;
    float vx = arrowHalfWidth * a * d.x, vy = arrowHalfWidth * a * d.y;
    for (int i = 0; i < 21; ++i) {
      device.Vertex(p.x + vx, p.y + vy, 0);
      const float nx = vx * c - vy * s;
      vy = vx * s + vy * c;
      vx = nx;
    }
    device.End();
    return;
  }
  device.Begin(4);
  device.Vertex(p.x, p.y, 0);
  p = {p.x - arrowLength * a * d.x, p.y - arrowLength * a * d.y};
  const float w = arrowHalfWidth * a;
  // The base corners lie on either side of p, along the perpendicular (-d.y, d.x).
  device.Vertex(p.x - w * d.y, p.y + w * d.x, 0);
  device.Vertex(p.x + w * d.y, p.y - w * d.x, 0);
  device.End();
}

void cAtomLine2D::Draw(uint32_t flags)
{
  const size_t n = vertices.size();
  if (n == 0)
    return;
  // These start at the outer vertices and are moved to the arrowhead bases below, so the markers
  // must be handled before the line is run.
  cPoint2D start{vertices.front().x, vertices.front().y}, end{vertices.back().x, vertices.back().y};
  const float a = MarkerUnit();
  if ((markerFlags & (kArrowAtStart | kArrowAtEnd)) && n >= 2) {
    const cVertex2D &first = vertices[0], &second = vertices[1];
    const cVertex2D &last = vertices[n - 1], &previous = vertices[n - 2];
    if (!(flags & kDraw2DFirstPass) && !HighlightPass) {
      glColor4ubv(&lineColor.r);
      cGL2DDC device;
      if (markerFlags & kArrowAtEnd)
        DrawLineMarker(device, a, Minus(last, previous), end);
      if (markerFlags & kArrowAtStart)
        DrawLineMarker(device, a, Minus(first, second), start);
    } else if ((flags & kDraw2DFirstPass) && !(markerFlags & kRoundEnds)) {
      // No markers in this pass, but the line stops at the arrowheads' bases as it does in the others.
      const auto shorten = [&](const cVertex2D &tip, const cVertex2D &from, cPoint2D &p) {
        const cPoint2D d = Minus(tip, from);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        if (length < kTiny)
          return false;
        p = {tip.x - d.x * arrowLength * a / length, tip.y - d.y * arrowLength * a / length};
        return true;
      };
      if ((markerFlags & kArrowAtEnd) && !shorten(last, previous, end))
        return;
      if ((markerFlags & kArrowAtStart) && !shorten(first, second, start))
        return;
    }
  }
  if (lineStyle != 0 && (flags & kDraw2DFirstPass))
    return; // dashed lines wait for the second pass
  if (!HighlightPass) {
    glColor4ubv(&lineColor.r);
    // A solid line in the second pass leaves the current line style untouched.
    if (!(lineStyle == 0 && (flags & kDraw2DSecondPass)))
      SetLineStyle2D(lineStyle, lineWidth);
  }
  cCircuitPolyline2D sink(vertices.data(), int(n));
  sink.RunOpen2D(&start, &end);
  // With flags 0 a dashed style stays set after the call, so a caller drawing on has to set its
  // own.
  if (flags != 0 && lineStyle != 0)
    ResetLineStyle();
}

void cAtomLine2D::DrawToDC(cDC *device, uint32_t flags)
{
  if (!device || (flags & kDraw2DSecondPass))
    return;
  const int n = int(vertices.size());
  const int32_t colour = int32_t(lineColor.ColorRef());
  device->SetLineColor(colour);
  device->SetLineStyle(lineStyle);
  device->SetLineWidth(lineWidth);
  const float a = MarkerUnit();
  const bool marked = (markerFlags & (kArrowAtStart | kArrowAtEnd)) && n >= 2;
  if (marked) {
    device->SetFillColor(colour);
    device->SetFillStyle(0);
    if (markerFlags & kArrowAtEnd) {
      // A throwaway copy: the base that DrawLineMarker writes into it is not used, because the
      // loop below shortens the line with Towards.
      cPoint2D p{vertices[size_t(n - 1)].x, vertices[size_t(n - 1)].y};
      DrawLineMarker(*device, a, Minus(vertices[size_t(n - 1)], vertices[size_t(n - 2)]), p);
    }
    if (markerFlags & kArrowAtStart) {
      cPoint2D p{vertices[0].x, vertices[0].y};
      DrawLineMarker(*device, a, Minus(vertices[0], vertices[1]), p);
    }
  }
  // The line stops two marker units short of a marked end: width 5 at scale 1 gives 1.5, so 3
  // units are cut off.
  const float s = 2 * a;
  device->Begin(3);
  for (int i = 0; i < n; ++i) {
    const cVertex2D &v = vertices[size_t(i)];
    if (i == 0 && marked && (markerFlags & kArrowAtStart)) {
      const cPoint2D p = Towards(v, vertices[1], s);
      device->Vertex(p.x, p.y, v.flags);
      continue;
    }
    // Needs a neighbour on both sides, so the first and last vertices are never curved. A curve
    // goes out as three vertices, the flagged one and its two control points; when no controls can
    // be computed the vertex is sent as it is.
    if (0 < i && i < n - 1 && (v.flags & kVertexCurved)) {
      cPoint2D c1, c2;
      if (CurvedControls2D(vertices[size_t(i - 1)], v, vertices[size_t(i + 1)], c1, c2)) {
        device->Vertex(v.x, v.y, kVertexBezier);
        device->Vertex(c1.x, c1.y, 0);
        device->Vertex(c2.x, c2.y, 0);
        continue;
      }
    }
    if (i == n - 1 && marked && (markerFlags & kArrowAtEnd)) {
      const cPoint2D p = Towards(v, vertices[size_t(n - 2)], s);
      device->Vertex(p.x, p.y, v.flags);
      continue;
    }
    device->Vertex(v.x, v.y, v.flags);
  }
  device->End();
}

void cAtomLine2D::EnumPoints() { EnumVertexPoints2D(vertices); }

void cAtomLine2D::Transform2D(const cMatrix2D &matrix)
{
  RotateWith3D(matrix);
  TransformVertices2D(vertices, matrix);
  // A mirror toggles the pen-up bit of curved vertices and leaves straight ones alone, so
  // mirroring twice restores the flags.
  if (Matrix2DIsMirrored(matrix))
    for (cVertex2D &v : vertices)
      if (v.flags & kVertexCurved)
        v.flags ^= kVertexPenUp;
}

void cAtomLine2D::ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box)
{
  const size_t n = vertices.size();
  for (size_t i = 0; i < n; ++i) {
    const cVertex2D &v = vertices[i];
    ExtentAdd2D(box, outer, v.x, v.y);
    cPoint2D c1, c2;
    // The control points are added as well, because a curve can bulge beyond its vertices.
    if ((v.flags & kVertexCurved) && i > 0 && i + 1 < n && CurvedControls2D(vertices[i - 1], v, vertices[i + 1], c1, c2)) {
      ExtentAdd2D(box, outer, c1.x, c1.y);
      ExtentAdd2D(box, outer, c2.x, c2.y);
    }
  }
}

bool cAtomLine2D::Save(cVirtualArc &arc)
{
  return SaveStyle(arc) && arc.WriteValue<int32_t>(markerFlags) && SaveVertices2D(vertices, arc);
}

bool cAtomLine2D::Load(cVirtualArc &arc)
{
  int32_t count = 0;
  // Same order as Save; the vertex count is read here and passed on to LoadVertices2D.
  if (!LoadStyle(arc) || !arc.ReadValue(markerFlags) || !arc.ReadValue(count))
    return false;
  return LoadVertices2D(vertices, count, arc);
}

bool cAtomLine2D::MovePoints(const cConstruct *points, const cVector3D &offset)
{
  return MoveVertices2D(vertices, points, offset);
}

cAtom *cAtomLine2D::Clone() const
{
  // NewLine2D refuses fewer than two vertices, so such a line has no clone. The current style that
  // the constructor took is then replaced by the source's.
  cAtomLine2D *copy = NewLine2D(int32_t(vertices.size()), vertices.data());
  if (!copy)
    return nullptr;
  copy->CopyLineStyle(*this);
  copy->markerFlags = markerFlags;
  return copy;
}

int32_t cAtomLine2D::Edit(void *parentWindow, void *)
{
  cElement2DServices *services = Element2DServices();
  return services && services->EditLine2D(parentWindow, *this) ? 1 : 0;
}

int32_t cAtomLine2D::GetVertex(int32_t index, cVertex3D *out) { return GetVertex2D(vertices, index, out); }

void cAtomLine2D::SetVertexId(int32_t index, int32_t id) { SetVertexId2D(vertices, index, id); }

namespace {
int LineLuaCall(cAtom &self, cScriptCall &call, int)
{
  auto *line = dynamic_cast<cAtomLine2D *>(&self);
  if (!line)
    return call.Fail("class internal error");
  call.PushInteger(line->markerFlags);
  return 1;
}
} // namespace

int cAtomLine2D::LuaMethod(lua_State *state, const char *name)
{
  if (!name || std::strcmp(name, "getLineMarker") != 0)
    return cAtom::LuaMethod(state, name);
  cScriptHost *host = ScriptHost();
  // Hands the script a callable; the flags are read when LineLuaCall runs, not now. Without a
  // script host nothing is pushed.
  return host ? host->PushMethod(state, LineLuaCall, 1) : 0;
}

bool cAtomLine2D::AddSegment(const cVertex2D segment[2])
{
  // Gives the first vertex within 1e-5 on both axes, or -1.
  const auto find = [&](const cVertex2D &end) {
    for (size_t i = 0; i < vertices.size(); ++i)
      if (Near(vertices[i], end, 1e-5f))
        return int64_t(i);
    return int64_t(-1);
  };
  const int64_t b = find(segment[0]);
  const int64_t c = b >= 0 ? find(segment[1]) : -1;
  if (b >= 0 && c >= 0) {
    const int64_t lo = std::min(b, c), hi = std::max(b, c);
    // Neighbours in the list: clearing the later vertex's pen-up bit joins them. With A B and C D
    // as two pieces, adding B-C clears the bit on C and leaves one piece, A B C D.
    if (hi - lo == 1) {
      vertices[size_t(hi)].flags &= uint16_t(~kVertexPenUp);
      return true;
    }
    // First and last vertex: a copy of the first is appended, so adding D-A to A B C D gives A B C
    // D A.
    if (hi - lo == int64_t(vertices.size()) - 1) {
      const cVertex2D first = vertices[0];
      vertices.push_back(first);
      return true;
    }
  }
  // Otherwise the segment becomes a piece of its own at the end of the list, even when one of its
  // ends touches the line.
  cVertex2D first = segment[0], second = segment[1];
  first.flags |= kVertexPenUp;
  second.flags &= uint16_t(~kVertexPenUp);
  vertices.push_back(first);
  vertices.push_back(second);
  return true;
}

bool cAtomLine2D::RemoveSegment(const cVertex2D segment[2])
{
  if (vertices.size() <= 2)
    return false;
  // The segment matches in either direction, within 5e-4, and each matching stretch is cut, not
  // just the first. No vertex is removed yet; the bit on the later vertex breaks the link.
  for (size_t i = 0; i + 1 < vertices.size(); ++i) {
    const cVertex2D &p = vertices[i], &q = vertices[i + 1];
    if ((Near(p, segment[0], 5e-4f) && Near(q, segment[1], 5e-4f)) ||
        (Near(p, segment[1], 5e-4f) && Near(q, segment[0], 5e-4f)))
      vertices[i + 1].flags |= kVertexPenUp;
  }
  while (vertices.size() > 2) {
    bool removed = false;
    // Two starts in a row mean that vertex k stands alone and draws nothing. Cutting A-B from A B
    // C flags B, so A is erased and B C remains. The scan restarts after each erase because the
    // indices have shifted.
    for (size_t k = 0; k + 1 < vertices.size(); ++k)
      if (StartsPiece(vertices, k) && StartsPiece(vertices, k + 1)) {
        vertices.erase(vertices.begin() + ptrdiff_t(k));
        removed = true;
        break;
      }
    if (removed)
      continue;
    // The loop above cannot see a lone vertex at the end, as it has no successor: cutting B-C from
    // A B C flags C, which is dropped here. At least two vertices are kept.
    while (vertices.size() > 2 && StartsPiece(vertices, vertices.size() - 1))
      vertices.pop_back();
    break;
  }
  return true;
}
