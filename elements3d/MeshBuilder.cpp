// The mesh builder: primitives into faces and vertices of an indexed mesh, the tessellation of general polygons, normal
// smoothing.
#include "MeshBuilder.h"

#include "TraceOutput.h"
#include "cAtomIndex3D.h"
#include "ExchangeText.h"
#include "cPolygTess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

// Turns primitives given vertex by vertex into the vertex and face arrays of an indexed mesh.
// BeginPrimitive opens a primitive in the one shared state, AddVertex transforms a point and
// appends it to the element, AddIndex lists its number, and EndPrimitive makes faces from the
// list; one primitive is open at a time. A general polygon becomes contour faces for line modes
// and, through TessellateFace, triangle faces for shaded modes. SmoothNormals works on the
// finished vertices, and FillMeshFromPolygons drives the whole sequence for a list of polygons.
constexpr float kDefaultNormal = 0.57735f;    // each component of the normal of a degenerate direction
constexpr float kSmoothCosine = 0.9396926f;   // cos 20 degrees
constexpr uint32_t kContourBit = 0x80000000u; // face entry handed to the tessellator: starts a contour
// Strips the contour bit and the three bits below it, which leaves room for indices 0 to
// 268435455.
constexpr uint32_t kEntryIndexMask = 0x0FFFFFFFu;

// v / |v|, or the default direction when |v| is not above 2^-23.
void NormaliseOrDefault(float &x, float &y, float &z)
{
  // Squares are summed in double: a component of 1e30 would overflow when squared in single
  // precision.
  const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
  // Written as a negated comparison so that a NaN length also takes the default direction.
  if (!(length > kDegenerateLength)) {
    x = y = z = kDefaultNormal;
    return;
  }
  x = float(x / length);
  y = float(y / length);
  z = float(z / length);
}

// Leaves the builder with no open primitive and an empty index list, then throws.
[[noreturn]] void RefuseEnd(MeshBuilderState &state, const char *why)
{
  // Closing the primitive here lets the next BeginPrimitive succeed. Vertices that AddVertex has
  // already appended stay in the element.
  state.indexList.clear();
  state.primitiveStart = 0;
  state.mode = kBuildNone;
  state.target = nullptr;
  throw cMeshBuilderError(why);
}

} // namespace

bool IsBuilderFaceKind(int32_t kind)
{
  return (kind >= 0 && kind <= 9) || kind == kFaceTessTriangles || kind == kFaceTessStrip || kind == kFaceTessFan ||
         kind == kFaceContour;
}

MeshBuilderState &MeshBuilder()
{
  // Constructed on the first call, so the state exists whenever a caller asks for it. All the
  // builder methods, static and member, work on this one object.
  static MeshBuilderState state;
  return state;
}

// ---- matrix stack -----------------------------------------------------------------------------------------

void cMatrixStackPair3D::LoadIdentity()
{
  Entry &e = Top();
  Matrix3DIdentity(e.transform);
  Matrix3DIdentity(e.normalMatrix);
  e.normalValid = true;
}

void cMatrixStackPair3D::UpdateNormalMatrix()
{
  Entry &e = Top();
  if (e.normalValid)
    return;
  // Normals need the inverse transpose to stay perpendicular under uneven scaling. With x doubled,
  // the surface direction (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0) becomes (0.5, 1,
  // 0): their product is still 0.
  e.normalMatrix = e.transform;
  Matrix3DInvert(e.normalMatrix); // a singular transform stays as it is
  Matrix3DTranspose(e.normalMatrix);
  e.normalValid = true;
}

bool cMatrixStackPair3D::Push()
{
  if (top + 1 >= kDepth)
    return false;
  // The copy includes the normal matrix and its valid flag, so a push costs no new inversion. From
  // the bottom entry 15 pushes succeed and the 16th is refused.
  entries[top + 1] = entries[top];
  ++top;
  return true;
}

bool cMatrixStackPair3D::Pop()
{
  if (top == 0)
    return false;
  --top;
  return true;
}

void cMatrixStackPair3D::SetTop(const cMatrix3D &transform)
{
  Top().transform = transform;
  // Without this AddVertex would go on transforming normals with the matrix of the previous
  // transform.
  Top().normalValid = false;
}

void Matrix3DTransformXYZW(const cMatrix3D &matrix, float &x, float &y, float &z, float &w)
{
  const double *m = matrix.m;
  // The inputs are copied first because the references are overwritten one by one while later rows
  // still need the old values. There is no division by w.
  const double X = x, Y = y, Z = z, W = w;
  x = float(X * m[0] + Y * m[4] + Z * m[8] + W * m[12]);
  y = float(X * m[1] + Y * m[5] + Z * m[9] + W * m[13]);
  z = float(X * m[2] + Y * m[6] + Z * m[10] + W * m[14]);
  w = float(X * m[3] + Y * m[7] + Z * m[11] + W * m[15]);
}

// ---- builder state ----------------------------------------------------------------------------------------

void BuilderTexCoord(const cVector3D &p)
{
  MeshBuilderState &b = MeshBuilder();
  const float ax = std::fabs(b.normal[0]), ay = std::fabs(b.normal[1]), az = std::fabs(b.normal[2]);
  const double *m = b.stack.Top().transform.m;
  const float qx = float(p.x - m[12]), qy = float(p.y - m[13]), qz = float(p.z - m[14]);
  float s, t;
  // A normal of (0.9, 0.1, 0) takes (z, y) as coordinates. With three equal components both tests
  // fail and the last branch takes (x, y).
  if (ax > ay && ax > az) {
    s = qz;
    t = qy;
  } else if (ay > az) {
    s = qx;
    t = qz;
  } else {
    s = qx;
    t = qy;
  }
  if (b.textureExchange)
    std::swap(s, t);
  // Offsets are added after the exchange, so textureOffset[0] goes to u in either case. For normal
  // (0, 0, 1), point (5, 7, 3), translation (1, 2, 0) and offset (10, 0), the pair (4, 5) gives
  // (14, 5), or (15, 4) when exchanged.
  b.texCoord[0] = s + b.textureOffset[0];
  b.texCoord[1] = t + b.textureOffset[1];
}

void cAtomIndex3D::ResetBuilder()
{
  MeshBuilderState &b = MeshBuilder();
  SetNormal(0, 0, 1);
  b.texCoord[0] = b.texCoord[1] = 0;
  // Must come before LoadIdentity, which resets only the entry that is on top.
  b.stack.top = 0;
  b.autoTextureOff = true;
  b.textureOffset[0] = b.textureOffset[1] = 0;
  b.textureExchange = false;
  b.stack.LoadIdentity();
  b.mode = kBuildNone;
  b.primitiveStart = 0;
  b.target = nullptr;
}

void cAtomIndex3D::SetNormal(float x, float y, float z)
{
  MeshBuilderState &b = MeshBuilder();
  // Even a zero vector counts as given; it becomes the default direction. The flag makes AddVertex
  // use the normal at once and stops EndPrimitive from computing one, so vertices added earlier in
  // the same primitive keep the provisional normal they had.
  b.normalGiven = true;
  NormaliseOrDefault(x, y, z);
  b.normal[0] = x;
  b.normal[1] = y;
  b.normal[2] = z;
}

void cAtomIndex3D::BeginPrimitive(int32_t mode)
{
  MeshBuilderState &b = MeshBuilder();
  if (b.mode != kBuildNone)
    throw cMeshBuilderError("BeginPrimitive: a primitive is already open");
  if (mode != kBuildTriangles && mode != kBuildQuads && mode != kBuildConvexPolygon && mode != kBuildGeneralPolygon)
    throw cMeshBuilderError("BeginPrimitive: unknown primitive mode " + std::to_string(mode));
  b.mode = mode;
  b.primitiveStart = int32_t(b.indexList.size());
  b.autoTextureOff = false;
  // A normal set before this call no longer counts as given. It stays in the state as the starting
  // value that EndPrimitive keeps when it can't compute one, so a normal meant to be final has to
  // be set after BeginPrimitive.
  b.normalGiven = false;
  b.target = nullptr;
}

void cAtomIndex3D::AddIndex(int32_t number)
{
  MeshBuilderState &b = MeshBuilder();
  if (b.mode == kBuildNone)
    throw cMeshBuilderError("AddIndex: no primitive is open");
  // The sign marks a contour start and zero has no negative, hence numbering from 1. Whether a
  // number refers to an existing vertex is checked only in EndPrimitive.
  if (number == 0)
    throw cMeshBuilderError("AddIndex: vertex numbers start at 1");
  b.indexList.push_back(number);
}

int32_t cAtomIndex3D::AddVertex(const float *point)
{
  if (!point)
    throw cMeshBuilderError("AddVertex: no point");
  MeshBuilderState &b = MeshBuilder();
  if (b.target && b.target != this)
    throw cMeshBuilderError("AddVertex: the open primitive fills another element");
  // The first vertex ties the open primitive to this element, and a vertex or an EndPrimitive on
  // another element is then refused. Outside a primitive, vertices may go to any element.
  if (b.mode != kBuildNone)
    b.target = this;
  // Has to run before the normal matrix is read below; it does nothing while that matrix is still
  // valid.
  b.stack.UpdateNormalMatrix();
  const cMatrixStackPair3D::Entry &top = b.stack.Top();
  const double *M = top.transform.m;
  const double x = point[0], y = point[1], z = point[2];
  cIndexVertex3D v;
  v.x = float(x * M[0] + y * M[4] + z * M[8] + M[12]);
  v.y = float(x * M[1] + y * M[5] + z * M[9] + M[13]);
  v.z = float(x * M[2] + y * M[6] + z * M[10] + M[14]);
  if (b.normalGiven) {
    const double *N = top.normalMatrix.m;
    const double nx = b.normal[0], ny = b.normal[1], nz = b.normal[2];
    v.nx = float(nx * N[0] + ny * N[4] + nz * N[8] + N[12]);
    v.ny = float(nx * N[1] + ny * N[5] + nz * N[9] + N[13]);
    v.nz = float(nx * N[2] + ny * N[6] + nz * N[10] + N[14]);
    // Scaling in the normal matrix changes the length, so the result is brought back to unit
    // length.
    NormaliseOrDefault(v.nx, v.ny, v.nz);
    if (!b.autoTextureOff)
      BuilderTexCoord({point[0], point[1], point[2]});
  } else {
    // Provisional values: EndPrimitive replaces this normal, and the texture coordinates too
    // unless they are switched off, once the whole outline is known.
    v.nx = b.normal[0];
    v.ny = b.normal[1];
    v.nz = b.normal[2];
  }
  v.u = b.texCoord[0];
  v.v = b.texCoord[1];
  vertices.push_back(v);
  // The size after the append is the 1-based number that AddIndex expects: the first vertex of an
  // empty element answers 1.
  return int32_t(vertices.size());
}

int32_t cAtomIndex3D::AddContourVertex(float x, float y, float z, bool startsContour)
{
  // Checked before AddVertex, as otherwise the refusal would come from AddIndex with the vertex
  // already appended.
  if (MeshBuilder().mode == kBuildNone)
    throw cMeshBuilderError("AddContourVertex: no primitive is open");
  const float p[3] = {x, y, z};
  const int32_t number = AddVertex(p);
  AddIndex(startsContour ? -number : number);
  return number;
}

void cAtomIndex3D::EndPrimitive()
{
  MeshBuilderState &b = MeshBuilder();
  if (b.mode == kBuildNone)
    RefuseEnd(b, "EndPrimitive: no primitive is open");
  if (b.indexList.empty())
    RefuseEnd(b, "EndPrimitive: the primitive has no vertex");
  if (b.target && b.target != this)
    RefuseEnd(b, "EndPrimitive: the primitive's vertices went to another element");
  const int64_t vertexCount = int64_t(vertices.size());
  // Widened to 64 bits because the absolute value of the smallest 32-bit integer does not fit in
  // 32 bits.
  for (int32_t n : b.indexList)
    if (n == 0 || std::llabs(int64_t(n)) > vertexCount)
      RefuseEnd(b, "EndPrimitive: vertex number outside the element's vertices");

  const int32_t m = b.mode;
  b.mode = kBuildNone;
  b.target = nullptr;

  if (!b.normalGiven) {
    const int32_t start = std::clamp(b.primitiveStart, 0, int32_t(b.indexList.size()));
    const int64_t c = int64_t(b.indexList.size()) - start;
    if (c >= 3) {
      // The normal is computed from c consecutive vertices starting at the first listed one, not
      // by following the list, so it relies on the primitive's vertices having been appended in
      // order. When that run would pass the end of the array, the provisional normals stay.
      const int64_t first = std::llabs(int64_t(b.indexList[size_t(start)])) - 1;
      if (first + c <= vertexCount) {
        cVector3D normal{b.normal[0], b.normal[1], b.normal[2]};
        if (PolygonNormalToCurrent(int(c), &vertices[size_t(first)], normal)) {
          b.normal[0] = normal.x;
          b.normal[1] = normal.y;
          b.normal[2] = normal.z;
        }
        for (int64_t k = first; k < first + c; ++k) {
          cIndexVertex3D &v = vertices[size_t(k)];
          v.nx = b.normal[0];
          v.ny = b.normal[1];
          v.nz = b.normal[2];
          if (!b.autoTextureOff) {
            // The projection axis depends on the normal, so the coordinates can be computed only
            // after the normal is settled.
            BuilderTexCoord({v.x, v.y, v.z});
            v.u = b.texCoord[0];
            v.v = b.texCoord[1];
          }
        }
      }
    }
  }
  b.primitiveStart = int32_t(b.indexList.size());

  cIndexFace3D working;
  working.kind = int16_t(m);
  working.colour = -1;
  // In a general polygon a negative number closes the contour so far: {1, 2, 3, 4, -5, 6, 7} gives
  // contour faces {0, 1, 2, 3} and {4, 5, 6}. If the very first number is negative, the empty face
  // is dropped by AddFace. In the other modes the sign is simply removed.
  for (int32_t n : b.indexList) {
    if (n < 0) {
      n = -n;
      if (m == kBuildGeneralPolygon) {
        AddFace(working);
        working.indices.clear();
      }
    }
    working.indices.push_back(n - 1);
  }
  AddFace(working);

  // The tessellator needs all contours together to tell holes from outlines, so the list is passed
  // again as one face. A number of -5 becomes index 4 with the contour bit set.
  if (m == kBuildGeneralPolygon) {
    working.indices.clear();
    for (int32_t n : b.indexList)
      working.indices.push_back(n > 0 ? n - 1 : int32_t(uint32_t(-n - 1) | kContourBit));
    TessellateFace(working);
  }
  b.indexList.clear();
  b.primitiveStart = 0;
}

// ---- faces ------------------------------------------------------------------------------------------------

cFaceAppend AppendMergedFace(std::vector<cIndexFace3D> &faces, const cIndexFace3D &face, size_t mergeLimit)
{
  const size_t n = face.indices.size();
  if (n == 0 || (n < 3 && face.kind >= kFaceTriangles))
    return cFaceAppend::Dropped;
  // These kinds use their indices in fixed groups, so joined lists draw the same primitives.
  // Joining two strips, fans or polygons would connect them.
  const bool mergeable =
      face.kind == kFacePoints || face.kind == kFaceLines || face.kind == kFaceTriangles || face.kind == kFaceQuads;
  if (mergeable && !faces.empty()) {
    cIndexFace3D &last = faces.back();
    // The limit is compared with the size before the append, so a face may pass it: with a limit
    // of 100, a face of 99 indices still takes a triangle and ends at 102.
    if (last.kind == face.kind && last.colour == face.colour && last.indices.size() < mergeLimit) {
      last.indices.insert(last.indices.end(), face.indices.begin(), face.indices.end());
      return cFaceAppend::Merged;
    }
  }
  faces.push_back(face);
  return cFaceAppend::Appended;
}

void cAtomIndex3D::AddFace(const cIndexFace3D &face) { AppendMergedFace(faces, face, kMergeLimit); }

void cAtomIndex3D::TessellateFace(const cIndexFace3D &face)
{
  const int32_t count = int32_t(face.indices.size());
  // Entries are checked before any is used, so a refused face leaves the vertices and faces
  // untouched.
  for (int32_t entry : face.indices)
    if ((uint32_t(entry) & kEntryIndexMask) >= vertices.size())
      throw cMeshBuilderError("TessellateFace: vertex index outside the element's vertices");
  if (count < 3)
    return;
  for (int32_t entry : face.indices) {
    const cIndexVertex3D &v = vertices[uint32_t(entry) & kEntryIndexMask];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      TracePrintf("Mesh builder: a polygon with a non-finite coordinate is not tessellated\n");
      return;
    }
  }
  // The store holds the whole face, however large (it grows by pages): input position i is record i.
  cTrapVertexStore &store = TrapVertices();
  int32_t contourStart = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t entry = uint32_t(face.indices[size_t(i)]);
    const cIndexVertex3D &v = vertices[entry & kEntryIndexMask];
    TrapVertex &r = store.At(i);
    r.x = v.x;
    r.y = v.y;
    r.z = v.z;
    r.nx = v.nx;
    r.ny = v.ny;
    r.nz = v.nz;
    r.s = v.u;
    r.t = v.v;
    r.flags = 0;
    // A contour of fewer than three vertices, or one starting among the last two, is no contour.
    if ((entry & kContourBit) && i > contourStart + 2 && i < count - 2) {
      // With 7 entries a mark at 4 is accepted, since 4 > 2 and 4 < 5. An ignored mark leaves its
      // vertex in the running contour.
      r.flags = kTrapVertexContourStart;
      contourStart = i;
    }
  }
  cPolygTess tess;
  if (!tess.Tessellate(count))
    TracePrintf("Mesh builder: the tessellation of a polygon of %d vertices reported an error\n", int(count));
  // Vertices made where contours cross join the element's vertex array.
  std::unordered_map<int32_t, int32_t> crossings;
  auto indexOf = [&](int32_t record) {
    // Records below count are input corners and map back to their own index. Higher ones were made
    // by the tessellator; the map gives each a single new vertex however many triangles share it.
    if (record < count)
      return int32_t(uint32_t(face.indices[size_t(record)]) & kEntryIndexMask);
    auto [it, added] = crossings.try_emplace(record, int32_t(vertices.size()));
    if (added) {
      const TrapVertex &r = store.At(record);
      cIndexVertex3D v;
      v.u = r.s;
      v.v = r.t;
      v.nx = r.nx;
      v.ny = r.ny;
      v.nz = r.nz;
      v.x = float(r.x);
      v.y = float(r.y);
      v.z = float(r.z);
      vertices.push_back(v);
    }
    return it->second;
  };
  // A diagonal through a corner (a concave corner on the line between two others) comes out as a
  // triangle of no area, which leaves that corner inside its neighbour's edge: such a polygon's
  // triangles are folded (RemoveFlatTriangles) and kept as plain triangles. The corners are of
  // single precision: flat within a few of its units.
  std::vector<std::array<int32_t, 3>> triangles;
  tess.ForEachTriangle([&](int32_t a, int32_t b, int32_t c) { triangles.push_back({a, b, c}); });
  const size_t before = triangles.size();
  RemoveFlatTriangles(triangles, 1e-6);
  bool folded = triangles.size() != before;
  // Folding can change triangles without changing their number, so an equal count still needs a
  // comparison one by one.
  if (!folded) {
    size_t k = 0;
    tess.ForEachTriangle([&](int32_t a, int32_t b, int32_t c) {
      folded |= triangles[k++] != std::array<int32_t, 3>{a, b, c};
    });
  }
  if (folded) {
    cIndexFace3D out;
    out.kind = int16_t(kFaceTessTriangles);
    out.colour = face.colour;
    for (const std::array<int32_t, 3> &t : triangles)
      for (int32_t record : t)
        out.indices.push_back(indexOf(record));
    if (!out.indices.empty())
      AddFace(out);
    return;
  }
  for (const cTessPrimitive &p : tess.primitives) {
    if (p.count < 3)
      continue;
    cIndexFace3D out;
    // The negated OpenGL code marks the part of a general polygon: strip 5 is stored as -5.
    // AddFace does not merge negative kinds, so each primitive stays a separate face.
    out.kind = int16_t(-p.kind);
    out.colour = face.colour;
    out.indices.reserve(size_t(p.count));
    for (int32_t k = 0; k < p.count; ++k)
      out.indices.push_back(indexOf(tess.indices[size_t(p.first + k)]));
    AddFace(out);
  }
}

// ---- smoothing --------------------------------------------------------------------------------------------

namespace {

// Cells of the spatial hash: wider than the coincidence tolerance, so coincident vertices lie in
// the same or neighbouring cells on each axis.
constexpr double kCellSize = 1.0 / (1 << 20);
// Stays well below the int64 maximum of about 9.2e18, so stepping one cell past the last cannot
// overflow. Far vertices that share a clamped cell only add candidates, which the distance test
// then sorts out.
constexpr double kCellLimit = 4.0e18; // cell numbers are clamped into int64

int64_t CellOf(double c)
{
  const double cell = std::floor(c / kCellSize);
  return int64_t(std::clamp(cell, -kCellLimit, kCellLimit));
}

struct CellKey {
  int64_t x, y, z;
  bool operator==(const CellKey &) const = default;
};

// The vertices with finite positions grouped by cell: each cell a run of `order` in vertex order,
// found through an open-addressing table of the cells' keys. Built in linear time.
class cCellIndex {
public:
  explicit cCellIndex(const std::vector<cIndexVertex3D> &vertices)
  {
    const int32_t count = int32_t(vertices.size());
    size_t capacity = 16;
    // A power of two at least twice the vertex count: 10 vertices get 32 slots. The mask in Slot
    // needs the power of two, and the free half guarantees that its probing ends.
    while (capacity < 2 * size_t(count))
      capacity *= 2;
    slots.assign(capacity, -1);
    cellOf.assign(size_t(count), -1);
    positionOf.assign(size_t(count), -1);
    std::vector<int32_t> sizes;
    for (int32_t i = 0; i < count; ++i) {
      const cIndexVertex3D &v = vertices[size_t(i)];
      // A non-finite coordinate is never within the tolerance of another: such vertices stay out.
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        continue;
      const CellKey key{CellOf(v.x), CellOf(v.y), CellOf(v.z)};
      size_t slot = Slot(key);
      if (slots[slot] < 0) {
        slots[slot] = int32_t(keys.size());
        keys.push_back(key);
        sizes.push_back(0);
      }
      cellOf[size_t(i)] = slots[slot];
      ++sizes[size_t(slots[slot])];
    }
    // Running sums turn cell sizes into ranges: sizes {2, 1} give starts {0, 2, 3}.
    starts.assign(keys.size() + 1, 0);
    for (size_t c = 0; c < keys.size(); ++c)
      starts[c + 1] = starts[c] + sizes[c];
    order.resize(size_t(starts.back()));
    std::vector<int32_t> fill(starts.begin(), starts.end() - 1);
    // Filling in ascending vertex order keeps each run sorted, which the binary search in
    // SmoothNormals depends on.
    for (int32_t i = 0; i < count; ++i)
      if (cellOf[size_t(i)] >= 0) {
        const int32_t at = fill[size_t(cellOf[size_t(i)])]++;
        order[size_t(at)] = i;
        positionOf[size_t(i)] = at;
      }
  }

  // The cell of a key, or -1.
  int32_t Find(const CellKey &key) const { return slots[Slot(key)]; }

  std::vector<int32_t> order;      // vertex numbers, cell by cell, ascending within a cell
  std::vector<int32_t> starts;     // cell c is order[starts[c] .. starts[c + 1])
  std::vector<int32_t> cellOf;     // per vertex; -1 for a vertex left out
  std::vector<int32_t> positionOf; // per vertex, its place in `order`; -1 when left out

private:
  size_t Slot(const CellKey &k) const
  {
    uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= uint64_t(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    h ^= h >> 29;
    const size_t mask = slots.size() - 1;
    size_t slot = size_t(h) & mask;
    // Linear probing: stops at the key's slot or at the first empty one, which is where the
    // constructor inserts a new cell.
    while (slots[slot] >= 0 && !(keys[size_t(slots[slot])] == k))
      slot = (slot + 1) & mask;
    return slot;
  }

  std::vector<int32_t> slots; // cell numbers, -1 empty
  std::vector<CellKey> keys;
};

} // namespace

void cAtomIndex3D::SmoothNormals()
{
  const int32_t count = int32_t(vertices.size());
  if (count < 2)
    return;
  const cCellIndex cells(vertices);
  // Grouped vertices leave `order`: `alive` skips them (a disjoint-set walk with path halving),
  // so a cell whose vertices all joined one group is not walked again by every later seed.
  const int32_t entries = int32_t(cells.order.size());
  // The extra last entry always points to itself, so the walk stops there when no live entry
  // remains.
  std::vector<int32_t> alive(size_t(entries) + 1);
  for (int32_t p = 0; p <= entries; ++p)
    alive[size_t(p)] = p;
  auto nextAlive = [&alive](int32_t p) {
    while (alive[size_t(p)] != p) {
      alive[size_t(p)] = alive[size_t(alive[size_t(p)])];
      p = alive[size_t(p)];
    }
    return p;
  };

  std::vector<char> grouped(size_t(count), 0);
  std::vector<int32_t> candidates, group;
  for (int32_t s = 0; s + 1 < count; ++s) {
    cIndexVertex3D &seed = vertices[size_t(s)];
    candidates.clear();
    if (cells.cellOf[size_t(s)] >= 0) {
      // Only the cells that the tolerance around the seed reaches (widened, as the test below
      // rounds): almost always the seed's own, where the later vertices follow the seed's entry.
      constexpr double kReach = 2.0 * kDegenerateLength;
      // The range is half a cell wide, so it touches at most two cells per axis. Around 1.0 it
      // covers cells 1048575 and 1048576.
      const int64_t x0 = CellOf(double(seed.x) - kReach), x1 = CellOf(double(seed.x) + kReach);
      const int64_t y0 = CellOf(double(seed.y) - kReach), y1 = CellOf(double(seed.y) + kReach);
      const int64_t z0 = CellOf(double(seed.z) - kReach), z1 = CellOf(double(seed.z) + kReach);
      for (int64_t cx = x0; cx <= x1; ++cx)
        for (int64_t cy = y0; cy <= y1; ++cy)
          for (int64_t cz = z0; cz <= z1; ++cz) {
            const int32_t cell = cells.Find({cx, cy, cz});
            if (cell < 0)
              continue;
            const int32_t end = cells.starts[size_t(cell) + 1];
            int32_t start = cells.positionOf[size_t(s)] + 1;
            // Only vertices after the seed are candidates. In the seed's own cell they follow its
            // place; in another cell a binary search finds the first greater number.
            if (cell != cells.cellOf[size_t(s)])
              start = int32_t(
                  std::upper_bound(cells.order.begin() + cells.starts[size_t(cell)], cells.order.begin() + end, s) -
                  cells.order.begin());
            for (int32_t p = nextAlive(start); p < end; p = nextAlive(p + 1))
              candidates.push_back(cells.order[size_t(p)]);
          }
      // The walk in vertex order decides the group and the order of the sum.
      std::sort(candidates.begin(), candidates.end());
    }
    group.clear();
    float sx = seed.nx, sy = seed.ny, sz = seed.nz;
    for (int32_t i : candidates) {
      const cIndexVertex3D &v = vertices[size_t(i)];
      if (!(std::fabs(v.x - seed.x) <= kDegenerateLength && std::fabs(v.y - seed.y) <= kDegenerateLength &&
            std::fabs(v.z - seed.z) <= kDegenerateLength))
        continue;
      // Compared with the seed's normal as it was, not with the growing sum, so a group cannot
      // drift round a curve. Faces meeting at 90 degrees have cosine 0 and keep their sharp edge.
      if (v.nx * seed.nx + v.ny * seed.ny + v.nz * seed.nz < kSmoothCosine)
        continue;
      group.push_back(i);
      grouped[size_t(i)] = 1;
      const int32_t p = cells.positionOf[size_t(i)];
      // Links the entry to its successor, so later walks step over it.
      alive[size_t(p)] = p + 1;
      sx += v.nx;
      sy += v.ny;
      sz += v.nz;
    }
    NormaliseOrDefault(sx, sy, sz);
    seed.nx = sx;
    seed.ny = sy;
    seed.nz = sz;
    for (int32_t i : group) {
      vertices[size_t(i)].nx = sx;
      vertices[size_t(i)].ny = sy;
      vertices[size_t(i)].nz = sz;
    }
  }
}

// ---- the polygon-list recipe ------------------------------------------------------------------------------

void FillMeshFromPolygons(cAtomIndex3D &target, const std::vector<cMeshPolygon> &polygons, bool exchangeTexture,
                          bool smooth)
{
  cAtomIndex3D::ResetBuilder();
  MeshBuilderState &b = MeshBuilder();
  b.textureOffset[0] = b.textureOffset[1] = 0;
  // Set after ResetBuilder, which switches the exchange off.
  b.textureExchange = exchangeTexture;
  for (const cMeshPolygon &polygon : polygons) {
    const size_t n = polygon.vertices.size();
    if (n < 3)
      continue;
    // BeginPrimitive follows and clears the given flag, so this normal is the fallback for an
    // outline whose normal EndPrimitive can't compute.
    cAtomIndex3D::SetNormal(polygon.normal.x, polygon.normal.y, polygon.normal.z);
    cAtomIndex3D::BeginPrimitive(polygon.general ? kBuildGeneralPolygon
                                 : n == 3        ? kBuildTriangles
                                 : n == 4        ? kBuildQuads
                                                 : kBuildConvexPolygon);
    for (const cMeshPolygonVertex &v : polygon.vertices) {
      const float p[3] = {float(v.x), float(v.y), float(v.z)};
      const int32_t number = target.AddVertex(p);
      cAtomIndex3D::AddIndex(v.contourStart ? -number : number);
    }
    target.EndPrimitive();
  }
  // Runs after the last polygon because each polygon appends its own vertices: smoothing across a
  // shared edge needs the coincident vertices of both neighbours.
  if (smooth)
    target.SmoothNormals();
}
