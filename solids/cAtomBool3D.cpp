// The boolean mesh element: record, the boolean operation through the outside tool and the
// builders of the solid primitives.
#include "cAtomBool3D.h"

#include "BooleanTool.h"
#include "Planes.h"
#include "TraceOutput.h"
#include "cVertex.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <system_error>
#include <thread>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Builders refuse more rings or segments than this, or more than 2^24 vertices: a script's number must
// not allocate without bound.
constexpr int32_t kMaxSegments = 1 << 14;

std::unique_ptr<cAtomBool3D> NewSolid()
{
  return std::make_unique<cAtomBool3D>();
}

// Words first, then the optional reversal: every builder ends here.
cAtomBool3D *Finish(std::unique_ptr<cAtomBool3D> solid, bool reverse)
{
  solid->RecomputeFaceNormals();
  if (reverse)
    solid->ReverseFaces();
  return solid.release();
}

// The face first, first + 1, ... (count indices), or first, first - 1, ... when descending.
cMeshFace3D IndexRun(int32_t first, int32_t count, bool descending)
{
  cMeshFace3D face;
  for (int32_t k = 0; k < count; ++k)
    face.indices.push_back(uint32_t(descending ? first - k : first + k));
  return face;
}

cAtomBool3D *Cylinder(int32_t n)
{
  auto solid = NewSolid();
  for (int ring = 0; ring < 2; ++ring)
    for (int32_t k = 0; k < n; ++k) {
      const double a = kTwoPi * k / n;
      solid->vertices.push_back({float(std::cos(a)), float(std::sin(a)), float(ring)});
    }
  for (int32_t k = 0; k < n; ++k) {
    const int32_t p = k == 0 ? n - 1 : k - 1;
    AddMeshFace(solid->faces, k, p, p + n, k + n);
  }
  solid->faces.push_back(IndexRun(0, n, false));        // bottom
  solid->faces.push_back(IndexRun(2 * n - 1, n, true)); // top
  return Finish(std::move(solid), true);
}

// The outline of a prism or pyramid projected onto its plane, ordered so that the last point lies
// on the positive side of its normal; false when the points make no such solid.
bool ProjectedOutline(int32_t count, const cVertex3D *points, std::vector<cVector3D> &outline, cVector3D &last)
{
  if (count < 4 || !points)
    return false;
  const int32_t m = count - 1;
  cPlane3D plane;
  if (!PolygonPlane3D(plane, m, points))
    return false;
  const cVector3D n{plane.a, plane.b, plane.c};
  last = {points[m].x, points[m].y, points[m].z};
  const float d = Dot(n, last) + plane.d;
  if (!(std::fabs(d) >= 0.01f))
    return false;
  outline.clear();
  for (int32_t k = 0; k < m; ++k) {
    const cVector3D p{points[k].x, points[k].y, points[k].z};
    outline.push_back(p - n * (Dot(n, p) + plane.d));
  }
  if (d < 0)
    std::reverse(outline.begin(), outline.end());
  return true;
}

// A new solid whose first vertices are the projected outline (above); null when the points make no
// solid. `last` receives the last point as entered.
std::unique_ptr<cAtomBool3D> OutlineSolid(int32_t count, const cVertex3D *points, cVector3D &last)
{
  std::vector<cVector3D> outline;
  if (!ProjectedOutline(count, points, outline, last))
    return nullptr;
  auto solid = NewSolid();
  solid->vertices = std::move(outline);
  return solid;
}

// Writes both operands as binary PLY (the tool reads the float vertices exactly as they are), B on
// a thread of its own when one can be had (the files are independent); false when either write
// failed.
bool WriteOperands(const cAtomMesh3D &a, const std::filesystem::path &pathA, const cAtomMesh3D &b,
                   const std::filesystem::path &pathB)
{
  bool wroteB = false;
  std::thread second;
  try {
    second = std::thread([&] { wroteB = b.WriteBinaryPly(pathB.string()); });
  } catch (const std::system_error &) {
    wroteB = b.WriteBinaryPly(pathB.string());
  }
  const bool wroteA = a.WriteBinaryPly(pathA.string());
  if (second.joinable())
    second.join();
  return wroteA && wroteB;
}

} // namespace

// ---- protocol --------------------------------------------------------------------------------------

bool cAtomBool3D::Save(cVirtualArc &arc)
{
  return cAtomMesh3D::Save(arc) && arc.WriteValue(int32_t(1));
}

bool cAtomBool3D::Load(cVirtualArc &arc)
{
  int32_t ignored = 0;
  return cAtomMesh3D::Load(arc) && arc.ReadValue(ignored);
}

cAtom *cAtomBool3D::Clone() const
{
  auto *copy = new cAtomBool3D;
  CopyMeshInto(*copy);
  return copy;
}

// ---- boolean operation -----------------------------------------------------------------------------

cAtomBool3D *cAtomBool3D::BooleanWith(const cAtomMesh3D &a, const cAtomMesh3D &b, char operation)
{
  if (operation != kDifference && operation != kUnion && operation != kIntersection && operation != kExclusive)
    return nullptr;
  // The operands go to a folder of this run alone, removed on every way out.
  const cPrivateRunFolder folder(BooleanToolSettings().tempBase);
  if (!folder.Ok()) {
    TracePrintf("Boolean operation: no private folder for the operands\n");
    return nullptr;
  }
  const std::filesystem::path pathA = folder.Path() / "_A_.ply", pathB = folder.Path() / "_B_.ply";
  if (!WriteOperands(a, pathA, b, pathB))
    return nullptr;
  const std::optional<std::string> output = RunBooleanTool(pathA, operation, pathB);
  if (!output)
    return nullptr;
  auto result = std::make_unique<cAtomBool3D>();
  result->CopyHeader(a);
  result->material.Assign(a.material);
  if (!result->ReadPly(*output))
    return nullptr;
  return result.release();
}

// ---- primitives ------------------------------------------------------------------------------------

cAtomBool3D *cAtomBool3D::CreatePrimitive(int32_t kind, uint8_t detail)
{
  const int32_t n = (int32_t(detail) + 2) * 16;
  switch (kind) {
  case 1: {
    auto solid = NewSolid();
    for (int k = 0; k < 8; ++k)
      solid->vertices.push_back({float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1)});
    AddMeshFace(solid->faces, 0, 2, 3, 1);
    AddMeshFace(solid->faces, 4, 5, 7, 6);
    AddMeshFace(solid->faces, 1, 3, 7, 5);
    AddMeshFace(solid->faces, 0, 4, 6, 2);
    AddMeshFace(solid->faces, 6, 7, 3, 2);
    AddMeshFace(solid->faces, 0, 1, 5, 4);
    return Finish(std::move(solid), false);
  }
  case 2:
    return Cylinder(n);
  case 3:
    return CreateCone(n);
  default:
    return nullptr;
  }
}

cAtomBool3D *cAtomBool3D::CreateCone(int32_t n)
{
  if (n < 3 || n > kMaxSegments)
    return nullptr;
  auto solid = NewSolid();
  solid->vertices.push_back({0, 0, 0});
  solid->vertices.push_back({0, 0, 1});
  for (int32_t k = 0; k < n; ++k) {
    const double a = kTwoPi * k / n;
    solid->vertices.push_back({float(std::sin(a)), float(std::cos(a)), 1});
  }
  for (int32_t k = 0; k < n; ++k)
    AddMeshFace(solid->faces, 2 + k, 2 + (k + 1) % n, 0, -1);
  for (int32_t k = 0; k < n; ++k)
    AddMeshFace(solid->faces, 2 + (k + 1) % n, 2 + k, 1, -1);
  return Finish(std::move(solid), false);
}

cAtomBool3D *cAtomBool3D::CreateSphere(int32_t rings, int32_t n, float r)
{
  if (rings < 3 || n < 3 || rings > kMaxSegments || n > kMaxSegments || int64_t(rings) * n > (1 << 24) ||
      !std::isfinite(r))
    return nullptr;
  auto solid = NewSolid();
  solid->vertices.push_back({0, 0, r});
  solid->vertices.push_back({0, 0, -r});
  for (int32_t i = 1; i <= rings - 2; ++i) {
    const double a = std::numbers::pi * i / (rings - 1);
    for (int32_t j = 0; j < n; ++j) {
      const double b = kTwoPi * j / n;
      solid->vertices.push_back(
          {float(r * std::sin(a) * std::cos(b)), float(r * std::sin(a) * std::sin(b)), float(r * std::cos(a))});
    }
  }
  auto ring = [n](int32_t i, int32_t j) { return 2 + (i - 1) * n + (j % n); };
  for (int32_t j = 0; j < n; ++j)
    AddMeshFace(solid->faces, 0, ring(1, j), ring(1, j + 1), -1);
  for (int32_t i = 1; i < rings - 2; ++i)
    for (int32_t j = 0; j < n; ++j) {
      AddMeshFace(solid->faces, ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), -1);
      AddMeshFace(solid->faces, ring(i, j), ring(i + 1, j + 1), ring(i, j + 1), -1);
    }
  for (int32_t j = 0; j < n; ++j)
    AddMeshFace(solid->faces, 1, ring(rings - 2, j + 1), ring(rings - 2, j), -1);
  return Finish(std::move(solid), false);
}

cAtomBool3D *cAtomBool3D::CreateTorus(int32_t rings, int32_t n, float a, float b)
{
  if (rings < 3 || n < 3 || rings > kMaxSegments || n > kMaxSegments || int64_t(rings) * n > (1 << 24) ||
      !std::isfinite(a) || !std::isfinite(b))
    return nullptr;
  auto solid = NewSolid();
  for (int32_t i = 0; i < rings; ++i) {
    const double theta = kTwoPi * i / rings;
    for (int32_t j = 0; j < n; ++j) {
      const double phi = kTwoPi * j / n;
      const double radius = a + b * std::cos(phi);
      solid->vertices.push_back(
          {float(radius * std::sin(theta)), float(radius * std::cos(theta)), float(b * std::sin(phi))});
    }
  }
  for (int32_t i = 0; i < rings; ++i) {
    const int32_t i1 = (i + 1) % rings;
    for (int32_t j = 0; j < n; ++j) {
      const int32_t j1 = (j + 1) % n;
      AddMeshFace(solid->faces, i * n + j, i * n + j1, i1 * n + j1, i1 * n + j);
    }
  }
  return Finish(std::move(solid), false);
}

cAtomMesh3D *cAtomMesh3D::CreatePrismMesh(int32_t count, const cVertex3D *points)
{
  cVector3D last;
  std::unique_ptr<cAtomBool3D> solid = OutlineSolid(count, points, last);
  if (!solid)
    return nullptr;
  const int32_t m = count - 1;
  // The extrusion is the last point seen from the last outline point as entered.
  const cVector3D offset = last - cVector3D{points[m - 1].x, points[m - 1].y, points[m - 1].z};
  for (int32_t k = 0; k < m; ++k)
    solid->vertices.push_back(solid->vertices[size_t(k)] + offset);
  for (int32_t k = 0; k < m; ++k) {
    const int32_t p = k == 0 ? m - 1 : k - 1;
    AddMeshFace(solid->faces, p, m + p, m + k, k);
  }
  solid->faces.push_back(IndexRun(0, m, false));        // base
  solid->faces.push_back(IndexRun(2 * m - 1, m, true)); // top
  return Finish(std::move(solid), true);
}

cAtomMesh3D *cAtomMesh3D::CreatePyramidMesh(int32_t count, const cVertex3D *points)
{
  cVector3D apex;
  std::unique_ptr<cAtomBool3D> solid = OutlineSolid(count, points, apex);
  if (!solid)
    return nullptr;
  const int32_t m = count - 1;
  solid->vertices.push_back(apex);
  for (int32_t k = 0; k < m; ++k) {
    const int32_t p = k == 0 ? m - 1 : k - 1;
    AddMeshFace(solid->faces, p, m, k, -1);
  }
  solid->faces.push_back(IndexRun(0, m, false)); // base
  return Finish(std::move(solid), true);
}
