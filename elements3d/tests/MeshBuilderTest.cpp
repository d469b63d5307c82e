// The mesh builder: faces and normals of each primitive kind, merging, contours of general
// polygons, texture coordinates, the matrix stack, refused calls, smoothing against the quadratic
// walk, and the volumes of closed polygon lists.
#include "IndexedMeshTestSupport.h"

#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <cstring>
#include <limits>
#include <random>

using meshtest::cBuilderReset;

namespace {

constexpr float kPiF = 3.14159265f;

struct PrimitiveVertex {
  float x, y, z;
  int32_t sign = 1; // -1: starts a contour
};

// One primitive: BeginPrimitive(mode), each vertex through AddVertex and AddIndex, EndPrimitive.
void AddPrimitive(cAtomIndex3D &mesh, int32_t mode, const std::vector<PrimitiveVertex> &points)
{
  cAtomIndex3D::BeginPrimitive(mode);
  for (const PrimitiveVertex &p : points) {
    const float xyz[3] = {p.x, p.y, p.z};
    cAtomIndex3D::AddIndex(p.sign * mesh.AddVertex(xyz));
  }
  mesh.EndPrimitive();
}

std::vector<PrimitiveVertex> Square(float x0, float y0, float side, bool ccw = true)
{
  std::vector<PrimitiveVertex> s = {{x0, y0, 0}, {x0 + side, y0, 0}, {x0 + side, y0 + side, 0}, {x0, y0 + side, 0}};
  if (!ccw)
    std::swap(s[1], s[3]);
  return s;
}

std::vector<int32_t> Indices(std::initializer_list<int32_t> list)
{
  return list;
}

} // namespace

// ---- primitives into faces ----------------------------------------------------------------------------------

TEST(MeshBuilder, SixTriangleVerticesMakeOneFaceWithOneNewellNormal)
{
  cBuilderReset reset;
  cAtomIndex3D mesh;
  // A hexagon in the plane x + y + z = 1 seen as one polygon by the normal.
  std::vector<PrimitiveVertex> points;
  for (int k = 0; k < 6; ++k) {
    const float a = float(k) * kPiF / 3;
    const float u = std::cos(a), v = std::sin(a);
    points.push_back({u, v, 1 - u - v});
  }
  AddPrimitive(mesh, kBuildTriangles, points);
  ASSERT_EQ(mesh.faces.size(), 1u);
  EXPECT_EQ(mesh.faces[0].kind, kFaceTriangles);
  EXPECT_EQ(mesh.faces[0].colour, -1);
  EXPECT_EQ(mesh.faces[0].indices, Indices({0, 1, 2, 3, 4, 5}));
  const float n = 1 / std::sqrt(3.0f);
  for (const cIndexVertex3D &v : mesh.vertices) {
    EXPECT_NEAR(v.nx, n, 1e-6);
    EXPECT_NEAR(v.ny, n, 1e-6);
    EXPECT_NEAR(v.nz, n, 1e-6);
  }
}

TEST(MeshBuilder, NormalsAndFacesOfSmallAndDegeneratePrimitives)
{
  struct Case {
    const char *name;
    int32_t mode;
    std::vector<PrimitiveVertex> points;
    size_t faces;
    float normal[3]; // every vertex's normal afterwards
  };
  const Case cases[] = {
      // Too few for a normal or a face: the vertices stay, with the normal given before.
      {"two triangle vertices", kBuildTriangles, {{0, 0, 0}, {1, 0, 0}}, 0, {0, 1, 0}},
      // All points on a line: the Newell normal is degenerate, the one given before stays.
      {"collinear polygon", kBuildConvexPolygon, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, 1, {0, 1, 0}},
      // BeginPrimitive forgets the normal given before: an upright quad gets its own.
      {"quad in the xz plane", kBuildQuads, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, 1, {0, -1, 0}},
      {"triangle facing x", kBuildTriangles, {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1, {1, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cBuilderReset reset;
    cAtomIndex3D mesh;
    cAtomIndex3D::SetNormal(0, 5, 0);
    AddPrimitive(mesh, c.mode, c.points);
    EXPECT_EQ(mesh.faces.size(), c.faces);
    ASSERT_EQ(mesh.vertices.size(), c.points.size());
    for (const cIndexVertex3D &v : mesh.vertices) {
      EXPECT_NEAR(v.nx, c.normal[0], 1e-6);
      EXPECT_NEAR(v.ny, c.normal[1], 1e-6);
      EXPECT_NEAR(v.nz, c.normal[2], 1e-6);
    }
  }
}

TEST(MeshBuilder, SetNormalNormalisesAndGivesTheDefaultForZero)
{
  cBuilderReset reset;
  cAtomIndex3D::SetNormal(0, 0, 0);
  EXPECT_TRUE(MeshBuilder().normalGiven);
  for (float c : MeshBuilder().normal)
    EXPECT_FLOAT_EQ(c, 0.57735f);
  cAtomIndex3D::SetNormal(3, 0, 4);
  EXPECT_FLOAT_EQ(MeshBuilder().normal[0], 0.6f);
  EXPECT_FLOAT_EQ(MeshBuilder().normal[2], 0.8f);
}

TEST(MeshBuilder, MergesFacesOfOneKindAndColourBelowTheLimit)
{
  struct Case {
    int32_t mode;
    int per; // vertices per primitive
    int primitives;
    std::vector<size_t> sizes; // index counts of the faces made
  };
  const Case cases[] = {
      {kBuildQuads, 4, 2, {8}},
      {kBuildQuads, 4, 1016, {4064}},     // the last merge reaches 4064
      {kBuildQuads, 4, 1017, {4064, 4}},  // the next quad starts a new face
      {kBuildTriangles, 3, 1355, {4065}}, // merged while the face held 4062
      {kBuildTriangles, 3, 1356, {4065, 3}},
      {kBuildConvexPolygon, 5, 3, {5, 5, 5}}, // polygons never merge
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " x " << c.primitives);
    cBuilderReset reset;
    cAtomIndex3D mesh;
    for (int k = 0; k < c.primitives; ++k) {
      std::vector<PrimitiveVertex> points;
      for (int j = 0; j < c.per; ++j) {
        const float a = float(j) * 2 * kPiF / float(c.per);
        points.push_back({std::cos(a), std::sin(a), float(k)});
      }
      AddPrimitive(mesh, c.mode, points);
    }
    std::vector<size_t> sizes;
    for (const cIndexFace3D &face : mesh.faces)
      sizes.push_back(face.indices.size());
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST(MeshBuilder, AddFaceDropsEmptyAndShortSurfaceFacesAndKeepsShortLines)
{
  cAtomIndex3D mesh;
  mesh.vertices.resize(4);
  mesh.AddFace({{}, kFaceLines, -1});
  mesh.AddFace({{0, 1}, kFaceTriangles, -1});
  mesh.AddFace({{0}, kFaceQuads, -1});
  mesh.AddFace({{0, 1}, kFaceLines, -1});
  mesh.AddFace({{2, 3}, kFaceLines, -1}); // merges: lines, same colour
  mesh.AddFace({{1, 2}, kFaceLines, 3});  // another colour
  mesh.AddFace({{3}, kFaceContour, -1});  // negative kinds keep short faces and never merge
  mesh.AddFace({{0, 1, 2}, kFaceTessTriangles, -1});
  mesh.AddFace({{0, 1, 3}, kFaceTessTriangles, -1});
  const std::vector<cIndexFace3D> expected = {{{0, 1, 2, 3}, kFaceLines, -1},
                                              {{1, 2}, kFaceLines, 3},
                                              {{3}, kFaceContour, -1},
                                              {{0, 1, 2}, kFaceTessTriangles, -1},
                                              {{0, 1, 3}, kFaceTessTriangles, -1}};
  EXPECT_EQ(mesh.faces, expected);
}

// ---- general polygons -------------------------------------------------------------------------------------

TEST(MeshBuilder, GeneralPolygonGivesOutlineFacesPerContourAndTessellatedFaces)
{
  cBuilderReset reset;
  cAtomIndex3D mesh;
  // 1, 2, 3, 4, -5, 6, 7: a square and a triangle inside it.
  std::vector<PrimitiveVertex> points = Square(0, 0, 4);
  points.push_back({1, 1, 0, -1});
  points.push_back({3, 1, 0});
  points.push_back({2, 3, 0});
  AddPrimitive(mesh, kBuildGeneralPolygon, points);
  ASSERT_GE(mesh.faces.size(), 3u);
  EXPECT_EQ(mesh.faces[0], (cIndexFace3D{{0, 1, 2, 3}, kFaceContour, -1}));
  EXPECT_EQ(mesh.faces[1], (cIndexFace3D{{4, 5, 6}, kFaceContour, -1}));
  std::vector<meshtest::Triangle> triangles;
  for (size_t k = 2; k < mesh.faces.size(); ++k) {
    const cIndexFace3D &face = mesh.faces[k];
    EXPECT_TRUE(face.kind == kFaceTessTriangles || face.kind == kFaceTessStrip || face.kind == kFaceTessFan)
        << face.kind;
    std::vector<uint32_t> indices(face.indices.begin(), face.indices.end());
    meshtest::AppendTriangles(mesh.vertices, -face.kind, indices, triangles);
  }
  EXPECT_NEAR(meshtest::SignedAreaXY(triangles), 16 - 2, 1e-5) << "the triangle is a hole";
}

// A marked entry starts a contour for the tessellator only after the current contour has three
// vertices and before the last two; the outline faces split at every mark.
TEST(MeshBuilder, MarksTooEarlyOrTooLateStartNoTessellatorContour)
{
  struct Case {
    const char *name;
    std::vector<PrimitiveVertex> points;
    double area; // of the tessellated triangles
    size_t outlines;
  };
  // A 4 x 4 square followed by a 2 x 2 square hole (an odd-rule hole whatever its orientation).
  std::vector<PrimitiveVertex> holed = Square(0, 0, 4);
  for (PrimitiveVertex p : Square(1, 1, 2, false))
    holed.push_back(p);
  holed[4].sign = -1;
  // A hexagon-like outline: marks at positions 1, 2 and the last two are ignored.
  const std::vector<PrimitiveVertex> hexagon = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {2, 2, 0}, {0, 2, 0}, {-1, 1, 0}};
  const double hexagonArea = 6;
  auto marked = [&](std::initializer_list<int> at) {
    std::vector<PrimitiveVertex> p = hexagon;
    for (int k : at)
      p[size_t(k)].sign = -1;
    return p;
  };
  const Case cases[] = {
      {"hole at position 4", holed, 12, 2},
      {"mark at position 1", marked({1}), hexagonArea, 2},
      {"mark at position 2", marked({2}), hexagonArea, 2},
      {"mark at the second-to-last position", marked({4}), hexagonArea, 2},
      {"mark at the last position", marked({5}), hexagonArea, 2},
      {"marks at 1, 2, 4 and 5", marked({1, 2, 4, 5}), hexagonArea, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cBuilderReset reset;
    cAtomIndex3D mesh;
    AddPrimitive(mesh, kBuildGeneralPolygon, c.points);
    size_t outlines = 0;
    std::vector<meshtest::Triangle> triangles;
    for (const cIndexFace3D &face : mesh.faces) {
      if (face.kind == kFaceContour) {
        ++outlines;
        continue;
      }
      std::vector<uint32_t> indices(face.indices.begin(), face.indices.end());
      meshtest::AppendTriangles(mesh.vertices, -face.kind, indices, triangles);
    }
    EXPECT_EQ(outlines, c.outlines);
    EXPECT_NEAR(std::fabs(meshtest::SignedAreaXY(triangles)), c.area, 1e-5);
  }
}

TEST(MeshBuilder, CrossingContoursGainTheirCrossingVertexAndNonFiniteOnesNoTriangles)
{
  cBuilderReset reset;
  cAtomIndex3D mesh;
  AddPrimitive(mesh, kBuildGeneralPolygon, {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}); // a bowtie
  ASSERT_EQ(mesh.vertices.size(), 5u) << "the crossing at (1, 1) joins the vertices";
  EXPECT_FLOAT_EQ(mesh.vertices[4].x, 1);
  EXPECT_FLOAT_EQ(mesh.vertices[4].y, 1);
  double area = 0;
  for (const cIndexFace3D &face : mesh.faces)
    if (face.kind != kFaceContour) {
      std::vector<meshtest::Triangle> triangles;
      std::vector<uint32_t> indices(face.indices.begin(), face.indices.end());
      meshtest::AppendTriangles(mesh.vertices, -face.kind, indices, triangles);
      for (const meshtest::Triangle &t : triangles)
        area += std::fabs(meshtest::SignedAreaXY({t}));
    }
  EXPECT_NEAR(area, 2, 1e-6);

  cAtomIndex3D broken;
  AddPrimitive(broken, kBuildGeneralPolygon, {{0, 0, 0}, {2, 0, 0}, {2, NAN, 0}, {0, 2, 0}});
  ASSERT_EQ(broken.faces.size(), 1u);
  EXPECT_EQ(broken.faces[0].kind, kFaceContour);
}

// Polygons used to be cut at 4096 vertices (the rest silently dropped).
TEST(MeshBuilder, TessellatesGeneralPolygonsOfAnySize)
{
  for (int n : {4095, 4097, 9000}) {
    SCOPED_TRACE(n);
    cBuilderReset reset;
    cAtomIndex3D mesh;
    std::vector<PrimitiveVertex> points;
    double shoelace = 0;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n;
      const double r = (k % 2) ? 10 : 9; // a gentle star
      points.push_back({float(r * std::cos(a)), float(r * std::sin(a)), 0});
    }
    for (int k = 0; k < n; ++k) {
      const PrimitiveVertex &p = points[size_t(k)], &q = points[size_t((k + 1) % n)];
      shoelace += 0.5 * (double(p.x) * q.y - double(q.x) * p.y);
    }
    AddPrimitive(mesh, kBuildGeneralPolygon, points);
    std::vector<meshtest::Triangle> triangles;
    for (const cIndexFace3D &face : mesh.faces)
      if (face.kind != kFaceContour) {
        std::vector<uint32_t> indices(face.indices.begin(), face.indices.end());
        meshtest::AppendTriangles(mesh.vertices, -face.kind, indices, triangles);
      }
    EXPECT_EQ(triangles.size(), size_t(n - 2));
    EXPECT_NEAR(meshtest::SignedAreaXY(triangles), shoelace, 1e-6 * std::fabs(shoelace));
  }
}

// ---- texture coordinates and the matrix stack ---------------------------------------------------------------

TEST(MeshBuilder, BoxProjectionFollowsTheDominantAxis)
{
  struct Case {
    float normal[3];
    bool exchange;
    float offset[2];
    float u, v;
  };
  const Case cases[] = {
      {{0.6f, 0.8f, 0}, false, {0, 0}, 1, 3},                                            // axis y: (x, z)
      {{0.6f, 0.8f, 0}, true, {0, 0}, 3, 1},     {{0.8f, 0.6f, 0}, false, {0, 0}, 3, 2}, // axis x: (z, y)
      {{0, 0, -1}, false, {0.5f, -1}, 1.5f, 1},  // axis z: (x, y) plus the offset
      {{0.6f, 0.6f, 0.6f}, false, {0, 0}, 1, 2}, // ties go to the later axis
      {{0.7f, 0.7f, 0.1f}, false, {0, 0}, 1, 3},
  };
  for (const Case &c : cases) {
    cBuilderReset reset;
    MeshBuilder().textureExchange = c.exchange;
    MeshBuilder().textureOffset[0] = c.offset[0];
    MeshBuilder().textureOffset[1] = c.offset[1];
    std::memcpy(MeshBuilder().normal, c.normal, sizeof c.normal);
    BuilderTexCoord({1, 2, 3});
    EXPECT_FLOAT_EQ(MeshBuilder().texCoord[0], c.u) << c.normal[0] << " " << c.normal[1] << " " << c.normal[2];
    EXPECT_FLOAT_EQ(MeshBuilder().texCoord[1], c.v);
  }
}

TEST(MeshBuilder, PrimitivesGetTextureCoordinatesAfterTheirNormal)
{
  cBuilderReset reset;
  cAtomIndex3D mesh;
  // The quad faces -y: u, v come from x and z of each vertex.
  AddPrimitive(mesh, kBuildQuads, {{1, 5, 2}, {1, 5, 3}, {4, 5, 3}, {4, 5, 2}});
  ASSERT_EQ(mesh.vertices.size(), 4u);
  for (const cIndexVertex3D &v : mesh.vertices) {
    EXPECT_FLOAT_EQ(v.u, v.x);
    EXPECT_FLOAT_EQ(v.v, v.z);
  }
  // After a reset automatic coordinates are off until a primitive begins: the vertex keeps (0, 0).
  cAtomIndex3D::ResetBuilder();
  const float p[3] = {7, 8, 9};
  mesh.AddVertex(p);
  EXPECT_EQ(mesh.vertices.back().u, 0);
  EXPECT_EQ(mesh.vertices.back().v, 0);
}

TEST(MeshBuilder, VerticesAndGivenNormalsFollowTheTopOfTheStack)
{
  cBuilderReset reset;
  cMatrix3D transform;
  Matrix3DScale(transform, 2, 1, 1);
  Matrix3DTranslate(transform, 10, 0, 0);
  MeshBuilder().stack.SetTop(transform);
  cAtomIndex3D mesh;
  cAtomIndex3D::BeginPrimitive(kBuildTriangles);
  cAtomIndex3D::SetNormal(1, 1, 0); // given after BeginPrimitive: transformed per vertex
  const float p[3] = {1, 2, 3};
  EXPECT_EQ(mesh.AddVertex(p), 1);
  const cIndexVertex3D &v = mesh.vertices[0];
  EXPECT_FLOAT_EQ(v.x, 12);
  EXPECT_FLOAT_EQ(v.y, 2);
  EXPECT_FLOAT_EQ(v.z, 3);
  // The normal matrix of a scale by (2, 1, 1) scales normals by (1/2, 1, 1).
  const float length = std::sqrt(0.25f + 1);
  EXPECT_NEAR(v.nx, 0.5f / length, 1e-6);
  EXPECT_NEAR(v.ny, 1 / length, 1e-6);
  EXPECT_NEAR(v.nz, 0, 1e-6);
  // Texture coordinates from the point before the transform, less the translation.
  EXPECT_FLOAT_EQ(v.u, 1 - 10);
  EXPECT_FLOAT_EQ(v.v, 3);
  MeshBuilder().indexList.clear();
  MeshBuilder().mode = kBuildNone;

  float x = 1, y = 2, z = 3, w = 1;
  Matrix3DTransformXYZW(transform, x, y, z, w);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(w, 1);

  // A singular transform keeps its own (transposed) matrix as the normal matrix.
  cMatrix3D flat;
  Matrix3DScale(flat, 1, 1, 0);
  MeshBuilder().stack.SetTop(flat);
  MeshBuilder().stack.UpdateNormalMatrix();
  cMatrix3D expected = flat;
  Matrix3DTranspose(expected);
  EXPECT_EQ(MeshBuilder().stack.Top().normalMatrix, expected);
}

// ---- refused calls ---------------------------------------------------------------------------------------

TEST(MeshBuilder, RefusesCallsOutOfOrderAndStaysUsable)
{
  struct Case {
    const char *name;
    void (*call)(cAtomIndex3D &mesh);
    size_t indicesAfter; // the index list after the refusal
    int32_t modeAfter;
  };
  const Case cases[] = {
      {"BeginPrimitive while open",
       [](cAtomIndex3D &mesh) {
         cAtomIndex3D::BeginPrimitive(kBuildTriangles);
         mesh.AddContourVertex(0, 0, 0, false);
         cAtomIndex3D::BeginPrimitive(kBuildQuads);
       },
       1, kBuildTriangles},
      {"unknown mode", [](cAtomIndex3D &) { cAtomIndex3D::BeginPrimitive(5); }, 0, kBuildNone},
      {"AddIndex with none open", [](cAtomIndex3D &) { cAtomIndex3D::AddIndex(1); }, 0, kBuildNone},
      {"AddContourVertex with none open", [](cAtomIndex3D &mesh) { mesh.AddContourVertex(0, 0, 0, false); }, 0,
       kBuildNone},
      {"AddVertex without a point", [](cAtomIndex3D &mesh) { mesh.AddVertex(nullptr); }, 0, kBuildNone},
      {"EndPrimitive with none open", [](cAtomIndex3D &mesh) { mesh.EndPrimitive(); }, 0, kBuildNone},
      {"EndPrimitive with no index",
       [](cAtomIndex3D &mesh) {
         cAtomIndex3D::BeginPrimitive(kBuildQuads);
         mesh.EndPrimitive();
       },
       0, kBuildNone},
      {"EndPrimitive with a number beyond the vertices",
       [](cAtomIndex3D &mesh) {
         cAtomIndex3D::BeginPrimitive(kBuildTriangles);
         mesh.AddContourVertex(0, 0, 0, false);
         cAtomIndex3D::AddIndex(7);
         cAtomIndex3D::AddIndex(-8);
         mesh.EndPrimitive();
       },
       0, kBuildNone},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cBuilderReset reset;
    cAtomIndex3D mesh;
    EXPECT_THROW(c.call(mesh), cMeshBuilderError);
    EXPECT_EQ(MeshBuilder().indexList.size(), c.indicesAfter);
    EXPECT_EQ(MeshBuilder().mode, c.modeAfter);
    const size_t facesBefore = mesh.faces.size();
    // Close what the case left open, then build a triangle.
    if (MeshBuilder().mode != kBuildNone)
      mesh.EndPrimitive();
    mesh.vertices.clear();
    mesh.faces.clear();
    EXPECT_EQ(facesBefore, 0u);
    AddPrimitive(mesh, kBuildTriangles, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(mesh.faces, (std::vector<cIndexFace3D>{{{0, 1, 2}, kFaceTriangles, -1}}));
    EXPECT_TRUE(MeshBuilder().indexList.empty());
  }
}

// ---- smoothing ---------------------------------------------------------------------------------------------

namespace {

// The plain walk over every later vertex: the definition the hashed search must match bit for bit.
void SmoothNormalsQuadratic(std::vector<cIndexVertex3D> &v)
{
  const size_t count = v.size();
  std::vector<char> grouped(count, 0);
  std::vector<size_t> group;
  for (size_t s = 0; s + 1 < count; ++s) {
    group.clear();
    float sx = v[s].nx, sy = v[s].ny, sz = v[s].nz;
    for (size_t i = s + 1; i < count; ++i) {
      const bool near = std::fabs(v[i].x - v[s].x) <= kDegenerateLength &&
                        std::fabs(v[i].y - v[s].y) <= kDegenerateLength &&
                        std::fabs(v[i].z - v[s].z) <= kDegenerateLength;
      if (grouped[i] || !near)
        continue;
      if (v[i].nx * v[s].nx + v[i].ny * v[s].ny + v[i].nz * v[s].nz < 0.9396926f)
        continue;
      grouped[i] = 1;
      group.push_back(i);
      sx += v[i].nx;
      sy += v[i].ny;
      sz += v[i].nz;
    }
    const double length = std::sqrt(double(sx) * sx + double(sy) * sy + double(sz) * sz);
    if (length > kDegenerateLength) {
      sx = float(sx / length);
      sy = float(sy / length);
      sz = float(sz / length);
    } else {
      sx = sy = sz = 0.57735f;
    }
    v[s].nx = sx;
    v[s].ny = sy;
    v[s].nz = sz;
    for (size_t i : group) {
      v[i].nx = sx;
      v[i].ny = sy;
      v[i].nz = sz;
    }
  }
}

cIndexVertex3D VertexAt(float x, float y, float z, float degreesAboutZ)
{
  cIndexVertex3D v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.nx = std::cos(degreesAboutZ * kPiF / 180);
  v.ny = std::sin(degreesAboutZ * kPiF / 180);
  return v;
}

float AngleAboutZ(const cIndexVertex3D &v)
{
  return std::atan2(v.ny, v.nx) * 180 / kPiF;
}

} // namespace

TEST(MeshBuilder, SmoothingJoinsCoincidentVerticesWithinTwentyDegrees)
{
  struct Case {
    const char *name;
    std::vector<float> degrees; // normals of vertices at one position
    std::vector<float> after;
  };
  const Case cases[] = {
      {"15 degrees apart: the bisector", {0, 15}, {7.5f, 7.5f}},
      {"25 degrees apart: each its own", {0, 25}, {0, 25}},
      // The first seed joins 0 and 15; vertex 1, grouped already, is a seed too and takes 25 in.
      {"grouped vertices seed again", {0, 15, 25}, {7.5f, 16.25f, 16.25f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cAtomIndex3D mesh;
    for (float d : c.degrees)
      mesh.vertices.push_back(VertexAt(1, 2, 3, d));
    mesh.vertices.push_back(VertexAt(1, 2, 3.001f, 0)); // another position: never joins
    mesh.SmoothNormals();
    for (size_t k = 0; k < c.after.size(); ++k)
      EXPECT_NEAR(AngleAboutZ(mesh.vertices[k]), c.after[k], 1e-3) << k;
  }
}

TEST(MeshBuilder, HashedSmoothingMatchesTheQuadraticWalk)
{
  std::mt19937 random(29);
  std::uniform_int_distribution<int> pick(0, 59);
  std::uniform_real_distribution<float> angle(-40, 40);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<cIndexVertex3D> vertices;
    const int n = 300 + round * 37;
    for (int k = 0; k < n; ++k) {
      // Few distinct positions, some a hair apart (within and beyond the tolerance), some on cell
      // borders, some huge or not finite.
      const int p = pick(random);
      float x = float(p % 7) * (1.0f / 1048576.0f), y = float(p / 7) * 0.25f, z = 1;
      if (k % 11 == 0)
        x = std::nextafter(x, 1.0f);
      if (k % 13 == 0)
        x += 2e-7f;
      if (k % 97 == 0)
        z = 3e30f;
      if (k % 101 == 0)
        y = std::nanf("");
      if (round % 5 == 0) // one crowded point, across a cell corner
        x = y = (k % 2) ? 0 : -std::numeric_limits<float>::denorm_min();
      cIndexVertex3D v = VertexAt(x, y, z, angle(random));
      if (k % 17 == 0)
        v.nx = v.ny = v.nz = 0;
      vertices.push_back(v);
    }
    cAtomIndex3D mesh;
    mesh.vertices = vertices;
    mesh.SmoothNormals();
    SmoothNormalsQuadratic(vertices);
    ASSERT_EQ(std::memcmp(mesh.vertices.data(), vertices.data(), vertices.size() * sizeof(cIndexVertex3D)), 0);
  }
}

// ---- closed meshes ------------------------------------------------------------------------------------------

namespace {

using Outline = std::vector<std::array<double, 2>>;

// A prism over outlines (the first the outer one, counter-clockwise; the others holes, clockwise)
// from z = 0 to z = h, as the polygon list a solid tool hands over: both caps as general polygons
// (the bottom reversed, so it faces down) and one quad per edge facing out.
std::vector<cMeshPolygon> PrismPolygons(const std::vector<Outline> &outlines, double h)
{
  std::vector<cMeshPolygon> polygons;
  cMeshPolygon top, bottom;
  top.general = bottom.general = true;
  top.normal = {0, 0, 1};
  bottom.normal = {0, 0, -1};
  for (const Outline &o : outlines) {
    for (size_t k = 0; k < o.size(); ++k)
      top.vertices.push_back({o[k][0], o[k][1], h, k == 0 && &o != &outlines.front()});
    for (size_t k = o.size(); k-- > 0;)
      bottom.vertices.push_back({o[k][0], o[k][1], 0, k + 1 == o.size() && &o != &outlines.front()});
    for (size_t k = 0; k < o.size(); ++k) {
      const auto &a = o[k], &b = o[(k + 1) % o.size()];
      cMeshPolygon side;
      side.vertices = {{a[0], a[1], 0}, {b[0], b[1], 0}, {b[0], b[1], h}, {a[0], a[1], h}};
      polygons.push_back(side);
    }
  }
  polygons.push_back(top);
  polygons.push_back(bottom);
  return polygons;
}

// The box from the origin to (a, b, c), six quads facing out.
std::vector<cMeshPolygon> BoxPolygons(double a, double b, double c)
{
  return PrismPolygons({{{0, 0}, {a, 0}, {a, b}, {0, b}}}, c);
}

// The mesh as a Wavefront OBJ text: every vertex, then the shaded triangles.
std::string ObjText(const cAtomIndex3D &mesh, const std::vector<meshtest::TriangleIndices> &triangles)
{
  std::ostringstream obj;
  obj.precision(9);
  for (const cIndexVertex3D &v : mesh.vertices)
    obj << "v " << v.x << ' ' << v.y << ' ' << v.z << '\n';
  for (const meshtest::TriangleIndices &t : triangles)
    obj << "f " << t[0] + 1 << ' ' << t[1] + 1 << ' ' << t[2] + 1 << '\n';
  return obj.str();
}

// The signed volume of what Assimp reads from an OBJ text (no post-processing), with its counts.
struct AssimpReading {
  bool read = false;
  unsigned meshes = 0, faces = 0, vertices = 0;
  bool allTriangles = true;
  double volume = 0;
};

AssimpReading ReadWithAssimp(const std::string &obj)
{
  AssimpReading r;
  const aiScene *scene = aiImportFileFromMemory(obj.data(), unsigned(obj.size()), 0, "obj");
  if (!scene)
    return r;
  r.read = true;
  r.meshes = scene->mNumMeshes;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh *mesh = scene->mMeshes[m];
    r.faces += mesh->mNumFaces;
    r.vertices += mesh->mNumVertices;
    std::vector<meshtest::Triangle> triangles;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace &face = mesh->mFaces[f];
      if (face.mNumIndices != 3) {
        r.allTriangles = false;
        continue;
      }
      meshtest::Triangle t;
      for (int k = 0; k < 3; ++k) {
        const aiVector3D &p = mesh->mVertices[face.mIndices[k]];
        t[size_t(k)] = {p.x, p.y, p.z};
      }
      triangles.push_back(t);
    }
    r.volume += meshtest::SignedVolume(triangles);
  }
  aiReleaseImport(scene);
  return r;
}

} // namespace

TEST(MeshBuilder, ClosedPolygonListsKeepTheirVolume)
{
  struct Case {
    const char *name;
    std::vector<cMeshPolygon> polygons;
    double volume;
  };
  const Case cases[] = {
      {"box 2 x 3 x 4", BoxPolygons(2, 3, 4), 24},
      {"box 4 x 4 x 2 with a 2 x 2 hole through it",
       PrismPolygons({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}}, 2), 32 - 8},
      {"extruded L", PrismPolygons({{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {0, 2}}}, 2), 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (bool smooth : {false, true}) {
      cBuilderReset reset;
      cAtomIndex3D mesh;
      FillMeshFromPolygons(mesh, c.polygons, false, smooth);
      EXPECT_NEAR(meshtest::SignedVolume(meshtest::ShadedTriangles(mesh)), c.volume, 1e-6 * c.volume);
      // The same triangles read back by an outside reader.
      const std::vector<meshtest::TriangleIndices> triangles = meshtest::ShadedTriangleIndices(mesh);
      const AssimpReading obj = ReadWithAssimp(ObjText(mesh, triangles));
      ASSERT_TRUE(obj.read) << aiGetErrorString();
      EXPECT_EQ(obj.meshes, 1u);
      EXPECT_EQ(obj.faces, triangles.size());
      EXPECT_EQ(obj.vertices, 3 * triangles.size()) << "the reader gives each face its own corners";
      EXPECT_TRUE(obj.allTriangles);
      EXPECT_NEAR(obj.volume, c.volume, 1e-6 * c.volume);
      EXPECT_TRUE(MeshBuilder().indexList.empty());
      EXPECT_EQ(MeshBuilder().mode, kBuildNone);
    }
  }
}
