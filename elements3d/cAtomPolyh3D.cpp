// The polyhedron element POLYH3D: points, faces, closure test, drawing and record.
#include "cAtomPolyh3D.h"

#include "ExtentPass.h"
#include "PickContext.h"
#include "Planes.h"
#include "TraceOutput.h"
#include "cAtomMat3D.h"
#include "cConstruct.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <cmath>
#include <map>

namespace {

// Keeps a solid as one shared point list and faces that index into it, and grows it face by face
// from construction points. AddFaceFrom merges each point through FindOrAddPoint, and AddFace then
// checks the indices, packs a normal and puts the face at the head of the list. The merging is
// what lets IsClosed compare edges by index alone. Draw uses the packed normals, which have to be
// rebuilt when the shape turns: Transform3D does so, and Load computes them anew because the
// record does not hold them.
constexpr float kPackScale = 510.0f;

int32_t PackField(float value, int shift)
{
  // The product is cut toward zero and its low ten bits are kept: 1.0 gives 510, and -1.0 gives
  // -510, stored as 514. Without the mask the sign bits of a negative field would spill into the
  // fields above it.
  return (int32_t(value * kPackScale) & 0x3FF) << shift;
}

float UnpackField(int32_t packed, int shift)
{
  int32_t field = (packed >> shift) & 0x3FF;
  // Bit 9 is the sign of the field: 514 becomes 514 - 1024 = -510, which scales back to -1.
  if (field & 0x200)
    field -= 0x400;
  return float(field) * (1.0f / kPackScale);
}

bool IsPlainFaceMode()
{
  // In these modes Draw sends bare contours, without normals or texture planes.
  return CurrentDrawMode == 0 || CurrentDrawMode == 1 || CurrentDrawMode == 4 || CurrentDrawMode == 14;
}

using Edge = std::pair<uint16_t, uint16_t>; // smaller index first

template <typename F> void ForEachEdge(const cPolyFace &face, F &&f)
{
  const size_t n = face.indices.size();
  for (size_t k = 0; k < n; ++k) {
    const uint16_t a = face.indices[k] & cPolyFace::kIndexMask, b = face.indices[(k + 1) % n] & cPolyFace::kIndexMask;
    // Putting the smaller index first makes the direction irrelevant, so two neighbours that run
    // along a shared edge in opposite directions produce the same key.
    f(a < b ? Edge{a, b} : Edge{b, a});
  }
}

} // namespace

// ---- points and faces --------------------------------------------------------------------------------------

std::optional<uint16_t> cAtomPolyh3D::FindOrAddPoint(const cVector3D &p)
{
  // The scan runs from the front, so the lowest index wins when several points lie within the
  // tolerance.
  for (size_t i = 0; i < points.size(); ++i)
    if (PointsNear3D(points[i], p, 1e-5f))
      return uint16_t(i);
  // Tested only after the search, so a full element still accepts faces over points it already
  // has.
  if (int32_t(points.size()) >= kMaxPoints)
    return std::nullopt;
  if (int32_t(points.size()) >= capacity)
    capacity += 8;
  points.push_back(p);
  return uint16_t(points.size() - 1);
}

cVector3D cAtomPolyh3D::UnpackNormal(int32_t packed)
{
  return {UnpackField(packed, 0), UnpackField(packed, 10), UnpackField(packed, 20)};
}

void cAtomPolyh3D::ComputeFaceNormal(cPolyFace &face) const
{
  // The outer contour: the indices before the first hole start.
  std::vector<uint32_t> corners;
  corners.reserve(face.indices.size());
  for (size_t k = 0; k < face.indices.size(); ++k) {
    // A hole bit on index 0 is ignored, because the first contour is the outer one whatever its
    // flag says.
    if (k > 0 && (face.indices[k] & cPolyFace::kHoleStart))
      break;
    const uint32_t index = face.indices[k] & cPolyFace::kIndexMask;
    if (index < points.size()) // checked by AddFace and Load; a guard for faces built by hand
      corners.push_back(index);
  }
  cVector3D unit{0, 0, 1};
  PolygonNormalIndexed(unit, int(corners.size()), corners.data(), points.data());
  // The three fields fill bits 0 to 29, and the top two bits of the old value are carried over.
  face.normal = int32_t(uint32_t(face.normal) & 0xC0000000u) | PackField(unit.x, 0) | PackField(unit.y, 10) |
                PackField(unit.z, 20);
}

cPolyFace *cAtomPolyh3D::AddFace(const uint16_t *indices, int count)
{
  if (!indices || count < 3)
    return nullptr;
  // Draw addresses the points through these indices without a further test, so a single bad one
  // refuses the whole face before anything is stored.
  for (int k = 0; k < count; ++k)
    if ((indices[k] & cPolyFace::kIndexMask) >= points.size())
      return nullptr;
  cPolyFace face;
  face.indices.assign(indices, indices + count);
  ComputeFaceNormal(face);
  // Inserting at the front of a deque leaves references to its other elements valid, so face
  // pointers returned earlier still hold.
  faces.push_front(std::move(face));
  return &faces.front();
}

bool cAtomPolyh3D::AddFaceFrom(const cConstruct3D &set)
{
  std::vector<uint16_t> indices;
  for (int32_t k = 0; k < set.Count(); ++k) {
    const cVertex3D *v = set.Point(k);
    const std::optional<uint16_t> index = v ? FindOrAddPoint({v->x, v->y, v->z}) : std::nullopt;
    if (!index)
      return false;
    // The contour flag of the construction point becomes bit 15 of the index, where
    // ComputeFaceNormal and Draw look for it.
    indices.push_back(uint16_t(*index | ((v->flags & kVertexContourStart) ? cPolyFace::kHoleStart : 0)));
  }
  return AddFace(indices.data(), int(indices.size())) != nullptr;
}

int32_t cAtomPolyh3D::AddFaceFromPoints(cConstruct3D &set)
{
  if (set.Count() < 3)
    return 0;
  if (!AddFaceFrom(set))
    return 0;
  // Reached only once the face has been accepted; after a refusal the construction points are
  // still there.
  set.Clear();
  TracePrintf("Volume is %sclosed\n", IsClosed() ? "" : "NOT ");
  TracePrintf("%d points\n", int(points.size()));
  TracePrintf("%d faces\n", int(faces.size()));
  return 1;
}

cAtomPolyh3D *cAtomPolyh3D::CreateFromPoints(const cConstruct3D &set)
{
  auto *element = new cAtomPolyh3D;
  if (set.Count() < 3 || !element->AddFaceFrom(set)) {
    delete element;
    return nullptr;
  }
  return element;
}

bool cAtomPolyh3D::IsClosed() const
{
  // First the uses of each edge are counted over all faces, then each face takes off its own and
  // expects exactly one to remain. In a tetrahedron every edge has 2 - 1 = 1. An edge on an open
  // rim leaves 1 - 1 = 0 and one shared by three faces leaves 3 - 1 = 2, so both report an open
  // volume. An element without faces passes.
  std::map<Edge, int> total;
  for (const cPolyFace &face : faces)
    ForEachEdge(face, [&](Edge e) { ++total[e]; });
  for (const cPolyFace &face : faces) {
    std::map<Edge, int> own;
    ForEachEdge(face, [&](Edge e) { ++own[e]; });
    for (const auto &[edge, count] : own)
      if (total[edge] - count != 1)
        return false;
  }
  return true;
}

const cColor3D &cAtomPolyh3D::FaceMaterial(const cPolyFace &face) const
{
  if (face.material >= 1 && size_t(face.material) < materials.size())
    return materials[face.material - 1];
  return material;
}

// ---- protocol ---------------------------------------------------------------------------------------------

void cAtomPolyh3D::Dump()
{
  TracePrintf("cAtomPolyh3D\n");
}

void cAtomPolyh3D::EnumPoints()
{
  for (const cVector3D &p : points)
    EmitPickPoint(p.x, p.y, p.z, 0);
}

void cAtomPolyh3D::Transform3D(const cMatrix3D &matrix)
{
  cAtom::Transform3D(matrix); // roty
  for (cVector3D &p : points)
    Matrix3DTransformPoint(matrix, p);
  // Done after all points have moved, since a face normal depends on several of them.
  for (cPolyFace &face : faces)
    ComputeFaceNormal(face);
}

void cAtomPolyh3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cExtentPass pass(nullptr, outer, box);
  for (const cVector3D &p : points)
    AddExtentPoint(p);
}

bool cAtomPolyh3D::MovePoints(const cConstruct *set, const cVector3D &offset)
{
  // The cast gives null for a null set as well as for one of another kind, and then nothing moves.
  const auto *points3D = dynamic_cast<const cConstruct3D *>(set);
  if (!points3D)
    return false;
  bool moved = false;
  for (int32_t k = 0; k < points3D->Count(); ++k) {
    const cVertex3D *c = points3D->Point(k);
    for (cVector3D &p : points)
      if (c && PointsNear3D(p, {c->x, c->y, c->z}, 5e-4f)) {
        p = p + offset;
        moved = true;
      }
  }
  return moved;
}

cAtom *cAtomPolyh3D::Clone() const
{
  auto *copy = new cAtomPolyh3D;
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  copy->points = points;
  copy->capacity = capacity;
  copy->materials = materials;
  for (const cPolyFace &face : faces)
    copy->faces.push_front(face);
  return copy;
}

int32_t cAtomPolyh3D::Edit(void *, void *pointer)
{
  auto *set = static_cast<cConstruct3D *>(pointer);
  return set ? AddFaceFromPoints(*set) : 0;
}

void cAtomPolyh3D::Draw(uint32_t)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  if (IsPlainFaceMode()) {
    for (const cPolyFace &face : faces) {
      if (CurrentDrawMode != 4)
        ApplyMaterial(FaceMaterial(face));
      trap->BeginContour();
      for (uint16_t index : face.indices) {
        const cVector3D &p = points[index & cPolyFace::kIndexMask];
        // Here the hole start travels with the vertex as the last argument; the shaded path below
        // passes false and opens the contour itself.
        trap->Vertex3d(p.x, p.y, p.z, (index & cPolyFace::kHoleStart) != 0);
      }
      trap->End();
    }
    return;
  }
  trap->SetTwoSidedCounterClockwise();
  for (const cPolyFace &face : faces) {
    const cVector3D n = UnpackNormal(face.normal);
    const float nv[3] = {n.x, n.y, n.z};
    trap->Normal(nv);
    const cColor3D &m = FaceMaterial(face);
    if (m.GetTextureId() != 0) {
      const cVector3D &p0 = points[face.indices[0] & cPolyFace::kIndexMask];
      cVector3D t = points[face.indices[1] & cPolyFace::kIndexMask] - p0;
      // The raw edge with offset 0 stands in when the first edge is too short to be normalised.
      float S[4] = {t.x, t.y, t.z, 0};
      if (t.Length() >= kDegenerateLength) {
        t = t * (1.0f / t.Length());
        S[0] = t.x;
        S[1] = t.y;
        S[2] = t.z;
        // The offset makes the plane zero at p0, so the texture starts at the face's first corner
        // and S grows by one per unit along the first edge. T does the same across that edge,
        // within the face.
        S[3] = -Dot(t, p0);
      }
      const cVector3D u = Cross(n, t);
      const float T[4] = {u.x, u.y, u.z, -Dot(u, p0)};
      ApplyMaterialTextured(m, S, T, false);
    } else {
      ApplyMaterial(m);
    }
    if (face.indices.size() < 4)
      trap->BeginTriangles();
    else
      trap->BeginContour();
    int sent = 0; // vertices of the current contour
    for (uint16_t index : face.indices) {
      if ((index & cPolyFace::kHoleStart) && sent > 3) {
        trap->BeginContour();
        sent = 0;
      }
      const cVector3D &p = points[index & cPolyFace::kIndexMask];
      trap->Vertex3d(p.x, p.y, p.z, false);
      ++sent;
    }
    trap->End();
  }
  trap->SetTwoSided(false);
}

// ---- record -----------------------------------------------------------------------------------------------

bool cAtomPolyh3D::Save(cVirtualArc &arc)
{
  if (!SaveHeader(arc) || !material.Save(arc) || !arc.WriteValue(kRecordTag) ||
      !arc.WriteValue(uint16_t(points.size())))
    return false;
  for (const cVector3D &p : points)
    if (!arc.WriteValue(p.x) || !arc.WriteValue(p.y) || !arc.WriteValue(p.z))
      return false;
  if (!arc.WriteValue(uint16_t(materials.size())))
    return false;
  for (const cColor3D &m : materials)
    if (!m.Save(arc))
      return false;
  for (const cPolyFace &face : faces) {
    const uint16_t count = uint16_t(face.indices.size());
    // The count goes out twice, ahead of the tag and again ahead of the indices, and Load reads
    // both.
    if (!arc.WriteValue(count) || !arc.WriteValue(kRecordTag) || !arc.WriteValue(face.word) ||
        !arc.WriteValue(face.material) || !arc.WriteValue(count) ||
        !arc.Write(face.indices.data(), uint32_t(count) * 2u))
      return false;
  }
  // This zero stands where the next face's leading count would be, and Load stops at a value below
  // 3.
  return arc.WriteValue(uint16_t(0));
}

bool cAtomPolyh3D::Load(cVirtualArc &arc)
{
  uint8_t tag = 0;
  uint16_t pointCount = 0, materialCount = 0;
  // The bytes left are checked before the list is sized, so a damaged count allocates nothing; 12
  // is the size of three floats.
  if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(tag) || tag != kRecordTag ||
      !arc.ReadValue(pointCount) || !arc.HasBytes(uint64_t(pointCount) * 12))
    return false;
  points.assign(pointCount, cVector3D{});
  for (cVector3D &p : points)
    if (!arc.ReadValue(p.x) || !arc.ReadValue(p.y) || !arc.ReadValue(p.z))
      return false;
  // The next multiple of eight above the point count: 5 points give 8, and 8 points give 16.
  capacity = pointCount / 8 * 8 + 8;
  // Only a rough bound of one byte per material; a material that runs short fails in its own Load.
  if (!arc.ReadValue(materialCount) || !arc.HasBytes(materialCount))
    return false;
  materials.clear();
  for (uint16_t k = 0; k < materialCount; ++k) {
    materials.emplace_back();
    if (!materials.back().Load(arc))
      return false;
  }
  faces.clear();
  for (;;) {
    uint16_t leading = 0;
    if (!arc.ReadValue(leading))
      return false;
    if (leading < 3)
      return true; // the end marker
    cPolyFace face;
    uint16_t count = 0;
    if (!arc.ReadValue(tag) || tag != kRecordTag || !arc.ReadValue(face.word) || !arc.ReadValue(face.material) ||
        !arc.ReadValue(count))
      return false;
    // The face owns as many indices as its leading count announces: more, or fewer than a face
    // needs, is a damaged record.
    if (count < 3 || count > leading || !arc.HasBytes(uint64_t(count) * 2))
      return false;
    face.indices.resize(count);
    if (!arc.Read(face.indices.data(), uint32_t(count) * 2u))
      return false;
    for (uint16_t index : face.indices)
      if ((index & cPolyFace::kIndexMask) >= pointCount)
        return false;
    ComputeFaceNormal(face);
    faces.push_front(std::move(face));
  }
}
