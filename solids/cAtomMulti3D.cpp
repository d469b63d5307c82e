// The multi-face mesh element: drawing, record, building operations and edit actions.
#include "cAtomMulti3D.h"

#include "DialogInput.h"
#include "ExtentPass.h"
#include "GlProjection.h"
#include "MeshRecords.h"
#include "PickContext.h"
#include "TraceOutput.h"
#include "cAtomIndex3D.h"
#include "cConstruct.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

// Builds, draws, stores and edits a mesh of indexed primitives whose vertices stay in element
// coordinates under a matrix. Importers add vertices first, by a backward search or through a
// hashed cell index that gives the same answers, and then the faces that use the returned indices;
// small faces are merged to cut the number of draw calls. Loading checks the attractor indices
// against the vertices read before them. Edit reads construction points and runs one of three
// actions, each of which finds or rewrites vertices through the matrix. The build counters and the
// edit form are process-wide state shared by the elements.
cMultiBuildStats &MultiBuildStats()
{
  static cMultiBuildStats stats;
  return stats;
}

namespace {

MultiEditFormFn DefaultForm()
{
  return [](void *parent, bool &normalise, bool &isolate, bool &insert) {
    return DialogInput(static_cast<HWND>(parent), 0, "Modify",
                       "Normaliser Matrice %B;Isoler surface pointée. %B;Insérer triangle. %B;", &normalise, &isolate,
                       &insert);
  };
}

// The function-local static is set to the default dialog on first use. It is returned by reference
// so that SetMultiEditForm can swap the stored form in place.
MultiEditFormFn &EditForm()
{
  static MultiEditFormFn form = DefaultForm();
  return form;
}

cVector3D Position(const cMultiVertex3D &v)
{
  return {v.x, v.y, v.z};
}

// The equality of AddVertexUnique: position within 0.001, normal within 0.005, s and t within 0.001.
bool SameVertex(const cMultiVertex3D &w, const cMultiVertex3D &v)
{
  // The limits are inclusive, and a NaN component fails its comparison, so such a vertex matches
  // nothing, not even its own copy. The relation is not transitive: x = 0, 0.0008 and 0.0016 match
  // pairwise between neighbours but not from first to last, so the result depends on the order of
  // adding.
  return std::fabs(w.x - v.x) <= 0.001f && std::fabs(w.y - v.y) <= 0.001f && std::fabs(w.z - v.z) <= 0.001f &&
         std::fabs(w.nx - v.nx) <= 0.005f && std::fabs(w.ny - v.ny) <= 0.005f && std::fabs(w.nz - v.nz) <= 0.005f &&
         std::fabs(w.u - v.u) <= 0.001f && std::fabs(w.v - v.v) <= 0.001f;
}

using Triangle = std::array<int32_t, 3>;

} // namespace

MultiEditFormFn SetMultiEditForm(MultiEditFormFn form)
{
  // An empty function puts the default dialog back. The form replaced is returned, so a caller can
  // restore it afterwards.
  return std::exchange(EditForm(), form ? std::move(form) : DefaultForm());
}

// ---- protocol ---------------------------------------------------------------------------------------

bool cAtomMulti3D::FacesComplete() const
{
  // The explicit empty test is needed because all_of answers true for an empty list.
  return !faces.empty() &&
         std::all_of(faces.begin(), faces.end(), [](const cMultiFace3D &f) { return f.indices.size() >= 3; });
}

void cAtomMulti3D::Dump()
{
  cAtomMat3D::Dump();
  TracePrintf("Points = %d\n", int(vertices.size()));
  TracePrintf("Faces = %d\n", int(faces.size()));
  TracePrintf("Mouse attractors vertices count = %d\n", int(attractors.size()));
  TracePrintf("Color stock count = %d\n", int(colourStock.size()));
  TracePrintf("OK = %s\n", FacesComplete() ? "Yes" : "No");
}

void cAtomMulti3D::Draw(uint32_t drawFlags)
{
  if (vertices.empty() || faces.empty()) {
    cAtomMat3D::Draw(drawFlags);
    return;
  }
  cGlTrapCall *trap = CurrentTrap;
  // The matrix is pushed only after BeginElement accepts the element, so this early return leaves
  // nothing to undo.
  if (!trap->BeginElement(this))
    return;
  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  // Two-sided drawing starts at kModeLit, except in kModeFunction when bit 0 of CurrentDrawFlags
  // is set. The result is kept in a constant because the same condition must decide the reset
  // after the faces.
  const bool twoSided = CurrentDrawMode >= kModeLit && !(CurrentDrawMode == kModeFunction && (CurrentDrawFlags & 1));
  if (twoSided) {
    trap->SetTwoSided(true);
    // A mirroring matrix turns counter-clockwise faces clockwise on screen, so the front-face rule
    // is flipped to keep front and back sides the right way round.
    trap->SetFrontFaceCW((flags & kFlagMirrored) != 0);
  }
  trap->SetMaterial(&material, false);
  // The vertex struct is handed over as raw interleaved floats, so its member order and 32-byte
  // size are part of the drawing contract; an added member would shift what is read as normal and
  // position.
  trap->SetVertexArray({reinterpret_cast<const float *>(vertices.data()), int32_t(vertices.size())});
  for (const cMultiFace3D &face : faces)
    if (face.kind >= kFacePoints && face.kind <= kFacePolygon && !face.indices.empty())
      trap->DrawElements(face.kind, int32_t(face.indices.size()),
                         reinterpret_cast<const uint32_t *>(face.indices.data()));
  // Face orientation and two-sidedness are put back so that the next element drawn does not
  // inherit them.
  if (twoSided) {
    trap->SetFrontFaceCW(false);
    trap->SetTwoSided(false);
  }
  trap->PopMatrix();
}

void cAtomMulti3D::EnumPoints()
{
  // The matrix comes from the virtual GetMatrix here, while drawing and extent use m_matrix
  // directly, so an override of GetMatrix changes the pick points alone.
  const cMatrix3D &matrix = *GetMatrix();
  auto emit = [&](const cMultiVertex3D &v) {
    cVector3D p = Position(v);
    Matrix3DTransformPoint(matrix, p);
    EmitPickPoint(p.x, p.y, p.z, 0);
  };
  if (attractors.empty()) {
    for (const cMultiVertex3D &v : vertices)
      emit(v);
    return;
  }
  for (int32_t index : attractors)
    if (index >= 0 && size_t(index) < vertices.size())
      emit(vertices[size_t(index)]);
}

void cAtomMulti3D::UpdateMirroredFlag()
{
  // Just the mirrored bit is set or cleared; the other bits, kept as read from a record, pass
  // through.
  flags = MatrixIsMirroring(m_matrix.m) ? (flags | kFlagMirrored) : (flags & ~kFlagMirrored);
}

void cAtomMulti3D::Transform3D(const cMatrix3D &transform)
{
  cAtomMat3D::Transform3D(transform); // matrix x M, roty
  // Must follow the base call, since the flag is derived from the matrix that call has just
  // changed.
  UpdateMirroredFlag();
}

void cAtomMulti3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  if (vertices.empty()) {
    cAtomMat3D::ExtentPoints(outer, box);
    return;
  }
  // The pass must stay in scope during the loop: AddExtentPoint receives coordinates only, and the
  // matrix, outer matrix and box are given to the pass.
  cExtentPass pass(&m_matrix, outer, box);
  for (const cMultiVertex3D &v : vertices)
    AddExtentPoint(v.x, v.y, v.z);
}

void cAtomMulti3D::CopyFrom(const cAtomMulti3D &source)
{
  cAtomMat3D::CopyFrom(source);
  vertices = source.vertices;
  colourStock = source.colourStock;
  attractors = source.attractors;
  faces = source.faces;
  flags = source.flags;
}

cAtom *cAtomMulti3D::Clone() const
{
  // The caller owns the new element. A derived kind needs its own Clone, since this one creates a
  // plain cAtomMulti3D.
  auto *copy = new cAtomMulti3D;
  copy->CopyFrom(*this);
  return copy;
}

// ---- record -----------------------------------------------------------------------------------------

bool cAtomMulti3D::Save(cVirtualArc &arc)
{
  // The order written is base record, version, flags, vertices, colour stock, attractor count and
  // indices, then faces. Load reads the same order, so a change here needs the same change there
  // and a new version number. The first failed write stops the record.
  if (!cAtomMat3D::Save(arc) || !arc.WriteValue(kRecordVersion) || !arc.WriteValue(flags) ||
      !SaveMeshVertices(arc, vertices) || !SaveColourStock(arc, colourStock) ||
      !arc.WriteValue(int32_t(attractors.size())))
    return false;
  for (int32_t index : attractors)
    if (!arc.WriteValue(index))
      return false;
  return SaveMeshFaces(arc, faces);
}

bool cAtomMulti3D::Load(cVirtualArc &arc)
{
  vertices.clear();
  colourStock.clear();
  attractors.clear();
  faces.clear();
  int32_t version = 0, attractorCount = 0;
  // The count is checked against the bytes left before the resize, so a damaged record cannot ask
  // for a huge allocation. The product is taken in 64 bits: 0x40000000 x 4 is 2^32, which would
  // wrap to 0 in 32 bits and pass the test.
  if (!cAtomMat3D::Load(arc) || !arc.ReadValue(version) || version != kRecordVersion || !arc.ReadValue(flags) ||
      !LoadMeshVertices(arc, vertices) || !LoadColourStock(arc, colourStock) || !arc.ReadValue(attractorCount) ||
      attractorCount < 0 || !arc.HasBytes(uint64_t(attractorCount) * 4))
    return false;
  attractors.resize(size_t(attractorCount));
  for (int32_t &index : attractors)
    if (!arc.ReadValue(index) || index < 0 || size_t(index) >= vertices.size())
      return false;
  // Any face kind is kept (the scripted kind stores codes of its own); only kinds 0 to 9 are drawn.
  return LoadMeshFaces(arc, faces, vertices.size(), nullptr);
}

// ---- building -----------------------------------------------------------------------------------------

void cAtomMulti3D::AddFace(const cMultiFace3D &face)
{
  // AppendMergedFace decides whether the face joins the last one, and the counters follow its
  // answer. A dropped face is counted nowhere.
  switch (AppendMergedFace(faces, face, kMergeLimit)) {
  case cFaceAppend::Merged:
    ++MultiBuildStats().facesMerged;
    break;
  case cFaceAppend::Appended:
    ++MultiBuildStats().facesAppended;
    break;
  case cFaceAppend::Dropped:
    break;
  }
}

int32_t cAtomMulti3D::AddVertexUnique(const cMultiVertex3D &vertex)
{
  ++MultiBuildStats().vertexCalls;
  // The walk runs from the newest vertex to the oldest, so the highest matching index wins. Each
  // call may visit the whole array, which makes adding many vertices quadratic; cMultiVertexIndex
  // avoids that.
  for (size_t i = vertices.size(); i-- > 0;)
    if (SameVertex(vertices[i], vertex)) {
      ++MultiBuildStats().verticesReused;
      return int32_t(i);
    }
  vertices.push_back(vertex);
  return int32_t(vertices.size() - 1);
}

namespace {

// Cells four times the position tolerance wide; a search looks at the cells that the tolerance
// box around the position meets (one or two per axis, rarely three), widened a little beyond the
// tolerance so that no rounding of the bounds can leave a cell out: the cell of a coordinate never
// decreases as it grows.
constexpr double kCellSize = 0.004;
constexpr double kSearchReach = 0.0011;

int64_t CellCoordinate(double value)
{
  // Converting a NaN or an infinity to an integer is undefined, so such values are caught before
  // the division and floor.
  if (!std::isfinite(value))
    return INT64_MIN; // never within the tolerance of anything: a cell of its own
  // Floor, unlike truncation, keeps cells equally wide across zero: -0.001 falls in cell -1, not
  // in cell 0. The clamp keeps huge floats within the int64 range and leaves room for the search
  // loops to step one past the last cell. Coordinates sharing a clamped cell are still told apart
  // by SameVertex.
  return int64_t(std::clamp(std::floor(value / kCellSize), -4e18, 4e18));
}

} // namespace

// Mixes the three coordinates in unsigned arithmetic, where overflow wraps by definition. The
// table uses only the low bits of the result, so the closing shifts and multiplication carry the
// high bits down into them.
size_t cMultiVertexIndex::HashOf(const Cell &c)
{
  uint64_t h = uint64_t(c.x) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(c.y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  h ^= uint64_t(c.z) + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return size_t(h ^ (h >> 32));
}

cMultiVertexIndex::Cell cMultiVertexIndex::CellOf(const cMultiVertex3D &v)
{
  return {CellCoordinate(v.x), CellCoordinate(v.y), CellCoordinate(v.z)};
}

int32_t cMultiVertexIndex::Newest(const Cell &c) const
{
  // An unbuilt table has no slots, and the mask of size 0 would be all ones and index outside it.
  if (slots.empty())
    return -1;
  const size_t mask = slots.size() - 1;
  // Linear probing wraps round by the mask, which works because the slot count is a power of two.
  // A free slot ends the search, since slots are never freed singly; the table is at most half
  // used, so a free one is always met.
  for (size_t i = HashOf(c) & mask;; i = (i + 1) & mask) {
    const Slot &slot = slots[i];
    if (slot.newest < 0)
      return -1;
    if (slot.cell == c)
      return slot.newest;
  }
}

void cMultiVertexIndex::Grow()
{
  std::vector<Slot> old = std::move(slots);
  // Starting at 64 and doubling keeps the size a power of two. Every slot has to be placed again
  // because the mask, and so its home position, has changed.
  slots.assign(std::max<size_t>(64, old.size() * 2), Slot{{0, 0, 0}, -1});
  const size_t mask = slots.size() - 1;
  for (const Slot &slot : old)
    if (slot.newest >= 0) {
      size_t i = HashOf(slot.cell) & mask;
      while (slots[i].newest >= 0)
        i = (i + 1) & mask;
      // The slot moves as a whole with the head of its chain. The links in older are vertex
      // indices, not slot positions, so they stay valid.
      slots[i] = slot;
    }
}

// Puts a vertex at the head of its cell's chain. Indices must arrive in ascending order, because
// AddUnique relies on chains that descend. With vertices 3, 7 and 9 in one cell, newest is 9,
// older[9] is 7, older[7] is 3 and older[3] is -1.
void cMultiVertexIndex::Insert(const cMultiVertex3D &v, int32_t index)
{
  // Growth comes before the mask and slot are worked out, since it changes both. With 64 slots, 32
  // cells fit; the next insertion gives 2 x 33 = 66 and doubles the table to 128.
  if (2 * (used + 1) > slots.size())
    Grow();
  const Cell c = CellOf(v);
  const size_t mask = slots.size() - 1;
  size_t i = HashOf(c) & mask;
  while (slots[i].newest >= 0 && !(slots[i].cell == c))
    i = (i + 1) & mask;
  if (older.size() <= size_t(index))
    older.resize(size_t(index) + 1, -1);
  if (slots[i].newest < 0) {
    slots[i].cell = c;
    ++used;
    older[size_t(index)] = -1;
  } else {
    older[size_t(index)] = slots[i].newest;
  }
  slots[i].newest = index;
}

// Forgetting the mesh pointer makes the next AddUnique rebuild the table from that mesh's
// vertices.
void cMultiVertexIndex::Reset()
{
  mesh = nullptr;
  indexed = 0;
  slots.clear();
  used = 0;
  older.clear();
}

int32_t cMultiVertexIndex::AddUnique(cAtomMulti3D &target, const cMultiVertex3D &vertex)
{
  // Another mesh or a changed vertex count starts a full rebuild, with the vertices inserted in
  // index order. One index used in turn on two meshes would rebuild at each switch, so give each
  // mesh its own.
  if (mesh != &target || indexed != target.vertices.size()) {
    Reset();
    mesh = &target;
    older.reserve(target.vertices.size());
    for (size_t i = 0; i < target.vertices.size(); ++i)
      Insert(target.vertices[i], int32_t(i));
    indexed = target.vertices.size();
  }
  ++MultiBuildStats().vertexCalls;
  // The last matching vertex, as the backward walk of AddVertexUnique finds it: each cell's chain
  // runs from its newest vertex to its oldest.
  int32_t found = -1;
  // A vertex with a position that is not finite can match nothing under SameVertex, so the search
  // is skipped and the vertex is appended.
  const bool finite = std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.z);
  if (finite) {
    // The bounds are the coordinate plus and minus 0.0011. At x = 0.0035 they are 0.0024 and
    // 0.0046, so cells 0 and 1 are searched; at x = 0.002 both lie in cell 0.
    const int64_t x0 = CellCoordinate(double(vertex.x) - kSearchReach), x1 = CellCoordinate(double(vertex.x) + kSearchReach);
    const int64_t y0 = CellCoordinate(double(vertex.y) - kSearchReach), y1 = CellCoordinate(double(vertex.y) + kSearchReach);
    const int64_t z0 = CellCoordinate(double(vertex.z) - kSearchReach), z1 = CellCoordinate(double(vertex.z) + kSearchReach);
    // Visits the cells in the box and keeps the highest matching index. Chains descend, so a walk
    // can stop at its first match, or as soon as its index is no longer above the best found in
    // another cell; the same test ends it at -1.
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t z = z0; z <= z1; ++z)
          for (int32_t i = Newest({x, y, z}); i > found; i = older[size_t(i)])
            if (SameVertex(target.vertices[size_t(i)], vertex)) {
              found = i;
              break;
            }
  }
  if (found >= 0) {
    ++MultiBuildStats().verticesReused;
    return found;
  }
  target.vertices.push_back(vertex);
  const int32_t index = int32_t(target.vertices.size() - 1);
  Insert(vertex, index);
  // Keeping the count in step with the array stops the next call from taking this addition for an
  // outside change and rebuilding.
  indexed = target.vertices.size();
  return index;
}

bool cAtomMulti3D::FindVertex(const cVector3D &point, int32_t &index, bool throughMatrix) const
{
  // Walks backward, so the newest of several vertices at one place is found. Through the matrix,
  // each vertex is transformed rather than the point inverted, so the tolerance is measured in
  // model units and a singular matrix needs no special case. The index is left untouched when
  // nothing is found.
  for (size_t i = vertices.size(); i-- > 0;) {
    cVector3D p = Position(vertices[i]);
    if (throughMatrix)
      Matrix3DTransformPoint(m_matrix, p);
    if (std::fabs(p.x - point.x) <= 5e-4f && std::fabs(p.y - point.y) <= 5e-4f && std::fabs(p.z - point.z) <= 5e-4f) {
      index = int32_t(i);
      return true;
    }
  }
  return false;
}

const cColor3D &cAtomMulti3D::GetStockColor(int32_t colourIndex) const
{
  return MeshStockColor(colourStock, colourIndex, material);
}

// Each pass gives a face at most one partner and passes repeat until none joins; every join
// removes a face, so this ends. Sizes 3000, 1200 and 900 in one colour: 3000 + 1200 is too large,
// 3000 + 900 gives 3900, and the next pass finds 3900 + 1200 too large, leaving two faces.
int32_t cAtomMulti3D::MergeTriangleRuns()
{
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < faces.size(); ++i) {
      cMultiFace3D &face = faces[i];
      if (face.kind != kFaceTriangles || face.indices.size() >= kRunMergeStart)
        continue;
      for (size_t j = i + 1; j < faces.size(); ++j) {
        const cMultiFace3D &later = faces[j];
        if (later.kind == kFaceTriangles && later.colour == face.colour &&
            face.indices.size() + later.indices.size() < kMergeLimit) {
          face.indices.insert(face.indices.end(), later.indices.begin(), later.indices.end());
          // Erasing at j, which is beyond i, leaves the reference face valid but not later, so the
          // loop is left at once and the search resumes in the next pass.
          faces.erase(faces.begin() + std::ptrdiff_t(j));
          merged = true;
          break;
        }
      }
    }
  }
  return int32_t(faces.size());
}

// ---- edit actions -------------------------------------------------------------------------------------

void cAtomMulti3D::NormaliseMatrix()
{
  const cMatrix3D &M = m_matrix;
  // Normals go by the inverse transpose of the linear part; a singular matrix leaves them alone.
  cMatrix3D inverse = M;
  const bool invertible = Matrix3DInvert(inverse);
  for (cMultiVertex3D &v : vertices) {
    cVector3D p = Position(v);
    Matrix3DTransformPoint(M, p);
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    if (!invertible)
      continue;
    // Row vector n times the transpose of the inverse: component c is the dot product of n with
    // row c of the inverse.
    const double n[3] = {v.nx, v.ny, v.nz};
    double out[3];
    for (int c = 0; c < 3; ++c)
      out[c] = n[0] * inverse.m[4 * c] + n[1] * inverse.m[4 * c + 1] + n[2] * inverse.m[4 * c + 2];
    const double before = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double after = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // A zero normal stays as it is instead of being divided by zero. For a scale of 2 along x,
    // (0.6, 0.8, 0) becomes (0.3, 0.8, 0) of length 0.854, and rescaling to length 1 gives about
    // (0.351, 0.936, 0).
    if (after > 0 && std::isfinite(after)) {
      v.nx = float(out[0] * before / after);
      v.ny = float(out[1] * before / after);
      v.nz = float(out[2] * before / after);
    }
  }
  // Must come last: M refers to m_matrix itself, and the loop above still reads it for each
  // vertex.
  Matrix3DIdentity(m_matrix);
}

bool cAtomMulti3D::InsertTriangle(const std::vector<cVector3D> &points)
{
  if (points.size() != 3)
    return false;
  int32_t index[3];
  for (int k = 0; k < 3; ++k)
    if (!FindVertex(points[size_t(k)], index[k], true))
      return false;
  // Two points close together can find the same vertex, which would give a triangle without area.
  if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2])
    return false;
  // The new triangle must touch an existing triangle face, from which it takes its colour; without
  // one the insertion is refused.
  const auto face = std::find_if(faces.begin(), faces.end(), [&](const cMultiFace3D &f) {
    return f.kind == kFaceTriangles && std::any_of(f.indices.begin(), f.indices.end(), [&](int32_t i) {
             return i == index[0] || i == index[1] || i == index[2];
           });
  });
  if (face == faces.end())
    return false;
  cMultiFace3D triangle;
  triangle.kind = kFaceTriangles;
  // The colour is copied before AddFace, which may grow the face list and invalidate the iterator.
  triangle.colour = face->colour;
  triangle.indices = {index[0], index[1], index[2]};
  AddFace(triangle);
  MergeTriangleRuns();
  return true;
}

cAtomMulti3D *cAtomMulti3D::IsolateSurface(const std::vector<cVector3D> &points)
{
  if (!FacesComplete())
    return nullptr;
  std::vector<int32_t> seeds;
  for (const cVector3D &p : points) {
    int32_t index = 0;
    if (FindVertex(p, index, true))
      seeds.push_back(index);
  }
  if (seeds.empty())
    return nullptr;
  // Every triangle of the triangle faces, in face order; the rest list keeps that order.
  std::vector<Triangle> triangles;
  for (const cMultiFace3D &face : faces)
    if (face.kind == kFaceTriangles)
      for (size_t i = 0; i + 2 < face.indices.size(); i += 3)
        triangles.push_back({face.indices[i], face.indices[i + 1], face.indices[i + 2]});
  // inRest marks the triangles not yet picked. Each seed takes just the first such triangle that
  // uses its vertex; the flood then reaches the others through shared edges.
  std::vector<bool> inRest(triangles.size(), true);
  std::vector<size_t> picked;
  for (int32_t seed : seeds)
    for (size_t t = 0; t < triangles.size(); ++t)
      if (inRest[t] && std::find(triangles[t].begin(), triangles[t].end(), seed) != triangles[t].end()) {
        inRest[t] = false;
        picked.push_back(t);
        break;
      }
  // Edges (unordered vertex pairs) to the triangles holding them.
  std::map<std::pair<int32_t, int32_t>, std::vector<size_t>> edges;
  // Ordering the pair makes both directions of an edge one key, as neighbours usually run along it
  // in opposite directions. Edges are compared by vertex index: triangles that meet in space but
  // use separate vertices, as at a crease with two normals, are not connected.
  auto edgeKey = [](int32_t a, int32_t b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
  for (size_t t = 0; t < triangles.size(); ++t)
    for (int e = 0; e < 3; ++e)
      edges[edgeKey(triangles[t][size_t(e)], triangles[t][size_t((e + 1) % 3)])].push_back(t);
  // Flood: the rest triangles sharing an edge with the current one join the end of the picked
  // list in rest-list order, and are walked in their turn.
  for (size_t walk = 0; walk < picked.size(); ++walk) {
    // The picked list grows during this walk, so it is indexed and its size is tested again each
    // time. With triangles (0,1,2), (2,1,3) and (4,5,6) and seed 0, the first brings in the second
    // through edge 1-2, and the third stays in the rest.
    const Triangle current = triangles[picked[walk]];
    std::vector<size_t> joining;
    for (int e = 0; e < 3; ++e)
      for (size_t t : edges[edgeKey(current[size_t(e)], current[size_t((e + 1) % 3)])])
        if (inRest[t]) {
          // Cleared at once, so a triangle sharing two edges with the current one joins only once.
          inRest[t] = false;
          joining.push_back(t);
        }
    std::sort(joining.begin(), joining.end());
    picked.insert(picked.end(), joining.begin(), joining.end());
  }
  std::vector<size_t> rest;
  for (size_t t = 0; t < triangles.size(); ++t)
    if (inRest[t])
      rest.push_back(t);

  // Builds a new element from a list of triangles with its own compact vertex array, or null for
  // an empty list. Colour -1 selects the element's own material, which suits a part that receives
  // no colour stock.
  auto buildPart = [&](const std::vector<size_t> &list) -> std::unique_ptr<cAtomMulti3D> {
    if (list.empty())
      return nullptr;
    auto part = std::make_unique<cAtomMulti3D>();
    part->m_matrix = m_matrix;
    part->material.Assign(material);
    std::map<int32_t, int32_t> newIndex;
    size_t added = 0;
    for (size_t t : list) {
      cMultiFace3D face;
      face.kind = kFaceTriangles;
      face.colour = -1;
      for (int32_t old : triangles[t]) {
        // The proposed number is the current vertex count and is used only for an index not met
        // before. For triangles (4,5,6) and (6,5,9), the vertices become 0, 1, 2 and 3, and the
        // second triangle is stored as (2,1,3).
        auto [it, fresh] = newIndex.try_emplace(old, int32_t(part->vertices.size()));
        if (fresh)
          part->vertices.push_back(vertices[size_t(old)]);
        face.indices.push_back(it->second);
      }
      part->AddFace(face);
      if (++added % 1000 == 0)
        TracePrintf("Added %d kfaces\n", int(added / 1000));
    }
    part->UpdateMirroredFlag();
    return part;
  };
  std::unique_ptr<cAtomMulti3D> restPart = buildPart(rest);
  std::unique_ptr<cAtomMulti3D> pickedPart = buildPart(picked);
  // Both parts are finished before this element is touched, so returning here, for instance when
  // the flood reached every triangle, leaves it unchanged.
  if (!restPart || !pickedPart)
    return nullptr;
  vertices = std::move(restPart->vertices);
  faces = std::move(restPart->faces);
  // The faces now use colour -1, and the old attractor indices refer to the replaced vertex array,
  // so neither list may be kept.
  colourStock.clear();
  attractors.clear();
  flags = restPart->flags;
  MergeTriangleRuns();
  pickedPart->MergeTriangleRuns();
  return pickedPart.release();
}

int32_t cAtomMulti3D::Edit(void *parentWindow, void *pointer)
{
  // The pointer must have been passed as a cConstruct3D; a cast from void* cannot check or adjust
  // it.
  auto *construct = static_cast<cConstruct3D *>(pointer);
  if (!construct)
    return 0;
  bool normalise = true, isolate = false, insert = false;
  if (!EditForm()(parentWindow, normalise, isolate, insert))
    return 0;
  cConstruct &points = *construct;
  auto positions = [&] {
    std::vector<cVector3D> out;
    for (int32_t i = 1; i <= points.Count(); ++i) // counted from 1
      out.push_back({float(points.Coordinate(0, i)), float(points.Coordinate(1, i)), float(points.Coordinate(2, i))});
    return out;
  };
  // One action runs per call, with insertion before isolation before normalising. Since normalise
  // starts ticked, ticking another box is enough to choose that action instead.
  if (insert) {
    // A refused insertion changes nothing: the points stay for another try.
    if (!InsertTriangle(positions()))
      return 0;
    points.Clear();
    return 1;
  }
  if (isolate) {
    cAtomMulti3D *part = IsolateSurface(positions());
    if (!part)
      return 0;
    part->Select(true);
    // The new part is linked in directly after this element. Its next must be set before this
    // element's next is overwritten, or the remainder of the list would be lost.
    part->next = next;
    part->owner = owner;
    next = part;
    points.Clear();
    return 1;
  }
  if (normalise) {
    NormaliseMatrix();
    // The rotation is now baked into the vertices along with the matrix, so the separate angle
    // returns to zero.
    roty = 0;
    points.Clear();
    return 1;
  }
  return 0;
}
