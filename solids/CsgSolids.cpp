// Differences of convex solids face by face, and the convex prisms of planar outlines.
#include "CsgSolids.h"

#include "ConvexPartition.h"
#include "CsgClip.h"
#include "CsgExact.h"
#include "CsgKernel.h"
#include "CsgSectionIndex.h"
#include "SolidsServices.h"
#include "TraceOutput.h"
#include "cAtomIndex3D.h"
#include "cMatrix3D.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>

namespace {

// The face's vertices as a polygon with its plane; false when an index lies outside the vertices.
bool FacePolygon(const cCsgMesh &mesh, const std::vector<int32_t> &face, CsgPolygon &out)
{
  out = CsgPolygon{};
  out.vertices.reserve(face.size());
  for (int32_t index : face) {
    if (index < 0 || size_t(index) >= mesh.vertices.size())
      return false;
    out.vertices.push_back(mesh.vertices[size_t(index)]);
  }
  if (out.vertices.size() >= 3) {
    const cCsgPlane plane = CsgPolygonPlane(out);
    std::copy(plane.normal, plane.normal + 3, out.normal);
    out.offset = plane.offset;
  }
  return true;
}

// Faces left out of one clipping pass, traced once at its end (a damaged solid of thousands of
// faces would flood the trace otherwise).
class cLeftOut {
public:
  explicit cLeftOut(const char *whose) : whose(whose) {}
  ~cLeftOut()
  {
    if (count > 0)
      TracePrintf("solid kernel: %zu face(s) of %s contribute nothing; the first, face %zu, %s\n", count, whose,
                  firstFace, firstReason);
  }
  void Add(const char *reason, size_t face)
  {
    if (count++ == 0)
      firstReason = reason, firstFace = face;
  }

private:
  const char *whose;
  const char *firstReason = "";
  size_t firstFace = 0, count = 0;
};

// The section finders of a list of meshes (a tree for the large ones).
std::vector<cCsgSectionIndex> SectionsOf(const std::vector<cCsgMesh> &meshes)
{
  std::vector<cCsgSectionIndex> sections;
  sections.reserve(meshes.size());
  for (const cCsgMesh &mesh : meshes)
    sections.emplace_back(mesh);
  return sections;
}

// +1 when a face of the mesh lies in the plane facing the same way, -1 when one faces the other way,
// else 0 (within the tolerance of the plane crossings).
int SharedPlane(const cCsgMesh &mesh, const cCsgPlane &plane)
{
  constexpr double kOnPlane = 1e-6;
  const double *n = plane.normal;
  const size_t count = mesh.vertices.size();
  auto distance = [&](const cCsgVertex &p) { return n[0] * p.x + n[1] * p.y + n[2] * p.z + plane.offset; };
  std::vector<cCsgVertex> points;
  for (const std::vector<int32_t> &face : mesh.polygons) {
    if (face.size() < 3)
      continue;
    bool on = true;
    points.clear();
    for (int32_t index : face) {
      if (index < 0 || size_t(index) >= count || std::fabs(distance(mesh.vertices[size_t(index)])) > kOnPlane) {
        on = false;
        break;
      }
      points.push_back(mesh.vertices[size_t(index)]);
    }
    if (!on)
      continue;
    const cCsgPlane own = CsgPolygonPlane(points);
    const double along = own.normal[0] * n[0] + own.normal[1] * n[1] + own.normal[2] * n[2];
    if (along > 0.5)
      return 1;
    if (along < -0.5)
      return -1;
  }
  return 0;
}

// The mesh's box and the polygon's meet, their borders counted in.
bool BoxTouches(const cCsgMesh &mesh, const CsgPolygon &polygon)
{
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const cCsgVertex &v : polygon.vertices) {
    const double c[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a)
      lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
  }
  return !polygon.vertices.empty() && hi[0] >= mesh.boxMin.x && lo[0] <= mesh.boxMax.x && hi[1] >= mesh.boxMin.y &&
         lo[1] <= mesh.boxMax.y && hi[2] >= mesh.boxMin.z && lo[2] <= mesh.boxMax.z;
}

// The polygon's sections by the marked meshes whose boxes overlap it strictly, as clip paths of the
// frame; false when a section lies beyond Clipper's range. `take` answers for mesh k, the polygon's
// plane and whether the boxes overlap strictly (else the mesh only touches the polygon's box and has
// a face in its plane) whether the section counts.
template <class Take>
bool AddSections(CsgClipFrame &frame, const CsgPolygon &polygon, const std::vector<cCsgMesh> &meshes,
                 const std::vector<cCsgSectionIndex> &sections, const std::vector<bool> &marked, Take take)
{
  cCsgPlane plane;
  std::copy(polygon.normal, polygon.normal + 3, plane.normal);
  plane.offset = polygon.offset;
  std::vector<cCsgVertex> crossings;
  for (size_t k = 0; k < meshes.size(); ++k) {
    if (!marked[k])
      continue;
    // A solid only touching the polygon's box may still have a face in its plane.
    const bool overlaps = meshes[k].OverlapsPolygonBox(polygon);
    if (!overlaps && !(BoxTouches(meshes[k], polygon) && SharedPlane(meshes[k], plane) != 0))
      continue;
    if (!take(k, plane, overlaps))
      continue;
    crossings.clear();
    if (sections[k].PlaneCrossings(plane, crossings) && !frame.AddSectionHull(crossings))
      return false;
  }
  return true;
}

// Contours reversed (each keeps its flagged first vertex), normal and offset negated.
void TurnRound(CsgPolygon &polygon)
{
  std::vector<cCsgVertex> turned;
  turned.reserve(polygon.vertices.size());
  size_t end = polygon.vertices.size();
  std::vector<std::pair<size_t, size_t>> contours;
  for (size_t i = polygon.vertices.size(); i-- > 0;)
    if (i == 0 || polygon.vertices[i].w != 0) {
      contours.insert(contours.begin(), {i, end});
      end = i;
    }
  for (size_t c = 0; c < contours.size(); ++c)
    for (size_t i = contours[c].second; i-- > contours[c].first;) {
      cCsgVertex v = polygon.vertices[i];
      v.w = (c > 0 && i + 1 == contours[c].second) ? 1 : 0;
      turned.push_back(v);
    }
  polygon.vertices = std::move(turned);
  for (double &n : polygon.normal)
    n = -n;
  polygon.offset = -polygon.offset;
}

// A convex prism over the 2D part: vertex i = bottom(i), vertex n + i = top(i); bottom face
// reversed, top face in order, then the sides.
template <class Bottom, class Top>
void AppendPrism(size_t n, Bottom bottom, Top top, std::vector<cCsgMesh> &out)
{
  cCsgMesh &mesh = out.emplace_back();
  mesh.vertices.resize(2 * n);
  for (size_t i = 0; i < n; ++i) {
    mesh.vertices[i] = bottom(i);
    mesh.vertices[n + i] = top(i);
  }
  const int32_t m = int32_t(n);
  std::vector<int32_t> face;
  for (int32_t i = m - 1; i >= 0; --i)
    face.push_back(i);
  mesh.polygons.push_back(face);
  face.clear();
  for (int32_t i = 0; i < m; ++i)
    face.push_back(m + i);
  mesh.polygons.push_back(face);
  for (int32_t i = 0; i < m; ++i)
    mesh.polygons.push_back({i, (i + 1) % m, m + (i + 1) % m, m + i});
  mesh.ComputeBounds();
}

// The optimal partition, with the Hertel-Mehlhorn one when it gives nothing (too long an outline).
bool PartitionOutline(const cPartitionPolygon &outline, std::vector<cPartitionPolygon> &parts)
{
  if (outline.size() == 3) {
    if (PartitionSignedArea2(outline) <= 0)
      return false;
    parts.push_back(outline);
    return true;
  }
  return OptimalConvexPartition(outline, parts) || HertelMehlhornPartition(outline, parts);
}

} // namespace

namespace {

// Which of the solids have boxes meeting the mesh's (the mesh itself left out).
std::vector<bool> Near(const std::vector<cCsgMesh> &solids, const cCsgMesh &mesh)
{
  std::vector<bool> near(solids.size(), false);
  for (size_t k = 0; k < solids.size(); ++k)
    near[k] = &solids[k] != &mesh && solids[k].BoxMeets(mesh);
  return near;
}

// Each face of the mesh clipped by `op` against the clip paths `clips` (frame, face) adds.
template <class Clips>
void ClipFaces(char op, const cCsgMesh &mesh, std::vector<CsgPolygon> &out, Clips clips)
{
  CsgClipFrame frame;
  CsgPolygon polygon;
  cLeftOut leftOut("a solid");
  for (size_t f = 0; f < mesh.polygons.size(); ++f) {
    if (!FacePolygon(mesh, mesh.polygons[f], polygon)) {
      leftOut.Add("has an index outside the vertices", f);
      continue;
    }
    if (polygon.vertices.size() < 3)
      continue;
    if (!frame.Init(polygon)) {
      leftOut.Add("has no frame (no plane, coinciding first vertices or beyond range)", f);
      continue;
    }
    if (!clips(frame, polygon)) {
      leftOut.Add("meets a section beyond range", f);
      continue;
    }
    frame.ClipToPolygons(op, out);
  }
}

void ClipMeshFaces(char op, const cCsgMesh &mesh, const std::vector<cCsgMesh> &others,
                   const std::vector<cCsgSectionIndex> &sections, std::vector<CsgPolygon> &out)
{
  const std::vector<bool> marked = Near(others, mesh);
  ClipFaces(op, mesh, out, [&](CsgClipFrame &frame, const CsgPolygon &polygon) {
    return AddSections(frame, polygon, others, sections, marked, [](size_t, const cCsgPlane &, bool overlaps) { return overlaps; });
  });
}

} // namespace

bool CsgClipMeshFaces(char op, const cCsgMesh &mesh, const std::vector<cCsgMesh> &others,
                      std::vector<CsgPolygon> &out)
{
  try {
    ClipMeshFaces(op, mesh, others, SectionsOf(others), out);
  } catch (const std::exception &error) {
    TracePrintf("solid kernel: the faces are incomplete: %s\n", error.what());
  }
  return true;
}

namespace {

// Signed volume of the faces (fans from each face's first vertex); faces with an index outside the
// vertices are passed over.
double SignedVolume(const cCsgMesh &mesh)
{
  double volume = 0;
  const size_t count = mesh.vertices.size();
  for (const std::vector<int32_t> &face : mesh.polygons) {
    if (face.size() < 3 || std::any_of(face.begin(), face.end(), [count](int32_t i) { return i < 0 || size_t(i) >= count; }))
      continue;
    const cCsgVertex &a = mesh.vertices[size_t(face[0])];
    for (size_t i = 1; i + 1 < face.size(); ++i) {
      const cCsgVertex &b = mesh.vertices[size_t(face[i])], &c = mesh.vertices[size_t(face[i + 1])];
      volume += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    }
  }
  return volume / 6;
}

// The meshes turned outward: `meshes` itself when every one bounds a positive volume, else a copy
// in `turned` with the faces of the inside-out ones reversed (solids drawn downward or through a
// mirroring placement, also as stored by earlier versions).
const std::vector<cCsgMesh> &Outward(const std::vector<cCsgMesh> &meshes, std::vector<cCsgMesh> &turned)
{
  std::vector<size_t> inward;
  for (size_t i = 0; i < meshes.size(); ++i)
    if (SignedVolume(meshes[i]) < 0)
      inward.push_back(i);
  if (inward.empty())
    return meshes;
  turned = meshes;
  for (size_t i : inward)
    for (std::vector<int32_t> &face : turned[i].polygons)
      std::reverse(face.begin(), face.end());
  return turned;
}

// The difference face by face, for solids the exact difference refuses (each taken as convex):
// the faces of each base outside the tools and the other bases, and the faces of each tool inside
// the bases and outside the other tools, turned round. Faces of two solids in one plane decide
// which one stays: a tool's face facing a base's the other way only touches it from outside (the
// base's face stays, the tool's is on no base's inside); facing the same way, the base's face goes
// and so does the tool's; of two bases' or two tools' faces facing one way the earlier one stays;
// facing each other, both go (they are inside the union). Every part of the border then comes
// once, and the result closes up where the solids do.
void ClipDifference(const std::vector<cCsgMesh> &bases, const std::vector<cCsgMesh> &tools, std::vector<CsgPolygon> &out)
{
  const std::vector<cCsgSectionIndex> baseSections = SectionsOf(bases), toolSections = SectionsOf(tools);
  for (size_t i = 0; i < bases.size(); ++i) {
    const std::vector<bool> nearTools = Near(tools, bases[i]), nearBases = Near(bases, bases[i]);
    auto takeTool = [&](size_t k, const cCsgPlane &plane, bool) { return SharedPlane(tools[k], plane) >= 0; };
    auto takeBase = [&](size_t k, const cCsgPlane &plane, bool) { return k < i || SharedPlane(bases[k], plane) <= 0; };
    ClipFaces('-', bases[i], out, [&](CsgClipFrame &frame, const CsgPolygon &polygon) {
      return AddSections(frame, polygon, tools, toolSections, nearTools, takeTool) &&
             AddSections(frame, polygon, bases, baseSections, nearBases, takeBase);
    });
  }
  CsgClipFrame frame;
  std::vector<CsgPolygon> inside, pieces;
  for (size_t i = 0; i < tools.size(); ++i) {
    inside.clear();
    const std::vector<bool> nearBases = Near(bases, tools[i]), marked = Near(tools, tools[i]);
    ClipFaces('&', tools[i], inside, [&](CsgClipFrame &clip, const CsgPolygon &polygon) {
      return AddSections(clip, polygon, bases, baseSections, nearBases,
                         [&](size_t k, const cCsgPlane &plane, bool) { return SharedPlane(bases[k], plane) == 0; });
    });
    auto takeTool = [&](size_t k, const cCsgPlane &plane, bool) { return k < i || SharedPlane(tools[k], plane) <= 0; };
    cLeftOut leftOut("a tool inside a base");
    for (size_t q = 0; q < inside.size(); ++q) {
      if (inside[q].vertices.size() < 3)
        continue;
      if (!frame.Init(inside[q])) {
        leftOut.Add("has no frame", q);
        continue;
      }
      if (!AddSections(frame, inside[q], tools, toolSections, marked, takeTool)) {
        leftOut.Add("meets a section beyond range", q);
        continue;
      }
      pieces.clear();
      frame.ClipToPolygons('-', pieces);
      for (CsgPolygon &piece : pieces) {
        TurnRound(piece);
        out.push_back(std::move(piece));
      }
    }
  }
}

} // namespace

bool CsgSubtract(const std::vector<cCsgMesh> &givenBases, const std::vector<cCsgMesh> &givenTools,
                 std::vector<CsgPolygon> &out)
{
  try {
    std::vector<cCsgMesh> turnedBases, turnedTools;
    const std::vector<cCsgMesh> &bases = Outward(givenBases, turnedBases), &tools = Outward(givenTools, turnedTools);
    std::string refusal;
    if (CsgSubtractExact(bases, tools, out, refusal))
      return true;
    TracePrintf("solid kernel: no exact difference (%s); the faces are clipped one by one\n", refusal.c_str());
    ClipDifference(bases, tools, out);
    return true;
  } catch (const std::exception &error) {
    TracePrintf("solid kernel: the difference is incomplete: %s\n", error.what());
    return false;
  }
}

cAtomIndex3D *CsgSubtractToIndexedMesh(const std::vector<cCsgMesh> &bases, const std::vector<cCsgMesh> &tools)
{
  std::vector<CsgPolygon> result;
  CsgSubtract(bases, tools, result);
  if (result.empty())
    return nullptr;
  auto element = std::make_unique<cAtomIndex3D>();
  try {
    FillMeshFromCsgPolygons(*element, result, false, false);
  } catch (const std::exception &error) {
    TracePrintf("solid kernel: the mesh could not be built: %s\n", error.what());
    return nullptr;
  }
  return element.release();
}

bool CsgConvexPartsFromPolygon(const std::vector<cCsgVertex> &outline, const cMatrix3D &placement,
                               std::vector<cCsgMesh> &out, double factor)
{
  try {
    cPartitionPolygon points;
    for (size_t i = 0; i < outline.size(); ++i)
      points.push_back({outline[i].x, outline[i].y, int(i)});
    MakeCounterClockwise(points);
    std::vector<cPartitionPolygon> parts;
    if (!PartitionOutline(points, parts))
      return false;
    bool any = false;
    for (const cPartitionPolygon &part : parts) {
      const size_t n = part.size();
      if (n < 3)
        continue;
      double cx = 0, cy = 0;
      for (const cPartitionPoint &p : part)
        cx += p.x, cy += p.y;
      cx /= double(n), cy /= double(n);
      cMatrix3D M;
      M.m[0] = factor, M.m[5] = factor;
      M.m[12] = cx * (1 - factor), M.m[13] = cy * (1 - factor);
      Matrix3DMultiply(M, placement);
      auto apply = [&M](double x, double y, double z) {
        const double *m = M.m;
        return cCsgVertex{x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                          x * m[2] + y * m[6] + z * m[10] + m[14], 0};
      };
      AppendPrism(
          n, [&](size_t i) { return apply(part[i].x, part[i].y, 0); },
          [&](size_t i) { return apply(part[i].x, part[i].y, 1); }, out);
      any = true;
    }
    return any;
  } catch (const std::exception &) {
    return false; // memory ran out
  }
}

bool CsgExtrudePolygon(const std::vector<cCsgVertex> &outline, double distance, std::vector<cCsgMesh> &out,
                       bool extendReflexCorners)
{
  const size_t count = outline.size();
  if (count < 3 || !std::isfinite(distance))
    return false;
  const cCsgPlane plane = CsgPolygonPlane(outline);
  const double *n = plane.normal;
  if (n[0] == 0 && n[1] == 0 && n[2] == 0)
    return false;
  const cCsgVertex &p0 = outline[0], &p1 = outline[1];
  double u[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (!(length > 0) || !std::isfinite(length))
    return false;
  for (double &c : u)
    c /= length;
  const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
  try {
    cPartitionPolygon points(count);
    for (size_t j = 0; j < count; ++j) {
      const cCsgVertex &p = outline[j];
      points[j] = {p.x * u[0] + p.y * u[1] + p.z * u[2], p.x * v[0] + p.y * v[1] + p.z * v[2], int(j)};
    }
    std::vector<bool> reflex(count, false);
    if (extendReflexCorners)
      for (size_t j = 0; j < count; ++j) {
        const cPartitionPoint &a = points[(j + count - 1) % count], &b = points[j], &c = points[(j + 1) % count];
        const double px = b.x - a.x, py = b.y - a.y, nx = c.x - b.x, ny = c.y - b.y;
        reflex[j] = py * nx - px * ny > 0;
      }
    cPartitionPolygon kit = points;
    MakeCounterClockwise(kit);
    std::vector<cPartitionPolygon> parts;
    if (!PartitionOutline(kit, parts))
      return false;
    bool any = false;
    for (const cPartitionPolygon &part : parts) {
      const size_t m = part.size();
      if (m < 3)
        continue;
      std::vector<cPartitionPoint> moved = part;
      for (size_t i = 0; i < m && extendReflexCorners; ++i) {
        const int j = part[i].id;
        if (!reflex[size_t(j)])
          continue;
        const cPartitionPoint &previous = part[(i + m - 1) % m], &next = part[(i + 1) % m];
        const cPartitionPoint &S = previous.id == int((size_t(j) + count - 1) % count) ? previous : next;
        const double dx = part[i].x - S.x, dy = part[i].y - S.y, L = std::sqrt(dx * dx + dy * dy);
        if (L > 0) {
          moved[i].x += kReflexCornerExtension * dx / L;
          moved[i].y += kReflexCornerExtension * dy / L;
        }
      }
      auto onPlane = [&](size_t i) {
        const double a = moved[i].x, b = moved[i].y;
        return cCsgVertex{a * u[0] + b * v[0] - plane.offset * n[0], a * u[1] + b * v[1] - plane.offset * n[1],
                          a * u[2] + b * v[2] - plane.offset * n[2], 0};
      };
      auto shifted = [&](size_t i) {
        cCsgVertex p = onPlane(i);
        p.x += distance * n[0], p.y += distance * n[1], p.z += distance * n[2];
        return p;
      };
      // The bottom is the side further back along the normal, so that the faces look outward
      // whichever way the extrusion runs.
      if (distance >= 0)
        AppendPrism(m, onPlane, shifted, out);
      else
        AppendPrism(m, shifted, onPlane, out);
      any = true;
    }
    return any;
  } catch (const std::exception &) {
    return false; // memory ran out
  }
}

namespace {

class cSolidCsgKernel final : public cCsgKernel {
public:
  bool ExtrudePolygon(const std::vector<cCsgVertex> &outline, double distance, std::vector<cCsgMesh> &out,
                      bool extendReflexCorners) override
  {
    return CsgExtrudePolygon(outline, distance, out, extendReflexCorners);
  }
  bool Subtract(const std::vector<cCsgMesh> &bases, const std::vector<cCsgMesh> &tools,
                std::vector<CsgPolygon> &out) override
  {
    return CsgSubtract(bases, tools, out);
  }
};

} // namespace

void InstallCsgKernel()
{
  static cSolidCsgKernel kernel;
  SetCsgKernel(&kernel);
}
