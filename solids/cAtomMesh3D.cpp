// The mesh element: packed face normals, drawing, record, transforms, point moves and the
// coplanar merge.
#include "cAtomMesh3D.h"

#include "ExtentPass.h"
#include "GlProjection.h"
#include "MessageBoxes.h"
#include "PickContext.h"
#include "Planes.h"
#include "TraceOutput.h"
#include "cAtomLine3D.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Width of one packed normal component: ten bits, so three components leave two bits of the word
// for the axis code.
constexpr uint32_t kFieldMask = 0x3FF;

MeshMergeQuestionFn &MergeQuestion()
{
  // A static inside the function exists from its first use, whatever the start-up order of other
  // files. It is returned by reference so that SetMeshMergeQuestion can replace it.
  static MeshMergeQuestionFn question = nullptr;
  return question;
}

bool AskMerge()
{
  // An installed question takes the place of the message box.
  if (MeshMergeQuestionFn question = MergeQuestion())
    return question();
  return myConfirmMsgNo("Merge coplanar polygons ?");
}

uint32_t PackComponent(float value)
{
  // Truncation toward zero of a unit component keeps it within -510 .. 510, inside 10 bits.
  const float scaled = std::clamp(value, -1.0f, 1.0f) * 510.0f;
  // Negative values are kept in two's complement within the ten bits: 0.5 becomes 255, and -1
  // becomes -510, stored as 514. PackedNormalField undoes this.
  return uint32_t(int32_t(scaled)) & kFieldMask;
}

// Finds the texture axis the normal leans on most, whichever way it points, since the dot products
// are taken without sign. A normal halfway between axes 0 and 1 gets code 1, and a zero normal
// gets code 2.
uint32_t AxisCodeOf(const cVector3D &n, const cVector3D axis[3])
{
  const float e = std::fabs(Dot(n, axis[0]));
  const float f = std::fabs(Dot(n, axis[1]));
  const float g = std::fabs(Dot(n, axis[2]));
  // Equal values go to the later axis.
  if (e > f)
    return e > g ? 0 : 2;
  return f > g ? 1 : 2;
}

bool AllFinite(const cVector3D &v)
{
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Merges G into F when they are coplanar with equal or opposite packed normals and share an edge.
bool TryMergeFaces(cMeshFace3D &F, const cMeshFace3D &G, const std::vector<cVector3D> &vertices)
{
  if (F.indices.size() < 3 || G.indices.size() < 3)
    return false;
  // The packed integers are compared, not the floats, so normals that round to the same fields
  // count as equal. Opposite normals are accepted because two faces of one plane may be wound
  // differently.
  bool same = true, opposite = true;
  for (int k = 0; k < 3; ++k) {
    const int32_t a = PackedNormalField(F.word, k), b = PackedNormalField(G.word, k);
    same = same && a == b;
    opposite = opposite && a == -b;
  }
  if (!same && !opposite)
    return false;
  const cVector3D n = UnpackFaceNormal(F.word);
  // The planes are already parallel, so the distance of one vertex of G from F's plane decides for
  // the whole face.
  if (std::fabs(Dot(n, vertices[G.indices[0]] - vertices[F.indices[0]])) > cAtomMesh3D::kMergeDistance)
    return false;

  const size_t fn = F.indices.size(), m = G.indices.size();
  for (size_t a = 0; a < fn; ++a) {
    // An edge is named by its end index and runs from the previous vertex; the modulo joins the
    // last vertex to the first. Edges match by vertex index, so two vertices at the same position
    // but with different indices do not join faces.
    const uint32_t f = F.indices[(a + fn - 1) % fn], g = F.indices[a];
    for (size_t b = 0; b < m; ++b) {
      const uint32_t h = G.indices[(b + m - 1) % m], l = G.indices[b];
      const bool sameDirection = f == h && g == l;
      const bool oppositeDirection = f == l && g == h;
      if (!sameDirection && !oppositeDirection)
        continue;
      // Splice G's other vertices into F before g: in G's order across an edge of opposite
      // directions, reversed across one of the same direction.
      size_t i = a;
      // The two vertices of the shared edge are already in F, so m - 2 are added. With F = 0 1 2 3
      // and G = 2 1 4 5, the edge 1-2 is found at a = 2, b = 1; 4 and 5 go in before the 2, giving
      // 0 1 4 5 2 3. Leaving the insertion point in place would put each new vertex before the
      // last one, which is the reversed order.
      for (size_t t = 0; t + 2 < m; ++t) {
        F.indices.insert(F.indices.begin() + std::ptrdiff_t(i), G.indices[(t + b + 1) % m]);
        if (oppositeDirection)
          ++i;
      }
      // Returns at once because F has grown and fn no longer holds its length. F keeps its own
      // normal word.
      return true;
    }
  }
  return false;
}

} // namespace

MeshMergeQuestionFn SetMeshMergeQuestion(MeshMergeQuestionFn question)
{
  // Answers the question it replaces, so a caller can put it back; null brings the message box
  // back.
  return std::exchange(MergeQuestion(), question);
}

// ---- packed normals ------------------------------------------------------------------------------

int32_t PackedNormalField(uint32_t word, int k)
{
  // The value of k must be 0, 1 or 2. Bit 0x200 is the sign of the field: a stored 514 reads back
  // as 514 - 1024 = -510.
  const uint32_t field = (word >> (10 * k)) & kFieldMask;
  return (field & 0x200) ? int32_t(field) - 0x400 : int32_t(field);
}

cVector3D UnpackFaceNormal(uint32_t word)
{
  constexpr float kUnit = 1.0f / 510.0f;
  // Packing truncated the components, so the result may be slightly shorter than a unit vector.
  return {float(PackedNormalField(word, 0)) * kUnit, float(PackedNormalField(word, 1)) * kUnit,
          float(PackedNormalField(word, 2)) * kUnit};
}

uint32_t PackFaceWord(const cVector3D &n, uint32_t axisCode)
{
  // Bits 0 to 29 hold x, y and z; the axis code takes the top two.
  return PackComponent(n.x) | (PackComponent(n.y) << 10) | (PackComponent(n.z) << 20) | ((axisCode & 3u) << 30);
}

void AddMeshFace(std::vector<cMeshFace3D> &faces, int32_t a, int32_t b, int32_t c, int32_t d)
{
  cMeshFace3D face;
  face.indices = {uint32_t(a), uint32_t(b), uint32_t(c)};
  // A negative d makes a triangle. The normal word is not worked out here, because this function
  // has no vertices; RecomputeFaceNormals does it once they are in place.
  if (d >= 0)
    face.indices.push_back(uint32_t(d));
  faces.push_back(std::move(face));
}

// Uses both the vertices and the axes, so both must be set first and the indices must lie within
// the vertex list.
void cAtomMesh3D::ComputeFaceNormal(cMeshFace3D &face) const
{
  cVector3D n{0, 0, 0};
  // A degenerate face keeps a zero normal (and the code of the last axis).
  if (face.indices.size() >= 3)
    PolygonNormalIndexed(n, int(face.indices.size()), face.indices.data(), vertices.data());
  face.word = PackFaceWord(n, AxisCodeOf(n, axis));
}

int32_t cAtomMesh3D::RecomputeFaceNormals()
{
  for (cMeshFace3D &face : faces)
    ComputeFaceNormal(face);
  return int32_t(faces.size());
}

void cAtomMesh3D::ReverseFaces()
{
  for (cMeshFace3D &face : faces) {
    std::reverse(face.indices.begin(), face.indices.end());
    // The axis code in the top bits is kept, since turning a normal round does not change which
    // axis it leans on.
    uint32_t word = face.word & ~0x3FFFFFFFu;
    for (int k = 0; k < 3; ++k)
      word |= (uint32_t(-PackedNormalField(face.word, k)) & kFieldMask) << (10 * k);
    // Index order and normal are turned together so that the winding still agrees with the stored
    // normal.
    face.word = word;
  }
}

// ---- protocol --------------------------------------------------------------------------------------

void cAtomMesh3D::Dump()
{
  DumpBase();
  TracePrintf("Vertex count = %u\n", unsigned(vertices.size()));
  TracePrintf("Faces count = %u\n", unsigned(faces.size()));
}

void cAtomMesh3D::DrawMesh(bool twoSided)
{
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  trap->SetMaterial(&material, false);
  // The texture planes below need vertices[0].
  if (vertices.empty())
    return;
  // Texture coordinates are measured from the first vertex along each axis.
  float planes[3][4];
  for (int k = 0; k < 3; ++k) {
    planes[k][0] = axis[k].x;
    planes[k][1] = axis[k].y;
    planes[k][2] = axis[k].z;
    // The fourth term shifts the origin: the first vertex gets coordinate 0 on each axis, so the
    // texture moves along with the body.
    planes[k][3] = -Dot(axis[k], vertices[0]);
  }
  if (twoSided)
    trap->SetTwoSidedCounterClockwise();
  // Real codes run from 0 to 3, so 4 makes the first face set its planes. After that, planes are
  // sent again only when the code changes.
  uint32_t previousCode = 4; // none yet
  for (const cMeshFace3D &face : faces) {
    const cVector3D n = UnpackFaceNormal(face.word);
    const float normal[3] = {n.x, n.y, n.z};
    trap->Normal(normal);
    const uint32_t code = FaceAxisCode(face.word);
    if (code != previousCode) {
      switch (code) {
      case 0:
        // A face looking along one axis is textured by the other two; here the normal follows axis
        // 0, so s runs along axis 2 and t along axis 1.
        trap->SetTexGenPlanes(planes[2], planes[1]);
        break;
      case 1:
        trap->SetTexGenPlanes(planes[0], planes[2]);
        break;
      case 2:
        trap->SetTexGenPlanes(planes[0], planes[1]);
        break;
      default:
        break; // code 3 is never produced: no planes
      }
      previousCode = code;
    }
    trap->BeginContour();
    for (uint32_t index : face.indices) {
      const cVector3D &p = vertices[index];
      const float xyz[3] = {p.x, p.y, p.z};
      trap->Vertex3fv(xyz);
    }
    trap->End();
  }
  if (twoSided)
    trap->SetTwoSided(false);
}

void cAtomMesh3D::EnumPoints()
{
  for (const cVector3D &v : vertices)
    EmitPickPoint(v.x, v.y, v.z, 0);
}

void cAtomMesh3D::Transform3D(const cMatrix3D &M)
{
  for (cVector3D &v : vertices)
    Matrix3DTransformPoint(M, v);
  const double *m = M.m;
  // The comparison is exact, so a matrix that differs from the identity by a rounding error takes
  // the full path below.
  const bool linearIdentity = m[0] == 1 && m[5] == 1 && m[10] == 1 && m[15] == 1 && m[1] == 0 && m[2] == 0 &&
                              m[4] == 0 && m[6] == 0 && m[8] == 0 && m[9] == 0;
  if (linearIdentity)
    return; // a translation keeps the normals and the axes
  // Runs after the vertices have moved, because the normals are derived from their new positions.
  RecomputeFaceNormals();
  // A mirror turns the winding over, so the recomputed normals point to the wrong side; reversing
  // the faces puts both right.
  if (MatrixIsMirroring(m))
    ReverseFaces();
  Matrix3DRotateVector(M, axis[0]);
  Matrix3DRotateVector(M, axis[1]);
  // Rebuilt from the other two rather than transformed, so the three axes stay right-handed even
  // after a mirror.
  axis[2] = Cross(axis[0], axis[1]);
}

void cAtomMesh3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // The pass carries the matrix and the box for AddExtentPoint, which is given just the point, so
  // it must stay in scope during the loop.
  cExtentPass pass(nullptr, outer, box);
  for (const cVector3D &v : vertices)
    AddExtentPoint(v);
}

bool cAtomMesh3D::MovePoints(const cConstruct *points, const cVector3D &offset)
{
  return MoveVertices(vertices, points, offset, kMoveTolerance);
}

void cAtomMesh3D::CopyMeshInto(cAtomMesh3D &copy) const
{
  copy.CopyHeader(*this);
  copy.material.Assign(material);
  copy.vertices = vertices;
  copy.faces = faces;
}

cAtom *cAtomMesh3D::Clone() const
{
  auto *copy = new cAtomMesh3D;
  CopyMeshInto(*copy);
  return copy;
}

int32_t cAtomMesh3D::Edit(void *, void *)
{
  if (!AskMerge())
    return 0;
  const int32_t merged = MergeCoplanarFaces();
  TracePrintf("%d polygons merged\n", merged);
  // Answers 1 only when faces were really joined; a refusal or a mesh with nothing to merge gives
  // 0.
  return merged > 0 ? 1 : 0;
}

int32_t cAtomMesh3D::MergeCoplanarFaces()
{
  int32_t count = 0;
  // Written as j + 1 < size because size() - 1 would wrap round for an empty list.
  for (size_t j = 0; j + 1 < faces.size(); ++j) {
    if (faces[j].indices.empty())
      continue;
    for (size_t k = j + 1; k < faces.size(); ++k) {
      if (faces[k].indices.empty())
        continue;
      if (TryMergeFaces(faces[j], faces[k], vertices)) {
        // A merged face is emptied instead of erased, which keeps j and k valid during the loops;
        // empty faces are skipped and then removed together at the end.
        faces[k].indices.clear();
        ++count;
      }
    }
  }
  std::erase_if(faces, [](const cMeshFace3D &f) { return f.indices.empty(); });
  return count;
}

// Adds up the tetrahedra between the origin and each triangle of the faces, which are split as
// fans from their first vertex. For a closed mesh the parts outside the body cancel, and the sum
// is positive when the faces wind counter-clockwise seen from outside. The triangle (1,0,0),
// (0,1,0), (0,0,1) alone gives 1/6.
double cAtomMesh3D::SignedVolume() const
{
  double sum = 0;
  for (const cMeshFace3D &face : faces) {
    if (face.indices.size() < 3)
      continue;
    const cVector3D &a = vertices[face.indices[0]];
    for (size_t i = 1; i + 1 < face.indices.size(); ++i) {
      const cVector3D &b = vertices[face.indices[i]], &c = vertices[face.indices[i + 1]];
      // The products are taken in double because large terms of opposite sign nearly cancel when
      // the body lies far from the origin.
      sum += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
             double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
             double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
    }
  }
  return sum / 6.0;
}

// ---- record ------------------------------------------------------------------------------------------

bool cAtomMesh3D::Save(cVirtualArc &arc)
{
  return SaveHeader(arc) && material.Save(arc) && SaveMesh(arc);
}

bool cAtomMesh3D::Load(cVirtualArc &arc)
{
  return LoadHeader(arc) && material.Load(arc) && LoadMesh(arc);
}

bool cAtomMesh3D::SaveMesh(cVirtualArc &arc)
{
  if (!arc.WriteValue(kRecordVersion) || !arc.WriteValue(flags))
    return false;
  // Two axes are written; LoadMesh derives the third as their cross product. The face normals are
  // left out too, as they are recomputed from the vertices.
  for (int k = 0; k < 2; ++k)
    if (!arc.WriteValue(axis[k].x) || !arc.WriteValue(axis[k].y) || !arc.WriteValue(axis[k].z))
      return false;
  if (!arc.WriteValue(int32_t(vertices.size())) ||
      (!vertices.empty() && !arc.Write(vertices.data(), uint32_t(vertices.size() * sizeof(cVector3D)))))
    return false;
  if (!arc.WriteValue(int32_t(faces.size())))
    return false;
  for (const cMeshFace3D &face : faces) {
    if (!arc.WriteValue(int32_t(face.indices.size())))
      return false;
    if (!face.indices.empty() && !arc.Write(face.indices.data(), uint32_t(face.indices.size() * 4)))
      return false;
  }
  return true;
}

bool cAtomMesh3D::LoadMesh(cVirtualArc &arc)
{
  // Starts from an empty mesh with the standard axes and no flags, which is what a version 1
  // record keeps, since it stores neither.
  vertices.clear();
  faces.clear();
  axis[0] = {1, 0, 0};
  axis[1] = {0, 1, 0};
  axis[2] = {0, 0, 1};
  flags = 0;
  // For failures once vertices have begun to arrive: it empties both lists so that no half-read
  // mesh remains.
  auto fail = [&] {
    vertices.clear();
    faces.clear();
    return false;
  };
  int32_t version = 0;
  if (!arc.ReadValue(version) || (version != 1 && version != 2))
    return false;
  if (version == 2) {
    if (!arc.ReadValue(flags))
      return false;
    for (int k = 0; k < 2; ++k)
      if (!arc.ReadValue(axis[k].x) || !arc.ReadValue(axis[k].y) || !arc.ReadValue(axis[k].z) || !AllFinite(axis[k]))
        return false;
  }
  // Must be done before the faces are read, because ComputeFaceNormal picks the axis code from all
  // three axes.
  axis[2] = Cross(axis[0], axis[1]);

  int32_t vertexCount = 0;
  // The size is computed in 64 bits, since a large count times the vertex size would overflow 32
  // bits.
  if (!arc.ReadValue(vertexCount) || vertexCount < 0 || !arc.HasBytes(uint64_t(vertexCount) * sizeof(cVector3D)))
    return false;
  // Read in chunks so that an archive which cannot tell its length never causes a huge allocation.
  constexpr int32_t kChunk = 4096;
  for (int32_t done = 0; done < vertexCount;) {
    // With 10000 vertices the reads take 4096, 4096 and 1808.
    const int32_t n = std::min(kChunk, vertexCount - done);
    vertices.resize(size_t(done + n));
    if (!arc.Read(vertices.data() + done, uint32_t(n) * uint32_t(sizeof(cVector3D))))
      return fail();
    done += n;
  }
  if (!std::all_of(vertices.begin(), vertices.end(), AllFinite))
    return fail();

  int32_t faceCount = 0;
  // Every face takes at least the four bytes of its own count, so a face count beyond what is left
  // in the archive is refused early.
  if (!arc.ReadValue(faceCount) || faceCount < 0 || !arc.HasBytes(uint64_t(faceCount) * 4))
    return fail();
  // The reservation is capped as well; a longer list grows as its faces really arrive.
  faces.reserve(size_t(std::min(faceCount, kChunk)));
  for (int32_t f = 0; f < faceCount; ++f) {
    int32_t count = 0;
    if (!arc.ReadValue(count) || count < 0 || !arc.HasBytes(uint64_t(count) * 4))
      return fail();
    cMeshFace3D face;
    face.indices.resize(size_t(count));
    if (count > 0 && !arc.Read(face.indices.data(), uint32_t(count) * 4))
      return fail();
    // The indices are checked before ComputeFaceNormal uses them to read vertices. Faces with
    // fewer than three indices are accepted and get a zero normal.
    for (uint32_t index : face.indices)
      if (index >= uint32_t(vertexCount))
        return fail();
    ComputeFaceNormal(face);
    faces.push_back(std::move(face));
  }
  return true;
}
