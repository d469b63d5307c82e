// The walls element WALLS3D: data, builders, segment operations, copies and the stored record.
// The faces and the plan drawing are in cAtomWalls3DDraw.cpp.
#include "cAtomWalls3D.h"

#include "AtomStream.h"
#include "ExtentPass.h"
#include "PickContext.h"
#include "TraceOutput.h"
#include "WallsDrawCache.h"
#include "cAtomLine3D.h"
#include "cAtomList.h"
#include "cConstruct.h"
#include "cPolyg2D.h"
#include "cRegistry.h"
#include "cVirtualArc.h"

#include <cmath>
#include <numbers>

// Builds the walls element from construction points, answers questions about its segments, splits
// it into single walls, and copies, saves and loads it. The outline is kept in the element's own
// plane and the placement matrix carries it into the world, so moving the element leaves the
// vertices alone. The inner wall line is never stored: InnerLine derives it from outline and
// thickness whenever extents, pick points or pieces need it. Openings name their segment by index,
// so any change to the vertex order must renumber them too. Save and Load must keep the same field
// order.
uint32_t WallsHatch = kDefaultWallsHatch;

namespace {

// Not owned: nothing here deletes it, and while it is null Edit answers 0.
cWallsEditor *installedEditor = nullptr;

bool Finite(float v)
{
  return std::isfinite(v);
}

// What one opening record needs at least: marker, version byte, six values.
constexpr uint64_t kMinOpeningBytes = 4 + 1 + 6 * 4;
// A last construction point this near the first closes the outline instead of adding a wall.
constexpr float kClosingTolerance = 0.01f;

} // namespace

// The earlier editor is handed back rather than destroyed, so a caller can put it back later.
cWallsEditor *SetWallsEditor(cWallsEditor *editor)
{
  cWallsEditor *old = installedEditor;
  installedEditor = editor;
  return old;
}

cWallsEditor *WallsEditor()
{
  return installedEditor;
}

void RefreshWallsHatch()
{
  // The read goes into a local that starts from the current value; the shared hatch changes only
  // when the read succeeds.
  uint32_t value = WallsHatch;
  if (RegReadBinary("walls_hash", &value, 4))
    WallsHatch = value;
}

// The unique_ptr makes an opening movable but not copyable, so duplicating one has to go through
// here. A dressing whose Clone answers null, such as walls with fewer than two vertices, leaves
// the copy undressed.
WallOpening WallOpening::Copy() const
{
  WallOpening copy;
  copy.segment = segment;
  copy.flags = flags;
  copy.position = position;
  copy.sill = sill;
  copy.width = width;
  copy.height = height;
  if (dressing)
    copy.dressing.reset(dressing->Clone());
  return copy;
}

cAtomWalls3D::cAtomWalls3D()
{
  second.SetRGBA(1, 1, 1, 1);
  // The hatch is shared, so constructing one element refreshes it for all of them.
  RefreshWallsHatch();
}

// Defined here because the header only forward-declares cWallsDrawCache, and unique_ptr needs the
// complete type to delete it.
cAtomWalls3D::~cAtomWalls3D() = default;

void cAtomWalls3D::ReleaseGL()
{
  // Draw makes a new cache when it finds none. Dressings are elements of their own and are told
  // separately.
  drawCache.reset();
  for (WallOpening &o : openings)
    if (o.dressing)
      o.dressing->ReleaseGL();
}

// ---- builders -------------------------------------------------------------------------------------

cAtomWalls3D *cAtomWalls3D::CreateFromPoints(int32_t count, const cVertex3D *points)
{
  if (count < 2 || !points)
    return nullptr;
  for (int k = 1; k < count; ++k) {
    // Height is compared with the first point, not the previous one, so a slow climb is refused as
    // well: 0, 0.08, 0.16 fails at the third point.
    if (std::fabs(points[k].y - points[0].y) > 0.1f)
      return nullptr;
    const cVector3D a{points[k].x, points[k].y, points[k].z}, b{points[k - 1].x, points[k - 1].y, points[k - 1].z};
    if ((a - b).Length() < kDegenerateLength)
      return nullptr;
  }
  // Needed after the checks above because comparisons with NaN are false, so a NaN coordinate gets
  // past both of them.
  for (int k = 0; k < count; ++k)
    if (!Finite(points[k].x) || !Finite(points[k].y) || !Finite(points[k].z))
      return nullptr;
  // A room typed round to its start (the last point on the first) is a closed outline: the
  // repeated point would leave a wall of no length at the corner.
  bool closed = false;
  // Four is the least that leaves three vertices once the repeated point is dropped, and IsClosed
  // needs more than two. Three points A, B, A therefore stay an open line of two segments.
  if (count >= 4) {
    const cVector3D first{points[0].x, points[0].y, points[0].z};
    const cVector3D last{points[count - 1].x, points[count - 1].y, points[count - 1].z};
    closed = (last - first).Length() < kClosingTolerance;
  }
  const int kept = closed ? count - 1 : count;
  auto *walls = new cAtomWalls3D;
  walls->outline.reserve(size_t(kept));
  // The world z becomes the outline's y; the height is left out here and goes into the placement
  // below.
  for (int k = 0; k < kept; ++k)
    walls->outline.push_back(cVertex2D{points[k].x, points[k].z, 0, 0});
  if (closed)
    walls->flags |= 1;
  walls->placement.m[13] += points[0].y;
  if (count == 2)
    walls->UpdateRotation();
  cColor3D white;
  white.SetRGBA(1, 1, 1, 1);
  walls->SetColor(&white, 0);
  return walls;
}

void cAtomWalls3D::UpdateRotation()
{
  // Both ends go through the placement first, so roty is a world angle. With an identity placement
  // a segment running towards +z gives minus pi/2.
  if (outline.size() < 2)
    return;
  cVector3D s{outline[0].x, 0, outline[0].y}, e{outline[1].x, 0, outline[1].y};
  Matrix3DTransformPoint(placement, s);
  Matrix3DTransformPoint(placement, e);
  roty = std::atan2(double(s.z) - e.z, double(e.x) - s.x);
}

// ---- segments -------------------------------------------------------------------------------------

bool cAtomWalls3D::SegmentHasWall(int i) const
{
  const int n = Count();
  // With fewer than three vertices only segment 0 exists, and its gap flag is not looked at.
  if (n < 3)
    return i == 0;
  if (i >= 0 && i < n - 1)
    return !(outline[size_t(i)].flags & kWallGap);
  // Every index outside 0 to n - 2 is taken as the closing segment. The drawing code relies on
  // this when it asks for -1, the segment before segment 0.
  return (flags & kClosed) && !(outline[size_t(n - 1)].flags & kWallGap);
}

float cAtomWalls3D::GetSegmentLength(int i) const
{
  const int n = Count();
  if (n < 2 || i < 0)
    return 0;
  // An index of n - 1 or more measures from the last vertex back to vertex 0, whether or not the
  // outline is closed. The length is in the element's plane, without the placement.
  const cVertex2D &a = i < n - 1 ? outline[size_t(i)] : outline[size_t(n - 1)];
  const cVertex2D &b = i < n - 1 ? outline[size_t(i + 1)] : outline[0];
  return std::hypot(b.x - a.x, b.y - a.y);
}

float cAtomWalls3D::GetSegmentAngle(int i) const
{
  const int n = Count();
  if (n < 2 || i < 0)
    return 0;
  const cVertex2D &a = i < n - 1 ? outline[size_t(i)] : outline[size_t(n - 1)];
  const cVertex2D &b = i < n - 1 ? outline[size_t(i + 1)] : outline[0];
  return -SegmentAngle2D(cPoint2D{a.x, a.y}, cPoint2D{b.x, b.y});
}

void cAtomWalls3D::SetSegmentAngle(int i, float angle)
{
  const int n = Count();
  // The closing segment is refused because its end is vertex 0, where segment 0 starts.
  if (i < 0 || i >= n - 1)
    return;
  const float length = GetSegmentLength(i);
  cVertex2D &next = outline[size_t(i + 1)];
  // The sine is subtracted because the angle is the negated direction, as GetSegmentAngle returns
  // it. From (0, 0) with length 100 and angle pi/2 the next vertex lands on (0, -100). Later
  // vertices stay put, so the following segment changes both length and direction.
  next.x = outline[size_t(i)].x + length * std::cos(angle);
  next.y = outline[size_t(i)].y - length * std::sin(angle);
  // The next segment's own gap flag belongs to it, not to this turn.
  next.flags &= kWallGap;
  next.id = 0;
}

bool cAtomWalls3D::GetSegmentPlacement(int i, cBoundBox3D &box, float &angleOut) const
{
  const int n = Count();
  if (n < 2 || i < 0)
    return false;
  const cVertex2D &a = i < n - 1 ? outline[size_t(i)] : outline[size_t(n - 1)];
  const cVertex2D &b = i < n - 1 ? outline[size_t(i + 1)] : outline[0];
  // The start is taken at the base and the end at full height, so these two points already span
  // the box vertically.
  cVector3D s{a.x, 0, a.y}, e{b.x, height, b.y};
  Matrix3DTransformPoint(placement, s);
  Matrix3DTransformPoint(placement, e);
  const double dx = double(e.x) - s.x, dz = double(e.z) - s.z;
  const double angle = dx == 0 ? (dz > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2) : std::atan2(dz, dx);
  angleOut = float(-angle);
  const double c = std::cos(angle), sn = std::sin(angle);
  // Turns a world point about the origin into the frame where the segment runs along +x; `lower`
  // then shifts it towards -z.
  auto turned = [&](const cVector3D &p, double lower) {
    return cVector3D{float(p.x * c + p.z * sn), p.y, float(p.z * c - p.x * sn - lower)};
  };
  box.Reset();
  box.Add(turned(s, 0));
  box.Add(turned(e, 0));
  // The wall's body lies on the -z side of its line. With an identity placement, a segment from
  // (0, 0) to (100, 0), height 250 and thickness 25 gives x 0 to 100, y 0 to 250, z -25 to 0.
  box.Add(turned(e, thickness));
  return true;
}

bool cAtomWalls3D::InnerLine(std::vector<cVertex2D> &inner, bool closed, bool extensions) const
{
  if (outline.size() < 2)
    return false;
  cPolyg2DView view(outline);
  cPolyg2D out;
  if (!view.FillParallel(out, -double(thickness), -double(thickness), closed))
    return false;
  inner = std::move(out.vertices);
  // Callers pair inner[i] with outline[i], so a parallel with another number of vertices is
  // useless to them. By now `inner` has been overwritten, so its content must be ignored on false.
  if (inner.size() != outline.size())
    return false;
  if (extensions && inner.size() == 2) {
    double dx = double(inner[1].x) - inner[0].x, dz = double(inner[1].y) - inner[0].y;
    const double length = std::hypot(dx, dz);
    if (length > kDegenerateLength) {
      dx /= length;
      dz /= length;
      // Both extensions are signed distances along the segment's direction: a positive start value
      // shortens the inner line, a positive end value lengthens it.
      inner[0].x = float(inner[0].x + startExtension * dx);
      inner[0].y = float(inner[0].y + startExtension * dz);
      inner[1].x = float(inner[1].x + endExtension * dx);
      inner[1].y = float(inner[1].y + endExtension * dz);
    }
  }
  return true;
}

std::vector<WallOpening *> cAtomWalls3D::SegmentOpenings(int i)
{
  // The pointers lead into the openings vector and go stale as soon as an opening is added or
  // removed.
  std::vector<WallOpening *> list;
  for (WallOpening &o : openings)
    if (o.segment == i)
      list.push_back(&o);
  return list;
}

bool cAtomWalls3D::PrependOpening(WallOpening &&opening)
{
  if (openings.size() >= kMaxOpenings)
    return false;
  // Openings already in the list move up one index. When the cap refuses the call above, the
  // argument has not been moved from.
  openings.insert(openings.begin(), std::move(opening));
  return true;
}

cAtomWalls3D *cAtomWalls3D::Explode() const
{
  const int n = Count();
  if (n < 3)
    return nullptr;
  const bool closed = (flags & kClosed) != 0;
  std::vector<cVertex2D> inner;
  // The mitred corners of the whole outline are needed here, since a lone two-vertex piece has no
  // neighbours to work them out from.
  if (!InnerLine(inner, closed, false))
    return nullptr;
  cAtomWalls3D *previous = nullptr;
  const int segments = closed ? n : n - 1;
  for (int i = 0; i < segments; ++i) {
    const int j = (i + 1) % n;
    auto *piece = new cAtomWalls3D;
    piece->CopyHeader(*this);
    piece->material.Assign(material);
    piece->second.Assign(second);
    piece->outline = {cVertex2D{outline[size_t(i)].x, outline[size_t(i)].y, 0, 0},
                      cVertex2D{outline[size_t(j)].x, outline[size_t(j)].y, 0, 0}};
    // The closed flag is dropped because a piece is a single open segment.
    piece->flags = flags & kOneMaterial;
    piece->height = height;
    piece->thickness = thickness;
    piece->placement = placement;
    // Must follow the outline and placement assignments, which it reads.
    piece->UpdateRotation();
    double dx = double(outline[size_t(j)].x) - outline[size_t(i)].x;
    double dz = double(outline[size_t(j)].y) - outline[size_t(i)].y;
    const double length = std::hypot(dx, dz);
    if (length > kDegenerateLength) {
      dx /= length;
      dz /= length;
      // Projects the offset from outer to inner corner onto the segment, so that InnerLine can
      // rebuild the mitre on the piece alone. A square room with sides of 100 and thickness 25,
      // its inside on the inner line's side, gives a start of 25 and an end of -25: the inner line
      // runs from 25 to 75.
      piece->startExtension = float((double(inner[size_t(i)].x) - outline[size_t(i)].x) * dx +
                                    (double(inner[size_t(i)].y) - outline[size_t(i)].y) * dz);
      piece->endExtension = float((double(inner[size_t(j)].x) - outline[size_t(j)].x) * dx +
                                  (double(inner[size_t(j)].y) - outline[size_t(j)].y) * dz);
    }
    for (const WallOpening &o : openings)
      if (o.segment == i) {
        WallOpening copy = o.Copy();
        // The piece has just one segment, so its openings are renumbered to 0.
        copy.segment = 0;
        piece->openings.insert(piece->openings.begin(), std::move(copy));
      }
    // The chain runs backwards: for three segments the caller gets piece 2, then 1, then 0. This
    // element is left unchanged.
    piece->next = previous;
    previous = piece;
  }
  return previous;
}

// ---- protocol -------------------------------------------------------------------------------------

void cAtomWalls3D::Dump()
{
  TracePrintf("**WALLS**\n");
  TracePrintf("[virtual ATOM3D]\n");
  DumpBase();
  TracePrintf("walls height = %f\n", double(height));
}

void cAtomWalls3D::Transform3D(const cMatrix3D &matrix)
{
  cAtom::Transform3D(matrix); // roty
  // Only the placement takes the movement; outline, height and openings stay in the element's own
  // frame.
  Matrix3DMultiply(placement, matrix);
}

void cAtomWalls3D::RegisterColors()
{
  cAtom3D::RegisterColors();
  for (WallOpening &o : openings)
    if (o.dressing)
      o.dressing->RegisterColors();
}

void cAtomWalls3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cExtentPass pass(&placement, outer, box);
  std::vector<cVertex2D> inner;
  // When no inner line can be made, the outline alone gives the extent. Openings and dressings add
  // nothing to it.
  const bool hasInner = InnerLine(inner, false, false);
  auto add = [&](const std::vector<cVertex2D> &line) {
    for (const cVertex2D &v : line) {
      AddExtentPoint(v.x, 0, v.y);
      AddExtentPoint(v.x, height, v.y);
    }
  };
  add(outline);
  if (hasInner)
    add(inner);
}

void cAtomWalls3D::EnumPoints()
{
  std::vector<cVertex2D> inner;
  if (!InnerLine(inner, IsClosed(), true))
    return;
  // Points are emitted in the element's frame under this matrix; the matching pop at the end must
  // be reached, so do not return in between.
  PushPointMatrix(placement);
  for (const std::vector<cVertex2D> *line : {&outline, &inner})
    for (const cVertex2D &v : *line) {
      EmitPickPoint(v.x, 0, v.y, 0);
      EmitPickPoint(v.x, height, v.y, 0);
    }
  const int n = Count();
  for (int j = 0; j < SegmentCount(); ++j) {
    if (!SegmentHasWall(j))
      continue;
    const cVertex2D &S = outline[size_t(j)], &E = outline[size_t((j + 1) % n)];
    const float L = std::hypot(E.x - S.x, E.y - S.y);
    // Guards the division by L below.
    if (L <= kDegenerateLength)
      continue;
    const float dx = (E.x - S.x) / L, dz = (E.y - S.y) / L;
    // The step through the wall to its inner side: for a segment along +x with thickness 25 it is
    // (0, -25).
    const float tx = thickness * dz, tz = -thickness * dx;
    for (const WallOpening &o : openings) {
      if (o.segment != j)
        continue;
      const float top = o.sill + o.height;
      const float along[4] = {o.position, o.position + o.width, o.position + o.width, o.position};
      const float up[4] = {o.sill, o.sill, top, top};
      // The first round emits the opening's four corners on the outer face, the second the same
      // corners moved through the wall.
      for (int shift = 0; shift < 2; ++shift)
        for (int k = 0; k < 4; ++k)
          EmitPickPoint(S.x + along[k] * dx + (shift ? tx : 0), up[k], S.y + along[k] * dz + (shift ? tz : 0), 0);
    }
  }
  PopPointMatrix();
}

bool cAtomWalls3D::Save(cVirtualArc &arc)
{
  // Load reads these fields in this order. A new field needs a higher record version and a
  // matching branch there.
  if (!SaveHeader(arc) || !material.Save(arc) || !arc.WriteValue(kRecordVersion) || !Matrix3DSave(placement, arc) ||
      !arc.WriteValue(startExtension) || !arc.WriteValue(endExtension) || !second.Save(arc) ||
      !arc.WriteValue(thickness) || !arc.WriteValue(height) || !arc.WriteValue(flags) ||
      !arc.WriteValue(int32_t(outline.size())))
    return false;
  // The vertices go out as one raw block, so the memory layout of cVertex2D is part of the record
  // format.
  if (!outline.empty() && !arc.Write(outline.data(), uint32_t(outline.size() * sizeof(cVertex2D))))
    return false;
  for (const WallOpening &o : openings) {
    // The marker 1 announces another opening and the 2 is the opening's own version, which
    // includes the dressing flag.
    if (!arc.WriteValue(int32_t(1)) || !arc.WriteValue(uint8_t(2)) || !arc.WriteValue(o.segment) ||
        !arc.WriteValue(o.flags) || !arc.WriteValue(o.position) || !arc.WriteValue(o.sill) ||
        !arc.WriteValue(o.width) || !arc.WriteValue(o.height) || !arc.WriteValue(int32_t(o.dressing ? 1 : 0)))
      return false;
    if (o.dressing && !o.dressing->Save(arc))
      return false;
  }
  return arc.WriteValue(int32_t(0));
}

bool cAtomWalls3D::Load(cVirtualArc &arc)
{
  // Raised before anything is read, so that a load that fails halfway also makes the stored
  // drawing stale.
  DrawingChanged();
  int32_t version = 0;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(version) || version < 500 || version > 502)
    return false;
  // Version 500 has neither placement nor extensions, 501 adds the placement and 502 the
  // extensions. Fields an older record lacks keep the values the element already had.
  if (version >= 501 && !Matrix3DLoad(placement, arc))
    return false;
  if (version == 502) {
    if (!arc.ReadValue(startExtension) || !arc.ReadValue(endExtension) || !Finite(startExtension) ||
        !Finite(endExtension))
      return false;
  }
  int32_t count = 0;
  if (!second.Load(arc) || !arc.ReadValue(thickness) || !arc.ReadValue(height) || !arc.ReadValue(flags) ||
      !arc.ReadValue(count) || !Finite(thickness) || !Finite(height))
    return false;
  if (count > 0) {
    // A count the record cannot hold is refused before anything is allocated.
    if (!arc.HasBytes(uint64_t(count) * sizeof(cVertex2D)))
      return false;
    // Read into a local first: a short read or a bad coordinate leaves the existing outline in
    // place.
    std::vector<cVertex2D> vertices(static_cast<size_t>(count));
    if (!arc.Read(vertices.data(), uint32_t(vertices.size() * sizeof(cVertex2D))))
      return false;
    for (cVertex2D &v : vertices) {
      if (!Finite(v.x) || !Finite(v.y))
        return false;
      v.id = 0;
    }
    outline = std::move(vertices);
  }
  openings.clear();
  size_t dropped = 0;
  for (;;) {
    int32_t marker = 0;
    if (!arc.ReadValue(marker))
      return false;
    if (marker == 0)
      break;
    // The marker's 4 bytes are already consumed, so 25 of the 29 must still be there.
    if (!arc.HasBytes(kMinOpeningBytes - 4))
      return false;
    uint8_t openingVersion = 0;
    WallOpening o;
    if (!arc.ReadValue(openingVersion) || openingVersion < 1 || openingVersion > 2 || !arc.ReadValue(o.segment) ||
        !arc.ReadValue(o.flags) || !arc.ReadValue(o.position) || !arc.ReadValue(o.sill) ||
        !arc.ReadValue(o.width) || !arc.ReadValue(o.height))
      return false;
    if (!Finite(o.position) || !Finite(o.sill) || !Finite(o.width) || !Finite(o.height))
      return false;
    // A version 1 opening ends after its height and has no dressing.
    if (openingVersion == 2) {
      int32_t hasElement = 0;
      if (!arc.ReadValue(hasElement))
        return false;
      if (hasElement) {
        // A dressing may be walls with dressings of their own: the nesting is bounded as for
        // groups, so a damaged or hostile file cannot exhaust the stack.
        cLoadNestingScope nesting;
        if (nesting.TooDeep())
          return false;
        o.dressing.reset(ReadAtom(arc));
        if (!o.dressing)
          return false;
      }
    }
    // Every record is read so that the stream stays in step; openings past the cap are dropped.
    if (openings.size() < kMaxOpenings)
      openings.insert(openings.begin(), std::move(o));
    else
      ++dropped;
  }
  if (dropped)
    TracePrintf("WALLS3D: %zu openings beyond the first %zu dropped\n", dropped, kMaxOpenings);
  return true;
}

cAtom *cAtomWalls3D::Clone() const
{
  const int n = Count();
  if (n < 2)
    return nullptr;
  // The copy starts without a stored drawing and records its own when it is first drawn.
  auto *copy = new cAtomWalls3D;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->second.Assign(second);
  copy->placement = placement;
  copy->flags = flags;
  copy->height = height;
  copy->thickness = thickness;
  copy->startExtension = startExtension;
  copy->endExtension = endExtension;
  copy->outline = outline;
  copy->highlightedSegment = highlightedSegment;
  copy->highlightedOpening = highlightedOpening;
  // Openings with a segment index at or past the vertex count are left out: with four vertices,
  // index 3, the closing segment, is still copied and 4 is not.
  for (const WallOpening &o : openings)
    if (o.segment < n)
      copy->openings.insert(copy->openings.begin(), o.Copy());
  return copy;
}

int32_t cAtomWalls3D::Edit(void *parentWindow, void *pointer)
{
  cWallsEditor *editor = WallsEditor();
  if (!editor)
    return 0;
  const int32_t result = editor->EditWalls(*this, parentWindow, EditPoints(pointer));
  DrawingChanged(); // the dialog may have edited a dressing in place
  return result;
}
