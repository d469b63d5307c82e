// The grid element GRID3D: builders, drawing, points and record.
#include "cAtomGrid3D.h"

#include "ContourExpansion.h"
#include "Elements3DServices.h"
#include "ExtentPass.h"
#include "PickContext.h"
#include "PolygonGeometry.h"
#include "SurfaceElementServices.h"
#include "cAtomLine3D.h"
#include "cAtomMat3D.h"
#include "cAtomPolyg3D.h"
#include "cCircuit.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Lower bound for three tests in this file: the gap per axis of two equal points, the length of a
// usable face normal, and the slope of a path segment against the closing plane of a sweep.
constexpr double kTiny = 1.0 / (1 << 23); // 2^-23
constexpr float kMoveTolerance = 5e-4f;

cSurfaceDialogs *installedDialogs = nullptr;

// Compares axis by axis, not by distance. From 2 upward neighbouring floats lie at least 2^-22
// apart, so there only identical coordinates pass; the tolerance helps small coordinates alone.
bool SamePoint(const cVertex3D &a, const cVertex3D &b)
{
  return std::fabs(a.x - b.x) <= kTiny && std::fabs(a.y - b.y) <= kTiny && std::fabs(a.z - b.z) <= kTiny;
}

cVertex3D Plain(const cVector3D &p)
{
  cVertex3D v;
  v.x = p.x;
  v.y = p.y;
  v.z = p.z;
  return v;
}

// Double-precision vector for the face arithmetic, so that differences and products of float
// coordinates are rounded to float only when they are sent.
struct cDVec {
  double x = 0, y = 0, z = 0;
};
cDVec D(const cVertex3D &v) { return {v.x, v.y, v.z}; }
cDVec Sub(const cDVec &a, const cDVec &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
cDVec Cross(const cDVec &a, const cDVec &b)
{
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double DotD(const cDVec &a, const cDVec &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const cDVec &a) { return std::sqrt(DotD(a, a)); }

// The face of a, b, c: unit((b - a) × (c - a)) and, when textured, planes along b - a and
// normal × (b - a) through `origin`, sent when the cross product is longer than 2^-23; otherwise
// nothing is sent and the previous normal stays.
void SendFace(const cColor3D &material, bool textured, const cVertex3D &a, const cVertex3D &b, const cVertex3D &c,
              const cVertex3D &origin)
{
  const cDVec ab = Sub(D(b), D(a));
  cDVec n = Cross(ab, Sub(D(c), D(a)));
  const double length = Length(n);
  // Written as a negated comparison so that a NaN length also leaves here, before the division.
  if (!(length > kTiny))
    return;
  n = {n.x / length, n.y / length, n.z / length};
  if (textured) {
    const double sLength = Length(ab);
    const cDVec s = sLength > 0 ? cDVec{ab.x / sLength, ab.y / sLength, ab.z / sLength} : ab;
    const cDVec t = Cross(n, s);
    const cDVec o = D(origin);
    // The fourth value makes the plane read 0 at `origin`: a point 2 units from it along s gives
    // 2. Since the grid passes the same origin for all its faces, coplanar neighbours with the
    // same direction continue one texture.
    const float S[4] = {float(s.x), float(s.y), float(s.z), float(-DotD(s, o))};
    const float T[4] = {float(t.x), float(t.y), float(t.z), float(-DotD(t, o))};
    ApplyMaterialTextured(material, S, T, false);
  }
  const float nv[3] = {float(n.x), float(n.y), float(n.z)};
  CurrentTrap->Normal(nv);
}

void Send(const cVertex3D &v)
{
  const float p[3] = {v.x, v.y, v.z};
  CurrentTrap->Vertex3fv(p);
}

} // namespace

// Hands back the former pointer so that a caller can reinstall it. Only the pointer is stored
// here; nothing in this file deletes it.
cSurfaceDialogs *SetSurfaceDialogs(cSurfaceDialogs *dialogs) { return std::exchange(installedDialogs, dialogs); }
cSurfaceDialogs *SurfaceDialogs() { return installedDialogs; }

// ---- builders -------------------------------------------------------------------------------------------

bool SplitTwoContours(int32_t count, const cVertex3D *points, std::vector<cVertex3D> &out, int32_t &firstCount)
{
  if (count < 4 || !points)
    return false;
  // Without a flagged point the split stays at `count`, the second part is empty and the size test
  // below refuses it. A flag on point 0 empties the first part with the same result.
  int32_t split = count;
  for (int32_t i = 0; i < count; ++i)
    if (points[i].flags & kVertexContourStart) {
      split = i;
      break;
    }
  std::vector<cVertex3D> parts[2] = {std::vector<cVertex3D>(points, points + split),
                                     std::vector<cVertex3D>(points + split, points + count)};
  std::vector<cVertex3D> lines[2];
  for (int k = 0; k < 2; ++k) {
    if (parts[k].size() < 2)
      return false;
    // The flag goes from every point of the part, not just its first, so a further contour start
    // inside the second part does not break it: all the remaining points form one line.
    for (cVertex3D &v : parts[k])
      v.flags = uint16_t(v.flags & ~kVertexContourStart);
    std::vector<std::vector<cVertex3D>> expanded;
    ExpandContours3D(parts[k], expanded);
    if (expanded.size() != 1 || expanded[0].size() < 2)
      return false;
    lines[k] = std::move(expanded[0]);
  }
  out.clear();
  for (const auto &line : lines)
    for (const cVertex3D &v : line) {
      cVertex3D p = v;
      p.flags = 0;
      p.id = 0;
      out.push_back(p);
    }
  firstCount = int32_t(lines[0].size());
  // The only flag left in the output. Its index equals `firstCount`, so the boundary can be read
  // from either.
  out[size_t(firstCount)].flags = kVertexContourStart;
  return true;
}

cAtomGrid3D *cAtomGrid3D::CreateFromRows(int32_t count, const cVertex3D *points)
{
  if (count <= 0 || !points)
    return nullptr;
  // The row length comes from the first flag alone: 12 points with the first flag at index 4 give
  // 3 rows of 4, while a flag at index 5 is refused because 12 is no multiple of 5.
  int32_t c = -1;
  for (int32_t i = 0; i < count; ++i)
    if (points[i].flags & kVertexContourStart) {
      c = i;
      break;
    }
  // The test for less than 2 must come first: it catches both "no flag" (-1) and a flag at index
  // 0, which would otherwise divide by zero in the remainder.
  if (c < 2 || count % c != 0 || count / c < 2)
    return nullptr;
  auto *grid = new cAtomGrid3D;
  grid->columns = c;
  grid->rows = count / c;
  grid->points.assign(points, points + count);
  return grid;
}

cAtomGrid3D *cAtomGrid3D::CreateSweep(int32_t count, const cVertex3D *points, int32_t flags)
{
  std::vector<cVertex3D> both;
  int32_t c = 0;
  if (count < 4 || !SplitTwoContours(count, points, both, c))
    return nullptr;
  // P receives the profile and Q the path, both already expanded to straight points. The profile
  // is used where it was drawn, not moved to the start of the path.
  std::vector<cVector3D> P, Q;
  for (int32_t i = 0; i < int32_t(both.size()); ++i)
    (i < c ? P : Q).push_back(ToVector3D(both[size_t(i)]));
  // More than 3 points are required so that at least 3 distinct corners remain: a triangle given
  // as 4 points closes, a there-and-back path of 3 points stays open. The repeated point is
  // dropped because the flag makes the drawing wrap to the first row.
  if (Q.size() > 3 && SamePoint(Plain(Q.front()), Plain(Q.back()))) {
    Q.pop_back();
    flags |= kClosedPath;
  }
  if (P.size() > 3 && SamePoint(Plain(P.front()), Plain(P.back()))) {
    P.pop_back();
    flags |= kClosedProfile;
  }
  const size_t b = Q.size(), cols = P.size();
  const bool closed = (flags & kClosedPath) != 0;
  std::vector<cVector3D> grid;
  grid.reserve(b * cols);
  // Row 0: the profile carried along the first segment onto the plane bisecting the corner at Q0
  // (perpendicular to the first segment on an open path).
  cPlane3D plane;
  // On a closed path the corner before Q0 is the last path point; on an open one Q0 is passed
  // twice, which stands for "no previous segment".
  if (!CornerBisectorPlane(closed ? Q[b - 1] : Q[0], Q[0], Q[1], plane))
    return nullptr;
  for (const cVector3D &p : P) {
    cVector3D out;
    if (!LinePlaneIntersection(p, Q[0] - Q[1], plane, out))
      return nullptr;
    grid.push_back(out);
  }
  // Mitred joints at the inner path points.
  for (size_t k = 1; k + 1 < b; ++k)
    for (size_t i = 0; i < cols; ++i) {
      cVector3D out;
      // Each row is derived from the one before it, so the rows must be finished in order. A path
      // of two points skips this loop, and its last row is computed straight from row 0.
      if (!MitreIntersection(grid[(k - 1) * cols + i], Q[k - 1], Q[k], Q[k + 1], out))
        return nullptr;
      grid.push_back(out);
    }
  // The last row: onto the plane bisecting the corner back to Q0 (closed path) or perpendicular to
  // the last segment.
  if (!CornerBisectorPlane(Q[b - 2], Q[b - 1], closed ? Q[0] : Q[b - 1], plane))
    return nullptr;
  const double ux = double(Q[b - 1].x) - Q[b - 2].x, uy = double(Q[b - 1].y) - Q[b - 2].y,
               uz = double(Q[b - 1].z) - Q[b - 2].z;
  // Rate at which the plane equation changes along the last segment. For the plane z = 10 (c = 1,
  // d = -10), a segment (0, 0, 5) and a point at z = 0, t is 5 and s is -(0 - 10) / 5 = 2, which
  // puts the point at z = 10.
  const double t = plane.a * ux + plane.b * uy + plane.c * uz;
  // A segment parallel to the plane never meets it; the negated form refuses NaN as well.
  if (!(std::fabs(t) >= kTiny))
    return nullptr;
  for (size_t i = 0; i < cols; ++i) {
    const cVector3D &p = grid[(b - 2) * cols + i];
    const double s = -(plane.a * double(p.x) + plane.b * double(p.y) + plane.c * double(p.z) + plane.d) / t;
    grid.push_back({float(p.x + ux * s), float(p.y + uy * s), float(p.z + uz * s)});
  }
  // Allocated only after the last step that can fail, so the early returns above have nothing to
  // free.
  auto *element = new cAtomGrid3D;
  element->flags = flags;
  element->rows = int32_t(b);
  element->columns = int32_t(cols);
  element->points.reserve(grid.size());
  for (const cVector3D &p : grid)
    element->points.push_back(Plain(p));
  return element;
}

cAtomPolyg3D *cAtomGrid3D::EdgeToPolygon(int32_t which) const
{
  // Three rows are the least that make a polygon, and the size check keeps At inside the vector,
  // since the counts and the points are public and can be changed separately.
  if (rows < 3 || columns < 1 || points.size() != size_t(rows) * size_t(columns))
    return nullptr;
  int32_t column = -1;
  // The first column wins when both bits are set, so a caller who wants both polygons calls twice
  // with one bit each.
  if (which & kFirstColumnFace)
    column = 0;
  else if (which & kLastColumnFace)
    column = columns - 1;
  if (column < 0)
    return nullptr;
  std::vector<cVertex3D> edge;
  for (int32_t r = 0; r < rows; ++r) {
    cVertex3D v = At(r, column);
    v.flags = 0;
    v.id = 0;
    edge.push_back(v);
  }
  cAtomPolyg3D *polygon = cAtomPolyg3D::Create(int32_t(edge.size()), edge.data());
  if (polygon) {
    polygon->SetColor(&material, 0);
    polygon->classWord = classWord;
  }
  return polygon;
}

// ---- drawing ---------------------------------------------------------------------------------------------

void cAtomGrid3D::Draw(uint32_t drawFlags)
{
  if (!CurrentTrap->BeginElement(this))
    return;
  // All three drawing methods index through At and the surfaces also read points[0]; this check is
  // what lets them do so without tests of their own.
  if (points.empty() || points.size() != size_t(rows) * size_t(columns))
    return;
  if (IsOutlineDrawMode() && (drawFlags & kDrawFlagSectionOutlines))
    DrawCellOutlines();
  else if (IsOutlineDrawMode())
    DrawLines();
  else
    DrawSurfaces();
}

void cAtomGrid3D::DrawSurfaces()
{
  cGlTrapCall *trap = CurrentTrap;
  // Every face is wound counter-clockwise about its normal: two-sided lighting tells the sides
  // apart by that winding, whatever front faces the page or the last element left.
  trap->SetTwoSidedCounterClockwise();
  // A plain material is sent once for the whole grid. A textured one is sent again with each face,
  // because its two planes follow the direction of that face.
  const bool textured = material.GetTextureId() != 0 || material.GetEffect1() != 0;
  if (!textured)
    ApplyMaterial(material);
  const cVertex3D &origin = points[0];
  // Number of strips between rows: 4 rows give 3 strips on an open path and 4 on a closed one,
  // where the last strip joins row 3 to row 0. K does the same for columns.
  const int32_t R = (flags & kClosedPath) ? rows : rows - 1;
  const int32_t K = (flags & kClosedProfile) ? columns : columns - 1;
  // The end faces run their border against the quads beside them (so the surface is wound one
  // way): the caps of a closed profile forward on the first row and backward on the last, the
  // column faces backward on the first column and forward on the last.
  const bool thick = rows >= 2 && columns >= 2;
  const bool rowCaps = thick && (flags & kClosedProfile) && columns > 2;
  const bool columnFaces = thick && (flags & (kFirstColumnFace | kLastColumnFace));
  std::vector<std::vector<const cVertex3D *>> ends;
  if (rowCaps)
    for (int32_t r : {0, rows - 1}) {
      std::vector<const cVertex3D *> ring;
      for (int32_t k = 0; k < columns; ++k)
        ring.push_back(&At(r, r == 0 ? k : columns - 1 - k));
      ends.push_back(std::move(ring));
    }
  if (columnFaces)
    for (int32_t column : {0, columns - 1}) {
      if (!(flags & (column == 0 ? kFirstColumnFace : kLastColumnFace)))
        continue;
      std::vector<const cVertex3D *> ring;
      for (int32_t r = 0; r < rows; ++r)
        ring.push_back(&At(column == 0 ? rows - 1 - r : r, column));
      ends.push_back(std::move(ring));
    }
  // A column of two rows, or of rows on one line (a straight sweep of a closed profile), is an
  // edge: it gives no face.
  auto newell = [](const std::vector<const cVertex3D *> &ring) {
    cDVec n{0, 0, 0};
    for (size_t i = 0; i < ring.size(); ++i) {
      const cDVec p = D(*ring[i]), q = D(*ring[(i + 1) % ring.size()]);
      n.x += (p.y - q.y) * (p.z + q.z);
      n.y += (p.z - q.z) * (p.x + q.x);
      n.z += (p.x - q.x) * (p.y + q.y);
    }
    return n;
  };
  // This must run before `encloses` is worked out, because that test counts the end faces still
  // present.
  std::erase_if(ends, [&](const std::vector<const cVertex3D *> &ring) {
    if (ring.size() < 3)
      return true;
    double extent = 0;
    for (const cVertex3D *v : ring)
      extent = std::max({extent, double(std::fabs(v->x)), double(std::fabs(v->y)), double(std::fabs(v->z))});
    // Newell's vector is twice as long as the area, so the limit grows with the square of the
    // largest coordinate: at an extent of 100 it is 1e-9 × 10000 = 1e-5. This keeps rounding noise
    // far from the origin from passing as a face.
    return !(Length(newell(ring)) > 1e-9 * std::max(1.0, extent * extent));
  });
  // A grid that encloses a volume (a closed profile capped at both ends or swept round a closed
  // path, a closed path with faces on both columns) is turned outward when it was made inside out.
  const bool encloses = (flags & kClosedProfile) && columns > 2 ? ((flags & kClosedPath) || ends.size() == 2)
                                                                 : (flags & kClosedPath) && ends.size() == 2;
  bool flip = false;
  if (encloses) {
    double volume = 0;
    auto triangle = [&](const cVertex3D &a, const cVertex3D &b, const cVertex3D &c) {
      // Adds six times the signed volume of the tetrahedron from the origin to the triangle. Over
      // a closed surface the parts outside cancel, so a unit cube wound outward sums to 6 wherever
      // it stands, and to -6 when wound inward.
      volume += DotD(D(a), Cross(D(b), D(c)));
    };
    for (int32_t r = 0; r < R; ++r) {
      // The wrap to row 0 is reached only with the closed flag, since R otherwise stops one row
      // earlier. The same holds for k1.
      const int32_t r1 = r + 1 < rows ? r + 1 : 0;
      for (int32_t k = 0; k < K; ++k) {
        const int32_t k1 = k + 1 < columns ? k + 1 : 0;
        triangle(At(r, k), At(r1, k), At(r1, k1));
        triangle(At(r, k), At(r1, k1), At(r, k1));
      }
    }
    for (const auto &ring : ends)
      for (size_t i = 1; i + 1 < ring.size(); ++i)
        triangle(*ring[0], *ring[i], *ring[i + 1]);
    flip = volume < 0;
  }
  for (int32_t r = 0; r < R; ++r) {
    const int32_t r1 = r + 1 < rows ? r + 1 : 0;
    for (int32_t k = 0; k < K; ++k) {
      const int32_t k1 = k + 1 < columns ? k + 1 : 0;
      // Flipping exchanges b and d and keeps a and c, which reverses the winding and, because
      // SendFace uses a, b and c, the normal with it. A quad that is not flat is lit by the normal
      // of its first three corners.
      const cVertex3D &a = At(r, k), &b = At(flip ? r : r1, flip ? k1 : k), &c = At(r1, k1),
                      &d = At(flip ? r1 : r, flip ? k : k1);
      SendFace(material, textured, a, b, c, origin);
      trap->BeginQuads();
      Send(a);
      Send(b);
      Send(c);
      Send(d);
      trap->End();
    }
  }
  for (auto &ring : ends) {
    // Reversed before the normal is computed, so that border and normal turn together.
    if (flip)
      std::reverse(ring.begin(), ring.end());
    // The face's normal from its whole border (Newell's), which holds for a concave one too.
    const cDVec n = newell(ring);
    const double length = Length(n);
    if (length > kTiny) {
      if (textured) {
        cDVec sx = Sub(D(*ring[1]), D(*ring[0]));
        const double sLength = Length(sx);
        if (sLength > 0)
          sx = {sx.x / sLength, sx.y / sLength, sx.z / sLength};
        const cDVec unit{n.x / length, n.y / length, n.z / length};
        const cDVec t = Cross(unit, sx);
        const cDVec o = D(origin);
        const float S[4] = {float(sx.x), float(sx.y), float(sx.z), float(-DotD(sx, o))};
        const float T[4] = {float(t.x), float(t.y), float(t.z), float(-DotD(t, o))};
        ApplyMaterialTextured(material, S, T, false);
      }
      const float nv[3] = {float(n.x / length), float(n.y / length), float(n.z / length)};
      trap->Normal(nv);
    }
    // Sent as a contour rather than a plain polygon because a column or profile border may be
    // concave.
    trap->BeginContour();
    for (const cVertex3D *v : ring)
      Send(*v);
    trap->End();
  }
  // Undoes the two-sided state set at the start, so that it does not reach the next element.
  trap->SetTwoSided(false);
}

void cAtomGrid3D::DrawLines()
{
  cGlTrapCall *trap = CurrentTrap;
  ApplyMaterial(material);
  const bool closedPath = (flags & kClosedPath) != 0, closedProfile = (flags & kClosedProfile) != 0;
  auto column = [&](int32_t k, bool loop) {
    loop ? trap->BeginLineLoop() : trap->BeginLineStrip();
    for (int32_t r = 0; r < rows; ++r)
      Send(At(r, k));
    trap->End();
  };
  for (int32_t k = 0; k < columns; ++k)
    column(k, closedPath);
  for (int32_t r = 0; r < rows; ++r) {
    closedProfile ? trap->BeginLineLoop() : trap->BeginLineStrip();
    for (int32_t k = 0; k < columns; ++k)
      Send(At(r, k));
    trap->End();
  }
  // On a closed path the columns were already drawn as loops. On an open one the loop adds the
  // edge from the last row back to the first, which shows where the column face closes.
  if (!closedPath) {
    if (flags & kFirstColumnFace)
      column(0, true);
    if (flags & kLastColumnFace)
      column(columns - 1, true);
  }
}

void cAtomGrid3D::DrawCellOutlines()
{
  // Every cell a closed outline, and the end faces: a section plane cuts each cell it crosses.
  cGlTrapCall *trap = CurrentTrap;
  ApplyMaterial(material);
  const bool closedPath = (flags & kClosedPath) != 0, closedProfile = (flags & kClosedProfile) != 0;
  // The last row or column counts as the start of a cell only when it joins the first; the
  // remainders below then wrap to index 0.
  const int32_t lastRow = closedPath ? rows : rows - 1, lastColumn = closedProfile ? columns : columns - 1;
  for (int32_t r = 0; r < lastRow; ++r)
    for (int32_t k = 0; k < lastColumn; ++k) {
      const int32_t r1 = (r + 1) % rows, k1 = (k + 1) % columns;
      trap->BeginLineLoop();
      Send(At(r, k));
      Send(At(r, k1));
      Send(At(r1, k1));
      Send(At(r1, k));
      trap->End();
    }
  if (!closedPath)
    for (int32_t column : {0, columns - 1}) {
      if (!(flags & (column == 0 ? kFirstColumnFace : kLastColumnFace)))
        continue;
      trap->BeginLineLoop();
      for (int32_t r = 0; r < rows; ++r)
        Send(At(r, column));
      trap->End();
    }
}

// ---- points and record -------------------------------------------------------------------------------

void cAtomGrid3D::EnumPoints() { EnumVertexPoints(points); }

// The matrix is applied to the stored vertices themselves; the grid keeps none of its own, which
// is why the extent pass below gets a null element matrix.
void cAtomGrid3D::Transform3D(const cMatrix3D &matrix) { TransformVertices(*this, points, matrix); }

void cAtomGrid3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cExtentPass pass(nullptr, outer, box);
  for (const cVertex3D &v : points)
    AddExtentPoint(v.x, v.y, v.z);
}

bool cAtomGrid3D::Save(cVirtualArc &arc)
{
  // No point count is written, because Load derives it from columns × rows. The two must therefore
  // agree with the vector when saving. The order here is the order Load reads in.
  return SaveHeader(arc) && material.Save(arc) && arc.WriteValue(kRecordVersion) && arc.WriteValue(flags) &&
         arc.WriteValue(columns) && arc.WriteValue(rows) &&
         (points.empty() || arc.Write(points.data(), uint32_t(points.size() * sizeof(cVertex3D))));
}

bool cAtomGrid3D::Load(cVirtualArc &arc)
{
  uint8_t version = 0;
  int32_t f = 0, c = 0, r = 0;
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(version) || version != kRecordVersion ||
      !arc.ReadValue(f) || !arc.ReadValue(c) || !arc.ReadValue(r))
    return false;
  points.clear();
  flags = f;
  // The counts stay 0 until the records have been read, so a refused record does not leave counts
  // that promise points.
  columns = rows = 0;
  if (c < 0 || r < 0)
    return false;
  // The product in 64 bits: two counts within int32 may still name more records than the file holds.
  const int64_t total = int64_t(c) * int64_t(r);
  // In 32 bits 65536 × 65536 would wrap to 0 and pass for an empty grid; here it stays 2^32 and
  // reaches the limit below.
  if (total == 0)
    return true;
  // Dividing the limit instead of multiplying the total keeps the byte size of the records within
  // int32 without overflowing in the test itself.
  if (total > std::numeric_limits<int32_t>::max() / int64_t(sizeof(cVertex3D)) ||
      !LoadVertexRecords(points, int32_t(total), arc))
    return false;
  columns = c;
  rows = r;
  return true;
}

bool cAtomGrid3D::MovePoints(const cConstruct *construct, const cVector3D &offset)
{
  return MoveVertices(points, construct, offset, kMoveTolerance);
}

cAtom *cAtomGrid3D::Clone() const
{
  auto *copy = new cAtomGrid3D;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->flags = flags;
  copy->columns = columns;
  copy->rows = rows;
  copy->points = points;
  return copy;
}

int32_t cAtomGrid3D::Edit(void *parentWindow, void *)
{
  cSurfaceDialogs *dialogs = SurfaceDialogs();
  return dialogs ? dialogs->EditGrid(*this, parentWindow) : 0;
}

int32_t cAtomGrid3D::GetVertex(int32_t index, cVertex3D *out) { return GetVertexRecord(points, index, out); }

void cAtomGrid3D::SetVertexId(int32_t index, int32_t id) { SetVertexRecordId(points, index, id); }
