// The indexed mesh element: drawing by mode, face kind and pass, stock colours, extent,
// transforms, script methods and hooks, the extrusion of construction points, and its record.
#include "Elements3D.h"
#include "Elements3DServices.h"
#include "IndexedMeshTestSupport.h"
#include "PrimitiveTestSupport.h"
#include "ScriptHost.h"
#include "TraceCapture.h"
#include "cMemArc.h"
#include "cVertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using meshtest::cBuilderReset;
using meshtest::cMeshRecordingTrap;

namespace {

// Four vertices with one face of each kind given, face k using vertices 0, 1, 2.
void FillKinds(cAtomIndex3D &mesh, const std::vector<int16_t> &kinds)
{
  // The two bits of k give the corners (0, 0), (1, 0), (0, 1) and (1, 1) of the unit square at z =
  // 0, with normals along +z. Expected boxes, texture values and picked points in later tests rest
  // on this order.
  for (int k = 0; k < 4; ++k) {
    cIndexVertex3D v;
    v.x = float(k & 1);
    v.y = float(k >> 1);
    v.nz = 1;
    mesh.vertices.push_back(v);
  }
  // The last value is the face's colour index; -1 selects the element's own material.
  for (int16_t kind : kinds)
    mesh.faces.push_back({{0, 1, 2}, kind, -1});
}

std::vector<int32_t> DrawnKinds(const cMeshRecordingTrap &trap)
{
  std::vector<int32_t> kinds;
  for (const meshtest::cDrawCall &call : trap.draws)
    kinds.push_back(call.kind);
  return kinds;
}

// The line query is a plain function pointer and cannot carry state, so the answer it should give
// is kept in a global that the test sets per case.
bool g_functionLines = false;
bool FunctionLines(const cGlTrapCall &)
{
  return g_functionLines;
}

} // namespace

// ---- drawing ----------------------------------------------------------------------------------------------

TEST(IndexedMesh, DrawsFacesByModeAndSignOfKind)
{
  const std::vector<int16_t> kinds = {1, 4, 7, kFaceContour, kFaceTessTriangles, kFaceTessStrip, 9, 3, kFaceTessFan};
  struct Case {
    int32_t mode;
    bool functionLines;
    std::vector<int32_t> drawn;
    const char *faceState; // switches of two-sided lighting and the front face
  };
  // Line modes leave out the tessellated faces and send the contour as kind 9. Shaded modes leave
  // out the contour and the kinds 1 and 3, and send the tessellated triangles, strip and fan as
  // kinds 4, 5 and 6. That is why 9 appears twice in the first list and 4 twice in the second.
  const std::vector<int32_t> lines = {1, 4, 7, 9, 9, 3}, shaded = {4, 7, 4, 5, 9, 6};
  const Case cases[] = {
      {0, false, lines, ""},
      {5, false, lines, ""},
      {6, false, shaded, "TwoSided+ CW- CW- TwoSided- "},
      {11, false, shaded, "TwoSided+ CW- CW- TwoSided- "},
      {12, false, lines, "CW- CW- "}, // the capture turns a mirrored element's faces round too
      {17, true, lines, ""},
      {17, false, shaded, "TwoSided+ CW- CW- TwoSided- "},
  };
  // The query decides whether mode 17 draws lines or shaded faces. It is global to the drawing
  // layer, so the former one is kept and put back after the loop.
  LineOptionQueryFn old = SetFunctionModeLineQuery(FunctionLines);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.functionLines ? " with lines" : ""));
    g_functionLines = c.functionLines;
    cAtomIndex3D mesh;
    FillKinds(mesh, kinds);
    cMeshRecordingTrap trap;
    {
      elemtest::cModeScope scope(c.mode, trap);
      mesh.Draw(0);
    }
    EXPECT_EQ(DrawnKinds(trap), c.drawn);
    EXPECT_EQ(trap.log, c.faceState);
    // The vertices are handed over once per draw, as a pointer into the mesh's own vector and not
    // as a copy. The vector must therefore not be resized while the mesh is being drawn.
    ASSERT_EQ(trap.arrays.size(), 1u);
    EXPECT_EQ(trap.arrays[0].vertices, reinterpret_cast<const float *>(mesh.vertices.data()));
    EXPECT_EQ(trap.arrays[0].count, 4);
    EXPECT_EQ(trap.directPrimitives, 0);
  }
  SetFunctionModeLineQuery(old);

  // A mirrored element turns the front face while it draws.
  cAtomIndex3D mirrored;
  FillKinds(mirrored, {4});
  Matrix3DScale(mirrored.m_matrix, -1, 1, 1);
  // Writing m_matrix directly leaves the flags as they were, so the mirrored flag has to be
  // derived again before drawing.
  EXPECT_TRUE(mirrored.UpdateMirroredFlag());
  cMeshRecordingTrap trap;
  {
    elemtest::cModeScope scope(6, trap);
    mirrored.Draw(0);
  }
  // The front face is turned for the faces and turned back before two-sided lighting goes off, so
  // the next element starts from the usual state.
  EXPECT_EQ(trap.log, "TwoSided+ CW+ CW- TwoSided- ");
}

// The vertex records reach a mode that reads the interleaved array itself as texture coordinates,
// normal and position.
TEST(IndexedMesh, VertexRecordsAreTheInterleavedArrayLayout)
{
  class cArrayTrap : public cGlMatrix {
  public:
    void BeginMode() override { ResetMatrix(false); }
    void EndMode() override {}
    bool BeginElement(cAtom *) override { return true; }
    // A texture coordinate starts a new record, the normal is appended to it and the position
    // completes and stores it. The trap therefore relies on this order for each vertex.
    void TexCoord(double s, double t) override { record = {float(s), float(t)}; }
    void Normal(const float n[3]) override { record.insert(record.end(), n, n + 3); }
    void Vertex3d(double x, double y, double z, bool) override
    {
      record.insert(record.end(), {float(x), float(y), float(z)});
      records.push_back(record);
    }
    void End() override {}
    void SetMaterial(const cColor3D *, bool) override {}
    void SetTwoSided(bool) override {}
    void SetFrontFaceCW(bool) override {}
    std::vector<float> record;
    std::vector<std::vector<float>> records;
  } trap;
  cAtomIndex3D mesh;
  for (int k = 0; k < 3; ++k) {
    cIndexVertex3D v;
    // The record is walked as eight floats in a row from u: two texture coordinates, the normal
    // and the position. The value 10 * k + f names both vertex and field, so 23 is field 3 of
    // vertex 2. Reordering or adding members in cIndexVertex3D would break this.
    float *fields = &v.u;
    for (int f = 0; f < 8; ++f)
      fields[f] = float(10 * k + f);
    mesh.vertices.push_back(v);
  }
  // The indices are out of order on purpose: the first record must be vertex 2 and the second
  // vertex 0, which shows that the array is read through the face's indices.
  mesh.faces.push_back({{2, 0, 1}, kFaceTriangles, -1});
  {
    elemtest::cModeScope scope(6, trap);
    mesh.Draw(0);
  }
  ASSERT_EQ(trap.records.size(), 3u);
  EXPECT_EQ(trap.records[0], std::vector<float>({20, 21, 22, 23, 24, 25, 26, 27}));
  EXPECT_EQ(trap.records[1], std::vector<float>({0, 1, 2, 3, 4, 5, 6, 7}));
}

// If either list is empty, the mesh draws a stand-alone cube of lines through direct primitives,
// so an unfinished mesh remains visible. With both lists filled it draws through the index calls
// alone.
TEST(IndexedMesh, WithoutVerticesOrFacesDrawsTheUnitCubeAndRefusedElementsDrawNothing)
{
  struct Case {
    const char *name;
    bool vertices, faces, accepted;
    int direct, indexed;
  };
  const Case cases[] = {
      {"vertices but no faces", true, false, true, 3, 0}, // two line loops and the lines between
      {"faces but no vertices", false, true, true, 3, 0},
      {"both", true, true, true, 0, 1},
      {"both, refused by the mode", true, true, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cAtomIndex3D mesh;
    FillKinds(mesh, {4});
    if (!c.vertices)
      mesh.vertices.clear();
    if (!c.faces)
      mesh.faces.clear();
    cMeshRecordingTrap trap;
    // Makes the mode turn the element down, after which neither the cube nor the faces may be
    // sent.
    trap.drawElements = c.accepted;
    {
      elemtest::cModeScope scope(6, trap);
      mesh.Draw(0);
    }
    EXPECT_EQ(trap.directPrimitives, c.direct);
    EXPECT_EQ(int(trap.draws.size()), c.indexed);
  }
}

// A material the pass leaves out also leaves out the faces after it that share its colour index.
TEST(IndexedMesh, TransparencyPassesSelectFacesByTheirMaterial)
{
  cAtomIndex3D mesh;
  FillKinds(mesh, {});
  mesh.colourStock.resize(1);
  mesh.colourStock[0].SetTransmit(0.5f); // transparent
  // Index 0 is the transparent stock colour and -2 an opaque built-in one. Both -1 and 5 lead to
  // the element's own material, 5 because the stock has a single entry.
  const int16_t colours[] = {-1, 0, 0, -2, 0, 5};
  // Each face its own index triple, so a draw tells which face it was.
  const std::vector<int32_t> triples[] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}, {1, 0, 2}, {2, 1, 0}};
  for (int k = 0; k < 6; ++k)
    mesh.faces.push_back({triples[k], kFaceTriangles, colours[k]});
  struct Case {
    int32_t mode;
    int32_t pass;
    bool elementTransparent;
    std::vector<int> drawn; // positions of the faces drawn
  };
  // Pass 0 draws everything, pass 1 what is opaque and pass 2 what is transparent. When the
  // element itself is transparent, faces 0 and 5 change sides with it, so pass 1 keeps just face 3
  // with its built-in colour.
  const Case cases[] = {
      {6, 0, false, {0, 1, 2, 3, 4, 5}},
      {6, 1, false, {0, 3, 5}},
      {6, 2, false, {1, 2, 4}},
      {6, 1, true, {3}},
      {6, 2, true, {0, 1, 2, 4, 5}},
      {12, 1, false, {0, 3, 5}},         // the primitive capture follows the colours too
      {0, 1, false, {0, 1, 2, 3, 4, 5}}, // line modes follow the element's material only
      {0, 2, false, {}},
      {0, 2, true, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pass " << c.pass
                                    << (c.elementTransparent ? " transparent element" : ""));
    mesh.material.SetTransmit(c.elementTransparent ? 0.5f : 0);
    cMeshRecordingTrap trap;
    {
      elemtest::cModeScope scope(c.mode, trap);
      // The pass is a global that drawing reads. It goes back to 0 straight after the draw so that
      // later draws are not filtered.
      TransparencyPass = c.pass;
      mesh.DrawMesh();
      TransparencyPass = 0;
    }
    std::vector<int> drawn;
    for (const meshtest::cDrawCall &call : trap.draws) {
      int face = 0;
      // A draw call does not name its face, so the face is found by its index triple. The triples
      // are converted to the unsigned type the calls store, and 6 means that no face matched.
      while (face < 6 && std::vector<uint32_t>(triples[face].begin(), triples[face].end()) != call.indices)
        ++face;
      drawn.push_back(face);
      // Mode 0 draws with the element's material, so the face's own colour is checked for the
      // other modes only.
      if (c.mode != 0 && face < 6) {
        EXPECT_EQ(call.material, &mesh.GetStockColor(colours[face])) << face;
      }
    }
    EXPECT_EQ(drawn, c.drawn);
    // This holds even for the case that draws no face: the element's material is sent before the
    // pass sorts anything out.
    ASSERT_FALSE(trap.materials.empty());
    EXPECT_EQ(trap.materials.front(), &mesh.material) << "the element's material comes first";
  }
}

TEST(IndexedMesh, StockColoursAndBuiltInMaterials)
{
  cAtomIndex3D mesh;
  mesh.colourStock.resize(3);
  mesh.colourStock[1].r = 10;
  // Stock indices count from 0 and the built-in materials take -2 to -7. Everything else falls
  // back to the element's material: -1, indices past the stock and those below -7. INT32_MIN is
  // included because a lookup that negates the index would overflow on it.
  struct Case {
    int32_t index;
    const cColor3D *expected;
  };
  const Case cases[] = {{-1, &mesh.material},          {0, &mesh.colourStock[0]},   {1, &mesh.colourStock[1]},
                        {2, &mesh.colourStock[2]},     {3, &mesh.material},         {5, &mesh.material},
                        {-8, &mesh.material},          {INT32_MIN, &mesh.material}, {-2, &BuiltInMeshMaterial(-2)},
                        {-7, &BuiltInMeshMaterial(-7)}};
  // Addresses are compared, not colours, so an equal copy of the right material would not pass.
  for (const Case &c : cases)
    EXPECT_EQ(&mesh.GetStockColor(c.index), c.expected) << c.index;
  const uint8_t rgb[6][3] = {{255, 255, 255}, {0, 0, 0}, {25, 25, 25}, {51, 51, 51}, {204, 204, 204}, {237, 193, 165}};
  const cColor3D plain;
  for (int k = 0; k < 6; ++k) {
    // Row k belongs to index -2 - k, so the last row, k = 5, is index -7.
    const cColor3D &m = mesh.GetStockColor(-2 - k);
    EXPECT_EQ(std::vector<int>({m.r, m.g, m.b, m.a}), std::vector<int>({rgb[k][0], rgb[k][1], rgb[k][2], 255})) << k;
    EXPECT_EQ(m.GetTextureId(), 0);
    EXPECT_EQ(m.GetTexFactor(), 1.0f);
    EXPECT_EQ(m.GetSpecular(), plain.GetSpecular());
  }
}

// ---- extent, points and transforms ------------------------------------------------------------------------

TEST(IndexedMesh, ExtentComesFromTheVerticesOrTheUnitCorners)
{
  cAtomIndex3D mesh;
  FillKinds(mesh, {});
  // Raising one vertex gives the box a height. The shift by 10 in x then turns 0..1 into 10..11,
  // while z runs from 0 to 5.
  mesh.vertices[3].z = 5;
  Matrix3DTranslate(mesh.m_matrix, 10, 0, 0);
  cBoundBox3D box;
  mesh.ExtentPoints(nullptr, box);
  EXPECT_EQ(std::vector<float>({box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ}),
            std::vector<float>({10, 0, 0, 11, 1, 5}));

  // Without vertices the corners at -1 and 1 stand in. The element's matrix is applied before the
  // outer one: z becomes -4..4 and then 96..104. In the other order the shift would be scaled as
  // well.
  cAtomIndex3D empty;
  Matrix3DScale(empty.m_matrix, 2, 3, 4);
  cMatrix3D outer;
  Matrix3DTranslate(outer, 0, 0, 100);
  cBoundBox3D corners;
  empty.ExtentPoints(&outer, corners);
  EXPECT_EQ(std::vector<float>({corners.minX, corners.minY, corners.minZ, corners.maxX, corners.maxY, corners.maxZ}),
            std::vector<float>({-2, -3, 96, 2, 3, 104}));
}

// The texture coordinates grow with the element so that the texture keeps its size on the surface.
// A scale of 2, 3, 1 turns (1, 1) into (2, 3). Rotation, translation and mirroring change no
// lengths and leave them alone.
TEST(IndexedMesh, ScalingRescalesTextureCoordinatesAndMirroringIsTracked)
{
  struct Case {
    const char *name;
    std::function<void(cMatrix3D &)> make;
    float u, v; // the texture coordinates (1, 1) afterwards
    bool mirrored;
  };
  const Case cases[] = {
      {"uniform scale by 2", [](cMatrix3D &m) { Matrix3DScale(m, 2, 2, 2); }, 2, 2, false},
      {"scale by 2, 3, 1", [](cMatrix3D &m) { Matrix3DScale(m, 2, 3, 1); }, 2, 3, false},
      {"z scale only", [](cMatrix3D &m) { Matrix3DScale(m, 1, 1, 3); }, 1, 1, false},
      {"within the tolerance", [](cMatrix3D &m) { Matrix3DScale(m, 1.001, 1.001, 1.001); }, 1, 1, false},
      {"rotation", [](cMatrix3D &m) { Matrix3DRotateZ(m, 0.7); }, 1, 1, false},
      {"translation", [](cMatrix3D &m) { Matrix3DTranslate(m, 5, 6, 7); }, 1, 1, false},
      {"mirror in x", [](cMatrix3D &m) { Matrix3DScale(m, -1, 1, 1); }, 1, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cAtomIndex3D mesh;
    FillKinds(mesh, {4});
    for (cIndexVertex3D &v : mesh.vertices)
      v.u = v.v = 1;
    cMatrix3D m;
    c.make(m);
    mesh.Transform3D(m);
    EXPECT_NEAR(mesh.vertices[0].u, c.u, 1e-6);
    EXPECT_NEAR(mesh.vertices[0].v, c.v, 1e-6);
    // The matrix starts as the identity, so it must equal m afterwards. This holds for the scale
    // of 1.001 too: the tolerance spares the texture coordinates but does not drop the transform.
    EXPECT_EQ(mesh.m_matrix, m);
    EXPECT_EQ((mesh.flags & cAtomIndex3D::kFlagMirrored) != 0, c.mirrored);
  }
}

TEST(IndexedMesh, DumpTracesTheCounts)
{
  cAtomIndex3D mesh;
  FillKinds(mesh, {4, 1});
  mesh.colourStock.resize(3);
  mesh.attractors.resize(1);
  // The mirrored flag is what the trace reports as "Symetry = 1", so it is derived from the matrix
  // before the dump.
  Matrix3DScale(mesh.m_matrix, -1, 1, 1);
  mesh.UpdateMirroredFlag();
  mdlt::testing::cTraceCapture trace;
  mesh.Dump();
  const std::string text = trace.Text();
  EXPECT_EQ(text.find("[virtual ATOM3D]"), 0u) << text;
  EXPECT_NE(
      text.find("Points = 4\nFaces = 2\nMouse attractors vertices count = 1\nColor stock count = 3\nSymetry = 1\n"),
      std::string::npos)
      << text;
}

TEST(IndexedMesh, EnumeratesAttractorsInPlaceOfVerticesAndReadsVertices)
{
  cAtomIndex3D mesh;
  FillKinds(mesh, {4});
  Matrix3DTranslate(mesh.m_matrix, 0, 0, 1);
  {
    // The collector gathers points while it is in scope. Each enumeration gets its own, so the
    // vertices from the first do not mix with the attractor from the second.
    primtest::cPickCollector picks;
    mesh.EnumPoints();
    EXPECT_EQ(primtest::cPickCollector::points(), (std::vector<cVector3D>{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}));
  }
  mesh.attractors = {{5, 6, 7}};
  {
    primtest::cPickCollector picks;
    mesh.EnumPoints();
    // One attractor is enough to hide all four vertices from picking. It goes through the
    // element's matrix as they do: z 7 becomes 8.
    EXPECT_EQ(primtest::cPickCollector::points(), (std::vector<cVector3D>{{5, 6, 8}}));
  }
  cVertex3D out{9, 9, 9, 7, 7};
  EXPECT_EQ(mesh.VertexCount(), 4);
  mesh.GetVertex(3, &out);
  // GetVertex gives the stored coordinates. The matrix would lift this vertex to z = 1, but 0 is
  // read, unlike in EnumPoints above.
  EXPECT_EQ(std::vector<float>({out.x, out.y, out.z}), std::vector<float>({1, 1, 0}));
  EXPECT_EQ(out.flags, 0);
  EXPECT_EQ(out.id, 0);
  cVertex3D untouched{9, 9, 9, 7, 7};
  // An index just past the end or below zero must leave the caller's vertex as it was. A null
  // destination, tried below, must be tolerated.
  mesh.GetVertex(4, &untouched);
  mesh.GetVertex(-1, &untouched);
  EXPECT_EQ(untouched.x, 9);
  EXPECT_EQ(untouched.flags, 7);
  mesh.GetVertex(0, nullptr);
}

// ---- script methods ---------------------------------------------------------------------------------------

namespace {

// Plays the script side of a call: it serves prepared arguments and records what the method
// pushes. Position 1 is the element itself, so integers[0] answers position 2, and Top counts one
// more than the integers.
class cMeshCall : public cScriptCall, public cIndexedMeshScriptValues {
public:
  int Top() override { return 1 + int(integers.size()); }
  std::optional<cAtom *> ArgAtom(int) override { return std::nullopt; }
  std::optional<int64_t> ArgInteger(int position) override
  {
    if (position < 2 || size_t(position - 2) >= integers.size()) {
      // A reader that fails writes the message itself. The method must then return the error
      // without replacing the text, which the tests compare word for word.
      error = "bad argument #" + std::to_string(position) + " (number expected, got no value)";
      return std::nullopt;
    }
    return integers[size_t(position - 2)];
  }
  std::optional<std::string> ArgString(int) override { return std::nullopt; }
  void PushAtom(cAtom *) override {}
  void PushNil() override {}
  void PushInteger(int64_t value) override { pushedIntegers.push_back(value); }
  void PushListIterator(cAtom *) override {}
  int Fail(const std::string &message) override
  {
    error = message;
    return kScriptError;
  }
  void PushIntegerSequence(const std::vector<int64_t> &values) override { tables.push_back(values); }
  std::optional<cVector3D> ArgVec3OrTable(int position) override
  {
    if (position != 2 || !point) {
      error = "bad argument #2 (Vec3 or table expected)";
      return std::nullopt;
    }
    return point;
  }

  std::vector<int64_t> integers;
  std::optional<cVector3D> point;
  std::string error;
  std::vector<int64_t> pushedIntegers;
  std::vector<std::vector<int64_t>> tables;
};

using IndexedMeshScript = elemtest::ScriptHostTest;

} // namespace

TEST_F(IndexedMeshScript, CycleMethodsListFacesAndRefuseBadIndices)
{
  cAtomIndex3D mesh;
  FillKinds(mesh, {4, 7});
  // A second face with indices in falling order and a different length, so that a mix-up with the
  // first face or a sorted result would show.
  mesh.faces[1].indices = {3, 2, 1, 0};
  cMeshCall count;
  EXPECT_EQ(Call(mesh, "getCycleCount", count), 1);
  EXPECT_EQ(count.pushedIntegers, std::vector<int64_t>({2}));

  // Scripts count from 1, both for the face number and for the vertex indices. Argument 2 is
  // faces[1], whose stored 3, 2, 1, 0 comes back as 4, 3, 2, 1. With two faces, 0 and 3 are the
  // nearest numbers outside the range.
  struct Case {
    std::vector<int64_t> arguments;
    int results;
    int64_t kind;
    std::vector<int64_t> indices;
    const char *error;
  };
  const Case cases[] = {
      {{1}, 2, 4, {1, 2, 3}, ""},
      {{2}, 2, 7, {4, 3, 2, 1}, ""},
      {{0}, cScriptCall::kScriptError, 0, {}, "getFaceIndex - invalid index"},
      {{3}, cScriptCall::kScriptError, 0, {}, "getFaceIndex - invalid index"},
      {{-1}, cScriptCall::kScriptError, 0, {}, "getFaceIndex - invalid index"},
      {{}, cScriptCall::kScriptError, 0, {}, "bad argument #2 (number expected, got no value)"},
  };
  for (const Case &c : cases) {
    cMeshCall call;
    call.integers = c.arguments;
    EXPECT_EQ(Call(mesh, "getCycle", call), c.results);
    EXPECT_EQ(call.error, c.error);
    if (c.results == 2) {
      EXPECT_EQ(call.pushedIntegers, std::vector<int64_t>({c.kind}));
      ASSERT_EQ(call.tables.size(), 1u);
      EXPECT_EQ(call.tables[0], c.indices);
    } else {
      // A failed call leaves nothing behind on the script's side, neither the kind nor a partly
      // filled table.
      EXPECT_TRUE(call.pushedIntegers.empty());
      EXPECT_TRUE(call.tables.empty());
    }
  }
}

// A point is multiplied by the matrix on top of the builder's stack at the time of the call and
// stored as the result. Changing the matrix later does not move points already taken: the first
// stays at (1, 2, 3), while the second becomes (11, 2, 3).
TEST_F(IndexedMeshScript, AttractorTakesPointsThroughTheBuilderMatrix)
{
  cBuilderReset reset;
  cAtomIndex3D mesh;
  FillKinds(mesh, {4});
  cMeshCall first;
  first.point = cVector3D{1, 2, 3};
  EXPECT_EQ(Call(mesh, "attractor", first), 0);
  cMatrix3D shift;
  Matrix3DTranslate(shift, 10, 0, 0);
  MeshBuilder().stack.SetTop(shift);
  cMeshCall second;
  second.point = cVector3D{1, 2, 3};
  EXPECT_EQ(Call(mesh, "attractor", second), 0);
  cMeshCall bad;
  EXPECT_EQ(Call(mesh, "attractor", bad), cScriptCall::kScriptError);
  EXPECT_EQ(bad.error, "bad argument #2 (Vec3 or table expected)");
  // The call with the bad argument must not have added a point.
  ASSERT_EQ(mesh.attractors.size(), 2u);
  EXPECT_EQ(mesh.attractors[0], (cVector3D{1, 2, 3}));
  EXPECT_EQ(mesh.attractors[1], (cVector3D{11, 2, 3}));
}

TEST_F(IndexedMeshScript, OtherNamesGoToTheMatrixElementAndUnknownCodesFail)
{
  cAtomIndex3D mesh;
  cMeshCall call;
  EXPECT_EQ(mesh.LuaMethod(nullptr, "getMatrix"), 1);
  EXPECT_NE(host.methodId, 0) << "the matrix element's own method";
  EXPECT_EQ(mesh.LuaMethod(nullptr, "getName"), 1);
  EXPECT_EQ(host.defaultNames, std::vector<std::string>({"getName"}));
  ASSERT_EQ(mesh.LuaMethod(nullptr, "getCycleCount"), 1);
  // The function is handed a method number that the mesh does not know. Numbers reach it from the
  // script side, so it has to answer with an error and not assume a valid one.
  EXPECT_EQ(host.function(mesh, call, 7), cScriptCall::kScriptError);
  EXPECT_EQ(call.error, "class internal error");
  cAtomBox box;
  // The function also receives its element from outside and must check the type before treating it
  // as a mesh.
  EXPECT_EQ(host.function(box, call, 0), cScriptCall::kScriptError) << "not an indexed mesh";
}

// The element's text names the script in its [Lua] section. A plain name may contain a dot, as in
// tools.lua, but a slash, a backslash, a colon or two dots in a row rule it out, since these could
// lead out of the script directory.
TEST_F(IndexedMeshScript, HooksRunPlainModuleNamesOnly)
{
  struct Case {
    const char *text;
    const char *module; // the module run, or null when none may run
  };
  const Case cases[] = {
      {nullptr, nullptr},
      {"[Lua]\r\nsource=\r\n", nullptr},
      {"[Lua]\r\nsource=mesh_tools\r\n", "mesh_tools"},
      {"[Other]\r\nsource=mesh_tools\r\n", nullptr},
      {"[Lua]\r\nsource=tools.lua\r\n", "tools.lua"},
      {"[Lua]\r\nsource=../secret\r\n", nullptr},
      {"[Lua]\r\nsource=/etc/passwd\r\n", nullptr},
      {"[Lua]\r\nsource=scripts/mesh\r\n", nullptr},
      {"[Lua]\r\nsource=scripts\\mesh\r\n", nullptr},
      {"[Lua]\r\nsource=C:mesh\r\n", nullptr},
      {"[Lua]\r\nsource=..\r\n", nullptr},
      {"[Lua]\r\nsource=a..b\r\n", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no text)");
    cAtomIndex3D mesh;
    if (c.text)
      mesh.SetText(c.text);
    host.runs.clear();
    // The host would answer yes to any hook, so a false from CanModify means that no hook was run.
    host.hookResult = {cScriptHookResult::kBoolean, true, 0};
    mdlt::testing::cTraceCapture trace;
    EXPECT_EQ(mesh.CanModify(0, 0), c.module != nullptr);
    // Edit runs a hook of another name and, unlike CanModify, tells the host that a number is
    // accepted as the answer.
    EXPECT_EQ(mesh.Edit(nullptr, nullptr), c.module ? 1 : 0);
    if (c.module)
      EXPECT_EQ(host.runs, std::vector<std::string>(
                               {std::string(c.module) + " CanModify", std::string(c.module) + " OnModify numbers"}));
    else
      EXPECT_TRUE(host.runs.empty());
    // A refusal is traced when the [Lua] section names a script that may not run. An empty source
    // or another section is simply no script and stays silent. CanModify and Edit each read the
    // name, hence two messages.
    const bool refused = !c.module && c.text && std::strstr(c.text, "[Lua]") && !std::strstr(c.text, "source=\r");
    EXPECT_EQ(trace.Count("script source refused"), refused ? 2 : 0) << trace.Text();
    if (c.text) {
      EXPECT_STREQ(mesh.Text(), c.text) << "reading the script name leaves the text alone";
    }
  }
}

// CanModify takes a boolean answer alone, so the number 2 does not count as yes. Edit takes both
// kinds and reduces a number to 0 or 1. A failed hook counts as no, even with true and 1 in its
// other fields.
TEST_F(IndexedMeshScript, HookResultsByKind)
{
  struct Case {
    cScriptHookResult result;
    bool canModify;
    int32_t edited;
  };
  const Case cases[] = {
      {{cScriptHookResult::kBoolean, true, 0}, true, 1},  {{cScriptHookResult::kBoolean, false, 0}, false, 0},
      {{cScriptHookResult::kNumber, false, 2}, false, 1}, {{cScriptHookResult::kNumber, false, 0}, false, 0},
      {{cScriptHookResult::kFailed, true, 1}, false, 0},
  };
  cAtomIndex3D mesh;
  mesh.SetText("[Lua]\r\nsource=hooks\r\n");
  for (const Case &c : cases) {
    host.hookResult = c.result;
    EXPECT_EQ(mesh.CanModify(0, 0), c.canModify) << int(c.result.kind);
    EXPECT_EQ(mesh.Edit(nullptr, nullptr), c.edited) << int(c.result.kind);
  }
  // Removing the host in the middle of the test is fine because TearDown installs the one that was
  // there before SetUp.
  SetScriptHost(nullptr);
  EXPECT_FALSE(mesh.CanModify(0, 0)) << "no script host";
  EXPECT_EQ(mesh.Edit(nullptr, nullptr), 0);
}

// ---- extrusion --------------------------------------------------------------------------------------------

TEST(IndexedMesh, ExtrudesATriangleFromFourPoints)
{
  cBuilderReset reset;
  // The first three points are the outline. The last gives the direction by its distance from the
  // point before it: (0, 1, 2) minus (0, 1, 0) is 2 along z. Three points in all would leave an
  // outline of two, which is refused.
  const cVertex3D points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 2}};
  EXPECT_EQ(cAtomIndex3D::CreateExtrusion(3, points), nullptr);
  EXPECT_EQ(cAtomIndex3D::CreateExtrusion(4, nullptr), nullptr);
  std::unique_ptr<cAtomIndex3D> mesh(cAtomIndex3D::CreateExtrusion(4, points));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->m_matrix, cMatrix3D());
  // Three vertices for the base, three for the top and four for each of the three sides. The sides
  // share no vertices with the caps or with each other, because each surface needs its own
  // normals.
  ASSERT_EQ(mesh->vertices.size(), 3u + 3u + 12u);
  std::vector<int16_t> kinds;
  for (const cIndexFace3D &face : mesh->faces)
    kinds.push_back(face.kind);
  ASSERT_EQ(kinds.size(), 5u);
  EXPECT_EQ(mesh->faces[0], (cIndexFace3D{{0, 1, 2}, kFaceContour, -1}));
  // Each cap is its outline followed by a tessellated face. The test asks only for a negative kind
  // other than the contour, so the tessellator is free to choose triangles, a strip or a fan.
  EXPECT_LT(kinds[1], 0);
  EXPECT_NE(kinds[1], kFaceContour);
  EXPECT_EQ(mesh->faces[2], (cIndexFace3D{{3, 4, 5}, kFaceContour, -1}));
  EXPECT_LT(kinds[3], 0);
  EXPECT_NE(kinds[3], kFaceContour);
  // The three side quads merge into one face.
  EXPECT_EQ(mesh->faces[4].kind, kFaceQuads);
  // The sides use the vertices from 6 to 17 in order, four to a quad, so vertices 6, 10 and 14
  // start the three sides checked below.
  std::vector<int32_t> sides(12);
  for (int k = 0; k < 12; ++k)
    sides[size_t(k)] = 6 + k;
  EXPECT_EQ(mesh->faces[4].indices, sides);
  // The outline turns counter-clockwise seen from the extrusion's side: the base faces -z (its
  // outline sent backwards), the top, 2 higher, +z; sides face out.
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(mesh->vertices[size_t(k)].nz, k < 3 ? -1 : 1) << k;
    EXPECT_FLOAT_EQ(mesh->vertices[size_t(k)].z, k < 3 ? 0 : 2) << k;
  }
  EXPECT_FLOAT_EQ(mesh->vertices[6].ny, -1); // the side along the x axis
  // The slanted side runs from (1, 0) to (0, 1), so its outward normal is (1, 1) divided by the
  // square root of 2, about 0.707 in each part.
  const float d = 1 / std::sqrt(2.0f);
  EXPECT_NEAR(mesh->vertices[10].nx, d, 1e-6); // the slanted side
  EXPECT_NEAR(mesh->vertices[10].ny, d, 1e-6);
  EXPECT_FLOAT_EQ(mesh->vertices[14].nx, -1);
  // Box-projected texture coordinates: the bottom from (x, y) (its corners backwards: (0, 1),
  // (1, 0), (0, 0)), the front side from (x, z).
  EXPECT_FLOAT_EQ(mesh->vertices[0].v, 1);
  EXPECT_FLOAT_EQ(mesh->vertices[1].u, 1);
  // Vertex 8 is the front side's upper corner at x = 1, z = 2, and these two values become its u
  // and v.
  EXPECT_FLOAT_EQ(mesh->vertices[8].u, 1);
  EXPECT_FLOAT_EQ(mesh->vertices[8].v, 2);
}

// The top cap used to join a hole into the outer contour, and a side quad ran from the outline's
// last point to the hole's first, across the solid.
TEST(IndexedMesh, ExtrusionKeepsHolesInBothCapsAndWallsEachContour)
{
  cBuilderReset reset;
  // A 4 x 4 square with a 2 x 2 square hole, then the offset point: 1 up.
  std::vector<cVertex3D> points = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0, kVertexContourStart},
                                   {1, 3, 0}, {3, 3, 0}, {3, 1, 0}, {3, 1, 1}};
  // The offset is taken from the last point of the hole: (3, 1, 1) minus (3, 1, 0) is 1 up.
  std::unique_ptr<cAtomIndex3D> mesh(cAtomIndex3D::CreateExtrusion(int32_t(points.size()), points.data()));
  ASSERT_TRUE(mesh);
  int bottomOutlines = 0, topOutlines = 0;
  for (const cIndexFace3D &face : mesh->faces)
    if (face.kind == kFaceContour)
      ++(face.indices[0] < 8 ? bottomOutlines : topOutlines);
  EXPECT_EQ(bottomOutlines, 2);
  EXPECT_EQ(topOutlines, 2);
  double caps[2] = {0, 0}, sides = 0;
  for (const meshtest::Triangle &t : meshtest::ShadedTriangles(*mesh)) {
    // The base and the top turn opposite ways, so the sign is dropped before the areas are added.
    const double area = std::fabs(meshtest::SignedAreaXY({t}));
    // A triangle with its corners at one height belongs to a cap, and z = 0 picks the base. The
    // others are walls, measured in space because their area seen from above is 0.
    if (t[0].z == t[1].z && t[1].z == t[2].z)
      caps[t[0].z == 0 ? 0 : 1] += area;
    else {
      const cVector3D u = t[1] - t[0], v = t[2] - t[0];
      sides += Cross(u, v).Length() / 2;
    }
  }
  // The square of 16 less the hole of 4 leaves 12. A hole lost in the tessellation would give 16.
  EXPECT_NEAR(caps[0], 12, 1e-6);
  EXPECT_NEAR(caps[1], 12, 1e-6);
  EXPECT_NEAR(sides, (16 + 8) * 1, 1e-6) << "perimeters of both contours times the height";
}

// ---- record -----------------------------------------------------------------------------------------------

namespace {

// Fills every part of the record with values that differ from the defaults: faces with two and
// three indices, a built-in and a stock colour, a transparent material, attractors and a text. The
// mirrored flag is left out because the matrix does not mirror, so the flags must come back
// unchanged.
void FillFull(cAtomIndex3D &mesh)
{
  FillKinds(mesh, {4, kFaceContour, kFaceTessFan, 1});
  mesh.faces[3].indices = {0, 3};
  mesh.faces[1].colour = -4;
  mesh.faces[2].colour = 1;
  for (size_t k = 0; k < mesh.vertices.size(); ++k) {
    mesh.vertices[k].u = 0.25f * float(k);
    mesh.vertices[k].v = -1.5f;
  }
  mesh.colourStock.resize(2);
  mesh.colourStock[0].r = 12;
  mesh.colourStock[1].SetTransmit(0.5f);
  mesh.attractors = {{1, 2, 3}, {-4, 5, 6}};
  mesh.flags = cAtomIndex3D::kFlagTextureExchange;
  mesh.m_matrix.m[12] = 7;
  mesh.material.b = 99;
  mesh.SetName("MESH", true);
  mesh.SetText("[Lua]\r\nsource=x\r\n");
}

// Reads colourStock[1] directly, so both meshes need at least two stock colours, as FillFull gives
// them.
void ExpectSameMesh(const cAtomIndex3D &a, const cAtomIndex3D &b)
{
  EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(cIndexVertex3D)), 0);
  EXPECT_EQ(a.vertices.size(), b.vertices.size());
  EXPECT_EQ(a.faces, b.faces);
  ASSERT_EQ(a.colourStock.size(), b.colourStock.size());
  for (size_t k = 0; k < a.colourStock.size(); ++k) {
    cMemArc ra, rb; // the stored material (its random texture seed is drawn anew on loading)
    ASSERT_TRUE(a.colourStock[k].Save(ra));
    ASSERT_TRUE(b.colourStock[k].Save(rb));
    EXPECT_EQ(std::vector<uint8_t>(ra.Data(), ra.Data() + ra.Size()),
              std::vector<uint8_t>(rb.Data(), rb.Data() + rb.Size()));
  }
  EXPECT_EQ(a.colourStock[1].IsTransparent(), b.colourStock[1].IsTransparent());
  ASSERT_EQ(a.attractors.size(), b.attractors.size());
  for (size_t k = 0; k < a.attractors.size(); ++k)
    EXPECT_EQ(std::memcmp(&a.attractors[k], &b.attractors[k], sizeof(cVector3D)), 0);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.m_matrix, b.m_matrix);
  EXPECT_EQ(a.material.b, b.material.b);
  EXPECT_STREQ(a.Text(), b.Text());
}

// Byte offsets of the parts of a record that the damage table aims at.
struct RecordLayout {
  size_t version, vertexCount, firstVertex, stockCount, attractorCount, faceCount, firstFace;
};

// The sizes of the base part and of a stock colour are measured by saving them, so the offsets
// follow if those formats change. The rest is fixed: 32 bytes for a vertex and 12 for an
// attractor. The calculation needs stock colours that all save to the same size, and at least one
// of them.
RecordLayout LayoutOf(cAtomIndex3D &mesh)
{
  cMemArc base;
  // The qualified call skips the mesh's own Save and writes just the part that comes before the
  // version.
  EXPECT_TRUE(mesh.cAtomMat3D::Save(base));
  cMemArc colour;
  EXPECT_TRUE(mesh.colourStock[0].Save(colour));
  RecordLayout l{};
  l.version = base.Size();
  // Eight bytes lie between the start of the version and the vertex count: the version itself and
  // one more four-byte field.
  l.vertexCount = l.version + 8;
  l.firstVertex = l.vertexCount + 4;
  l.stockCount = l.firstVertex + 32 * mesh.vertices.size();
  l.attractorCount = l.stockCount + 4 + colour.Size() * mesh.colourStock.size();
  l.faceCount = l.attractorCount + 4 + 12 * mesh.attractors.size();
  l.firstFace = l.faceCount + 4;
  return l;
}

// The number of bytes written is the size of T, so callers must cast literals to the field's type:
// int16_t(10) changes two bytes, a plain 10 would change four. The copy works at unaligned
// offsets, but the whole value must fit inside the record.
template <typename T> void Put(std::vector<uint8_t> &bytes, size_t at, T value)
{
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

} // namespace

TEST(IndexedMesh, RecordsRoundTripAndClonesCopyEverything)
{
  RegisterElements3D();
  cAtomIndex3D mesh;
  FillFull(mesh);
  const std::vector<uint8_t> bytes = elemtest::SaveRecord(mesh);
  std::unique_ptr<cAtom> loaded = elemtest::LoadRecord(bytes);
  ASSERT_TRUE(loaded);
  auto *copy = dynamic_cast<cAtomIndex3D *>(loaded.get());
  ASSERT_TRUE(copy);
  ExpectSameMesh(mesh, *copy);
  // The bytes are compared as well because they cover what ExpectSameMesh does not look at.
  EXPECT_EQ(elemtest::SaveRecord(*copy), bytes);
  std::unique_ptr<cAtom> clone(mesh.Clone());
  ASSERT_TRUE(dynamic_cast<cAtomIndex3D *>(clone.get()));
  ExpectSameMesh(mesh, *static_cast<cAtomIndex3D *>(clone.get()));

  // Loading derives the mirrored flag from the matrix, whatever the record says.
  cAtomIndex3D mirrored;
  FillFull(mirrored);
  // The matrix is changed without calling UpdateMirroredFlag, so the element goes into the save
  // without the flag and the loaded one must gain it from the matrix.
  Matrix3DScale(mirrored.m_matrix, 1, -1, 1);
  std::unique_ptr<cAtom> back = elemtest::LoadRecord(elemtest::SaveRecord(mirrored));
  ASSERT_TRUE(back);
  EXPECT_EQ(static_cast<cAtomIndex3D *>(back.get())->flags,
            cAtomIndex3D::kFlagTextureExchange | cAtomIndex3D::kFlagMirrored);
}

TEST(IndexedMesh, DamagedRecordsAreRefused)
{
  RegisterElements3D();
  cAtomIndex3D mesh;
  FillFull(mesh);
  const std::vector<uint8_t> good = elemtest::SaveRecord(mesh);
  const RecordLayout l = LayoutOf(mesh);
  // A face is its kind at offset 0, its index count at 4 and its indices from 8. The first face
  // has three indices and so takes 8 + 12 = 20 bytes.
  const size_t secondFace = l.firstFace + 8 + 3 * 4;
  const float nan = std::nanf("");
  struct Case {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> damage;
  };
  // Each entry damages one field. The counts are chosen to defeat simple checks: 0x40000000
  // indices of four bytes come to 2^32, which is 0 in 32 bits. The index 4 is the first one
  // outside a mesh of four vertices, and the position and the normal lie 20 and 8 bytes into a
  // vertex.
  const Case cases[] = {
      {"version 101", [&](auto &b) { Put(b, l.version, int32_t(101)); }},
      {"vertex count beyond the record", [&](auto &b) { Put(b, l.vertexCount, uint32_t(0xFFFFFFFF)); }},
      {"NaN position", [&](auto &b) { Put(b, l.firstVertex + 20, nan); }},
      {"infinite normal", [&](auto &b) { Put(b, l.firstVertex + 32 + 8, INFINITY); }},
      {"negative stock count", [&](auto &b) { Put(b, l.stockCount, int32_t(-1)); }},
      {"huge stock count", [&](auto &b) { Put(b, l.stockCount, int32_t(0x7FFFFFFF)); }},
      {"negative attractor count", [&](auto &b) { Put(b, l.attractorCount, int32_t(-2)); }},
      {"huge attractor count", [&](auto &b) { Put(b, l.attractorCount, int32_t(0x10000000)); }},
      {"NaN attractor", [&](auto &b) { Put(b, l.attractorCount + 4, nan); }},
      {"negative face count", [&](auto &b) { Put(b, l.faceCount, int32_t(-1)); }},
      {"huge face count", [&](auto &b) { Put(b, l.faceCount, int32_t(0x7FFFFFFF)); }},
      {"face kind 10", [&](auto &b) { Put(b, l.firstFace, int16_t(10)); }},
      {"face kind -1", [&](auto &b) { Put(b, l.firstFace, int16_t(-1)); }},
      {"face kind -7", [&](auto &b) { Put(b, l.firstFace, int16_t(-7)); }},
      {"negative index count", [&](auto &b) { Put(b, l.firstFace + 4, int32_t(-3)); }},
      {"huge index count", [&](auto &b) { Put(b, l.firstFace + 4, int32_t(0x40000000)); }},
      {"index equal to the vertex count", [&](auto &b) { Put(b, l.firstFace + 8, int32_t(4)); }},
      {"negative index", [&](auto &b) { Put(b, secondFace + 8 + 4, int32_t(-1)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh copy of the good record, so damage does not add up and a
    // refusal belongs to the case named in the trace.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(elemtest::LoadRecord(bytes));
  }
  // Every cut short record is refused; the whole one loads.
  for (size_t size = 4; size < good.size(); ++size)
    ASSERT_FALSE(elemtest::LoadRecord(std::vector<uint8_t>(good.begin(), good.begin() + long(size)))) << size;
  EXPECT_TRUE(elemtest::LoadRecord(good));
}
