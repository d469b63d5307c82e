// The studio's side of the photon link: record bytes against a Python struct fixture, and the
// records one scene sends (materials runs, dropped degenerate triangles, texture coordinates,
// light points, the sky).
#include "PhotonLink.h"
#include "PhotonRecords.h"
#include "RedSquare.h"

#include "ChildProcess.h"
#include "DrawModes.h"
#include "GlTestFixture.h"
#include "MaterialPresets.h"
#include "cAtom.h"
#include "cAtomBox.h"
#include "cAtomGround3D.h"
#include "cAtomList.h"
#include "cAtomSphere.h"
#include "cAtomSpot3D.h"
#include "cAtomTorus3D.h"
#include "cColor3D.h"
#include "cGlTrapCall.h"
#include "cStockTexture.h"
#include "cTextureBind.h"
#include "cVIEW_PARAM3D.h"
#include "TestEnvironment.h"

#include <fstream>

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// The digits are lowercase because the result is compared with the output of Python's bytes.hex().
// The loop variable is unsigned char, so a byte such as 0xff gives the indices 15 and 15; as a
// signed char it could shift to a negative index.
std::string Hex(std::string_view bytes)
{
  static const char *digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Runs a Python script and answers its standard output.
std::string Python(const std::string &script)
{
  mdlt::cChildProcess py;
  mdlt::ChildProcessOptions options;
  options.arguments = {"python3", "-c", script};
  options.output = mdlt::ChildStream::Pipe;
  std::string out, err, error;
  if (!py.Start(options, &error)) {
    // A script that cannot start marks the test failed and yields an empty string, so a caller
    // that compares the output fails as well instead of stopping halfway.
    ADD_FAILURE() << error;
    return {};
  }
  EXPECT_TRUE(py.Communicate({}, &out, &err, 20000)) << err;
  return out;
}

TEST(PhotonRecords, BytesMatchTheStructLayouts)
{
  PhotonCamera cam;
  const float eye[3] = {1.5f, -2, 300}, dir[3] = {0, 0, -1}, up[3] = {0, 1, 0};
  std::copy(eye, eye + 3, cam.eye);
  std::copy(dir, dir + 3, cam.dir);
  std::copy(up, up + 3, cam.up);
  cam.aspect = 1.78f;
  cam.fovy = 45.5f;
  cColor3D m;
  m.r = 255, m.g = 128, m.b = 0;
  m.SetSpecular(0.2f);
  m.SetReflect(0.4f);
  m.SetMetal(true);
  // One hex line per record, with a newline after the last one too, because Python's print ends
  // each line that way and the two texts are compared whole.
  const std::string ours = Hex(PhotonInitRecord(2)) + "\n" + Hex(PhotonViewportRecord(712, 400)) + "\n" +
                           Hex(PhotonCameraRecord(cam, 0.1f)) + "\n" + Hex(PhotonMaterialRecord(m)) + "\n" +
                           Hex(PhotonBackplateRecord("/sky/ciel.jpg")) + "\n";
  // Nine significant digits are enough to restore a 32-bit float exactly, so Python packs the same
  // four bytes that the material record holds. Fewer digits could differ in the last bit.
  char spec[32], shin[32], refl[32];
  std::snprintf(spec, sizeof spec, "%.9g", m.GetSpecular());
  std::snprintf(shin, sizeof shin, "%.9g", m.GetShininess());
  std::snprintf(refl, sizeof refl, "%.9g", m.GetReflect());
  // The material is seven floats, 8 zero bytes, an integer and 8 more zero bytes, which makes 28 +
  // 8 + 4 + 8 = 48 bytes, followed by 260 for the file name: 308 in all. The backplate record has
  // the same shape with its first 48 bytes zero. In the camera record the separate 0.1 argument
  // sits between the aspect and the field of view.
  std::string script = R"(
import struct
print(struct.pack('<3f', 0, 2, 0).hex())
print(struct.pack('<2i', 712, 400).hex())
print(struct.pack('<12f', 1.5, -2, 300, 0, 0, -1, 0, 1, 0, 1.78, 0.1, 45.5).hex())
mat = struct.pack('<7f8xI8x', 1.0, 128/255, 0.0, SPEC, SHIN, 0.0, REFL, 1) + bytes(260)
print(mat.hex())
print((bytes(48) + b'/sky/ciel.jpg'.ljust(260, b'\0')).hex())
)";
  // SPEC, SHIN and REFL stand once each in the script, so replacing the first match is enough. A
  // placeholder missing from the script would make replace throw, since find would return npos.
  for (auto [key, value] : {std::pair{"SPEC", spec}, {"SHIN", shin}, {"REFL", refl}})
    script.replace(script.find(key), std::strlen(key), value);
  EXPECT_EQ(ours, Python(script));
}

TEST(PhotonRecords, NormalsPackClampedAndUnpackBack)
{
  // Each component takes ten bits in two's complement: x lowest, y shifted by 10, z by 20. So 1 is
  // stored as 510 (0x1FE), 0.5 as 255, and -1 as 1024 - 510 = 514 (0x202). Unclamped, 1.01 would
  // give about 515, which has the sign bit set and would read back as about -509. A NaN component
  // is stored as 0.
  struct Case {
    float x, y, z;
    uint32_t packed;
  } cases[] = {
      {1, 0, 0, 0x1FE},
      {-1, 0, 0, 0x202},
      {0, 1, 0, 0x1FEu << 10},
      {0, 0, -1, 0x202u << 20},
      {1.01f, -1.2f, 0, 0x1FE | 0x202u << 10}, // beyond 1: clamped, not wrapped to the other sign
      {NAN, 0.5f, 0, 255u << 10},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(photon::PackNormal(c.x, c.y, c.z), c.packed) << c.x << " " << c.y;
  }
  float n[3];
  photon::UnpackNormal(photon::PackNormal(0.6f, -0.8f, 0), n);
  // One packed step is 1/510, about 0.00196, so a component may come back changed by up to about
  // that much; zero comes back exactly.
  EXPECT_NEAR(n[0], 0.6f, 0.002f);
  EXPECT_NEAR(n[1], -0.8f, 0.002f);
  EXPECT_EQ(n[2], 0.f);
}

TEST(PhotonRecords, FileNameNeedsItsTerminatingZero)
{
  // 308 bytes are the 48 before the name and the 260 of the name field. The zero written below
  // goes into the very last byte, which leaves the longest name that fits, 259 characters. The
  // record cut to 300 bytes loses that zero as well as its full length.
  std::string rec(308, 'a');
  std::string name;
  EXPECT_FALSE(photon::RecordFileName(rec, &name)); // 260 bytes without a NUL
  rec[48 + 259] = '\0';
  ASSERT_TRUE(photon::RecordFileName(rec, &name));
  EXPECT_EQ(name.size(), 259u);
  EXPECT_FALSE(photon::RecordFileName(rec.substr(0, 300), &name));
}

// Records as the renderer would receive them.
class cRecordingSink : public cPhotonSink {
public:
  // The record is stored before the answer is given, so a refused record still appears as the last
  // one in codes. The bytes are copied into a string because the view is only borrowed for the
  // call.
  bool Send(uint32_t code, std::string_view data) override
  {
    codes.push_back(code);
    data_.emplace_back(data);
    return code != refused;
  }
  uint32_t refused = 0; // a record code this sink refuses
  std::vector<uint32_t> codes;
  std::vector<std::string> data_;
};

// An element that draws quads or triangles of its own material.
class cShape : public cAtom {
public:
  int32_t TypeId() const override { return 1000; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t) override
  {
    // Draw uses CurrentTrap without a check, so a trap must be installed before the element is
    // drawn. When BeginElement answers false the element emits nothing, not even its material.
    cGlTrapCall *trap = CurrentTrap;
    if (!trap->BeginElement(this))
      return;
    trap->SetMaterial(&material, false);
    // One normal is set before the first vertex and holds for all of them, as in OpenGL. The
    // points must therefore run counter-clockwise seen from +z to agree with it.
    const float n[3] = {0, 0, 1};
    trap->Normal(n);
    if (quad)
      trap->BeginQuads();
    else
      trap->BeginTriangles();
    for (const cVector3D &p : points) {
      // The texture coordinate precedes its vertex, since a vertex takes the values current at
      // that moment. The factor 100 turns the corner (1, 1) into (100, 100), which the texture
      // test expects back as u = 1.
      trap->TexCoord(p.x * 100, p.y * 100);
      trap->Vertex3d(p.x, p.y, p.z, false);
    }
    trap->End();
  }
  cColor3D material;
  std::vector<cVector3D> points;
  bool quad = true;
};

// Fixture for whole scenes: tests fill the two lists, Send passes them through SendPhotonScene
// into a recording sink, and the codes and bytes are then compared. The draw modes are registered
// in SetUp, after the GL context of the base fixture exists. Red and blue start as copies of
// white, so the three materials differ in their colour channels only.
class PhotonScene : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    int found = 0;
    white = FindMaterialPreset("white", found);
    red = white;
    red.r = 200, red.g = 10, red.b = 10;
    blue = white;
    blue.r = 0, blue.g = 0, blue.b = 250;
  }
  // The points are read in fours when quad is true and in threes otherwise. The order of the calls
  // is the order in the list, which the expected record sequences depend on.
  cShape *Shape(cAtomList &list, const cColor3D &material, std::vector<cVector3D> points, bool quad = true)
  {
    auto *s = new cShape;
    s->material = material;
    s->points = std::move(points);
    s->quad = quad;
    list.Append(s);
    return s;
  }
  cRecordingSink Send()
  {
    // A fresh sink per call, so the indices into codes and data_ start at 0 for each scene sent.
    cRecordingSink sink;
    PhotonCamera cam;
    cam.width = 320, cam.height = 200;
    SendPhotonScene(sink, cam, 0.1f, 2, mainList, auxList);
    return sink;
  }
  const std::vector<cVector3D> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  cColor3D white, red, blue;
  cAtomList mainList, auxList;
};

TEST_F(PhotonScene, MaterialRunsEachBecomeOneTriangleRecord)
{
  // No element: no light, no geometry.
  EXPECT_EQ(Send().codes, (std::vector<uint32_t>{100, 101, 102, 108, 110}));
  // The red quad and the red triangle follow each other with the same material and share one
  // record; blue and white then start new runs.
  Shape(mainList, red, square);
  Shape(mainList, red, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, false);
  Shape(mainList, blue, square);
  Shape(mainList, white, square);
  cRecordingSink s = Send();
  // The first 108 is the one the empty scene also has. The runs start at index 4: red 108 and 107
  // at 4 and 5, blue at 6 and 7, white at 8 and 9.
  EXPECT_EQ(s.codes, (std::vector<uint32_t>{100, 101, 102, 108, 108, 107, 108, 107, 108, 107, 110}));
  EXPECT_EQ(s.data_[1], PhotonViewportRecord(320, 200));
  // The first four bytes of a material record are its red channel as a float, here 200/255, which
  // is enough to tell this run from the blue and white ones.
  EXPECT_EQ(s.data_[4].substr(0, 4), PhotonMaterialRecord(red).substr(0, 4));
  EXPECT_EQ(s.data_[5].size(), 9 * photon::kVertexBytes); // the quad's two triangles and the triangle
  EXPECT_EQ(s.data_[7].size(), 6 * photon::kVertexBytes);
  // Vertices: position as floats, the normal packed.
  EXPECT_EQ(photon::GetF32(s.data_[5], 16), 1.f);
  // A vertex is three floats and the packed normal, 16 bytes in all: offset 12 is the normal of
  // vertex 0, and offset 16 the x of vertex 1.
  EXPECT_EQ(photon::GetU32(s.data_[5], 12), photon::PackNormal(0, 0, 1));
}

// A refused record (too large, or the renderer gone) ends the scene: nothing after it, no 110.
TEST_F(PhotonScene, ARefusedRecordEndsTheSceneAndIsReported)
{
  Shape(mainList, red, square);
  Shape(mainList, blue, square);
  cRecordingSink sink;
  sink.refused = 107;
  PhotonCamera cam;
  cam.width = 320, cam.height = 200;
  EXPECT_FALSE(SendPhotonScene(sink, cam, 0.1f, 2, mainList, auxList));
  // The red material and its refused 107 are the last records; the 108 and 107 of the blue square
  // do not follow.
  EXPECT_EQ(sink.codes, (std::vector<uint32_t>{100, 101, 102, 108, 108, 107}));
  // The same lists go to a sink that refuses nothing, which shows that the interrupted send left
  // the scene fit to be sent again.
  cRecordingSink whole;
  EXPECT_TRUE(SendPhotonScene(whole, cam, 0.1f, 2, mainList, auxList));
  EXPECT_EQ(whole.codes.back(), 110u);
}

TEST_F(PhotonScene, ZeroAreaTrianglesAreDroppedAndTheFanGoesOn)
{
  // Corners 0, 1, 2 on a line: triangle (0, 1, 2) has no area, (0, 2, 3) is kept.
  Shape(mainList, red, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}});
  cRecordingSink s = Send();
  ASSERT_EQ(s.codes[5], 107u);
  ASSERT_EQ(s.data_[5].size(), 3 * photon::kVertexBytes);
  // The kept triangle holds corners 0, 2 and 3 at byte offsets 0, 16 and 32. Offset 16 is the x of
  // corner 2, and 36 is 32 + 4, the y of corner 3.
  EXPECT_EQ(photon::GetF32(s.data_[5], 16), 2.f); // corner 2
  EXPECT_EQ(photon::GetF32(s.data_[5], 36), 1.f); // corner 3 (y)
}

// The renderer receives every solid wound with its normals and outward, mirrored ones (clockwise
// front faces) and those drawn as triangle strips among them: each triangle counter-clockwise seen
// from the side its corners' normals point to, the signed volume of all of them the solids' own.
TEST_F(PhotonScene, SolidsComeWoundWithTheirNormalsMirroredOnesToo)
{
  auto *sphere = new cAtomSphere; // drawn as strips; mirrored through its matrix
  // One negative factor out of three reverses the orientation, so the sphere's triangles would
  // come out wound against their normals unless the winding is turned back.
  Matrix3DScale(sphere->m_matrix, -2, 2, 2);
  mainList.Append(sphere);
  auto *torus = new cAtomTorus3D;
  torus->m_ringRadius = 2, torus->m_tubeRadius = 0.5f;
  torus->m_matrix.m[12] = 10;
  mainList.Append(torus);
  auto *box = new cAtomBox;
  Matrix3DScale(box->m_matrix, 2, 3, 4);
  cMatrix3D mirror;
  Matrix3DScale(mirror, -1, 1, 1);
  mirror.m[12] = -10;
  box->Transform3D(mirror);
  mainList.Append(box);
  const cRecordingSink s = Send();
  size_t triangles = 0, against = 0;
  double volume = 0;
  for (size_t r = 0; r < s.codes.size(); ++r) {
    if (s.codes[r] != photon::kTriangles)
      continue;
    const std::string &data = s.data_[r];
    // Steps through whole triangles of three vertices. Both the winding and the volume are taken
    // from the bytes sent, not from the elements.
    for (size_t t = 0; t + 3 * photon::kVertexBytes <= data.size(); t += 3 * photon::kVertexBytes) {
      double p[3][3], n[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        const size_t at = t + size_t(k) * photon::kVertexBytes;
        float normal[3];
        photon::UnpackNormal(photon::GetU32(data, at + 12), normal);
        for (int a = 0; a < 3; ++a) {
          p[k][a] = photon::GetF32(data, at + 4 * size_t(a));
          n[a] += normal[a];
        }
      }
      // The cross product of the two edges points to the side from which the corners run
      // counter-clockwise. Its dot product with the sum of the three corner normals needs only its
      // sign, so neither is normalized; a zero result counts as wrong too.
      const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      ++triangles;
      if (c[0] * n[0] + c[1] * n[1] + c[2] * n[2] <= 0)
        ++against;
      // Signed volume of the tetrahedron between the origin and the triangle. Over a closed
      // surface wound outward these add up to the enclosed volume wherever the solid stands, so
      // the shifts by 10 and -10 do not matter. A solid wound inward would subtract its volume
      // instead.
      volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                 p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
                6;
    }
  }
  const double pi = 3.14159265358979;
  // Sphere of radius 2, about 33.5; torus 2π²·R·r² with R = 2 and r = 0.5, about 9.9; box 2 x 3 x
  // 4 = 24. The sum is about 67.4, and the 5 % allowed, about 3.4, covers the flat facets. An
  // inward box alone would be off by 48.
  const double expected = 4.0 / 3 * pi * 8 + 2 * pi * pi * 2 * 0.25 + 24;
  // Without a minimum number of triangles, the zero count of wrongly wound ones below would also
  // hold for an empty scene.
  EXPECT_GT(triangles, 100u);
  EXPECT_EQ(against, 0u) << "of " << triangles << " triangles";
  EXPECT_NEAR(volume, expected, 0.05 * expected);
}

TEST_F(PhotonScene, TexturedRunsSendOnePairPerVertexFirst)
{
  cColor3D textured = red;
  textured.SetTextureId(12345);
  Shape(mainList, textured, square);
  Shape(mainList, red, square);
  cRecordingSink s = Send();
  // The textured run has a 103 between its material and its triangles; the plain red run goes
  // straight from 108 to 107. The two squares differ only in the texture id, and that already
  // splits them into two runs.
  EXPECT_EQ(s.codes, (std::vector<uint32_t>{100, 101, 102, 108, 108, 103, 107, 108, 107, 110}));
  // A pair is two floats, 8 bytes, for each of the six vertices of the quad's two triangles.
  // Corner 2 is the third vertex, so its pair starts at offset 16.
  EXPECT_EQ(s.data_[5].size(), 6 * 8u);
  EXPECT_EQ(s.data_[6].size(), 6 * photon::kVertexBytes);
  // (s, t) = (100, 100) at corner 2 with scale 1/100: u 1, v -1.
  EXPECT_FLOAT_EQ(photon::GetF32(s.data_[5], 16), 1.f);
  EXPECT_FLOAT_EQ(photon::GetF32(s.data_[5], 20), -1.f);
}

TEST_F(PhotonScene, LightPointsShareTheColourReversed)
{
  auto *light = new cAtomSpot3D;
  // The colour is divided among the four points and its order reversed: 1.2/4 = 0.3, 0.8/4 = 0.2
  // and 0.4/4 = 0.1 in each record, so adding points does not add light.
  light->colour[0] = 0.4f, light->colour[1] = 0.8f, light->colour[2] = 1.2f;
  light->points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 5, 0}};
  light->flags |= cAtomSpot3D::kFlagSpot;
  light->radius = 7;
  mainList.Append(light);
  auxList.Append(new cAtomSky3D); // no texture: no backplate
  cRecordingSink s = Send();
  EXPECT_EQ(s.codes, (std::vector<uint32_t>{100, 101, 102, 108, 109, 109, 109, 109, 110}));
  // The four light records are at indices 4 to 7, in the order of the points, so index 7 belongs
  // to (3, 5, 0). The direction takes the last 12 bytes, which puts its y at offset 40.
  const std::string &last = s.data_[7];
  ASSERT_EQ(last.size(), 48u);
  EXPECT_FLOAT_EQ(photon::GetF32(last, 0), 3.f);
  EXPECT_FLOAT_EQ(photon::GetF32(last, 4), 5.f);
  EXPECT_FLOAT_EQ(photon::GetF32(last, 12), 0.3f); // blue first
  EXPECT_FLOAT_EQ(photon::GetF32(last, 16), 0.2f);
  EXPECT_FLOAT_EQ(photon::GetF32(last, 20), 0.1f);
  EXPECT_FLOAT_EQ(photon::GetF32(last, 24), 7.f);
  EXPECT_FLOAT_EQ(photon::GetF32(last, 28), 1.f);
  EXPECT_FLOAT_EQ(photon::GetF32(last, 40), -1.f); // the default direction (0, -1, 0)
}

TEST_F(PhotonScene, OnlyTheFirstSkyGivesTheBackplate)
{
  const auto dir = mdlt::testing::MakeTempDir("photon-sky");
  // One byte is enough for the picture, because the backplate record carries the file's path and
  // not its pixels.
  std::ofstream(dir / "ciel.jpg") << "x";
  SetTextureFolder(dir.string());
  TextureTableAt(4242) = std::make_unique<cTextureBind>(4242, "ciel.jpg");
  auto *sky = new cAtomSky3D;
  cColor3D textured = white;
  textured.SetTextureId(4242);
  sky->SetColor(&textured, 0);
  auxList.Append(sky);
  auto *second = new cAtomSky3D;
  cColor3D other = white;
  other.SetTextureId(999);
  second->SetColor(&other, 0);
  auxList.Append(second);
  cRecordingSink s = Send();
  // The single 111 comes before the first material. The second sky has another texture id and adds
  // no record of its own.
  EXPECT_EQ(s.codes, (std::vector<uint32_t>{100, 101, 102, 111, 108, 110}));
  std::string name;
  ASSERT_TRUE(photon::RecordFileName(s.data_[3], &name));
  EXPECT_EQ(std::filesystem::path(name).filename(), "ciel.jpg");
  EXPECT_TRUE(std::filesystem::path(name).is_absolute());
  // The texture table outlives the test, so the entry made for id 4242 is removed again.
  ClearTextureTable();
}

// The view record sent before the scene maps the test square where the OpenGL picture of the view
// draws it: panned, zoomed, perspective and orthographic. Without `sendView` there is none.
TEST_F(PhotonScene, TheViewRecordMapsTheSquareWhereOpenGlDrawsIt)
{
  cMatrix3D turned;
  Matrix3DIdentity(turned);
  Matrix3DRotateX(turned, 0.6);
  Matrix3DRotateY(turned, 0.5);
  struct Case {
    int32_t kind;
    float panX, panY, zoom, distance;
  } const cases[] = {
      {kViewPerspective, 0.4f, -0.3f, 0.06f, 4}, {kViewPerspective, -0.2f, 0.5f, 0.1f, 5},
      {kViewFront, 0.5f, 0.4f, 0.7f, 6},         {kViewTop, 0.2f, -0.3f, 0.9f, 6},
  };
  cVIEW_PARAM3D view;
  view.target[0] = view.target[1] = view.target[2] = 0;
  view.rotation = turned;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " pan " << c.panX << "," << c.panY);
    view.kind = c.kind;
    view.panX = c.panX, view.panY = c.panY, view.zoom = c.zoom, view.distance = c.distance;
    glViewport(0, 0, 64, 64);
    view.Apply();
    DrawRedSquareOnWhite();
    Capture();
    int left = 64, right = -1, bottom = 64, top = -1;
    // Red is recognised by exceeding green by more than 80, which a white background never does,
    // as its channels are equal. With no red pixel at all, right - left would be -1 - 64, and the
    // check below would stop the test.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (const auto p = Pixel(x, y); p[0] > p[1] + 80)
          left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
    ASSERT_GT(right - left, 8);
    float viewport[4], projection[16];
    // The viewport and projection are read back while those set by Apply for this case are still
    // current, so the photon camera is computed from the very matrices the picture was drawn with.
    glGetFloatv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    PhotonCamera cam = ComputePhotonCamera(CurrentViewMatrices.modelView, projection, viewport);
    cam.sendView = true;
    cRecordingSink sink;
    SendPhotonScene(sink, cam, 0.1f, 2, mainList, auxList);
    ASSERT_GE(sink.codes.size(), 2u);
    ASSERT_EQ(sink.codes[0], photon::kViewInverse);
    EXPECT_EQ(sink.codes[1], photon::kInit);
    ASSERT_EQ(sink.data_[0].size(), photon::kViewInverseBytes);
    // The record inverted back: the square's corners through it, in pixels.
    cMatrix3D clip;
    // The record holds 16 floats in the order of the matrix elements. It is the inverse of the
    // view, so inverting it again gives the matrix that takes scene points to clip space.
    for (int i = 0; i < 16; ++i)
      clip.m[i] = photon::GetF32(sink.data_[0], 4 * i);
    ASSERT_TRUE(Matrix3DInvert(clip));
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto &p : corners) {
      // Column-major product with (x, y, 0, 1): the corners have z = 0, so elements 8 to 11 drop
      // out. The division by w is needed for the perspective cases.
      const double *m = clip.m;
      const double w = p[0] * m[3] + p[1] * m[7] + m[15];
      const double x = (p[0] * m[0] + p[1] * m[4] + m[12]) / w, y = (p[0] * m[1] + p[1] * m[5] + m[13]) / w;
      // Maps -1..1 to 0..64 pixels: -1 goes to 0, 0 to 32 and 1 to 64.
      x0 = std::min(x0, (x + 1) * 32), x1 = std::max(x1, (x + 1) * 32);
      y0 = std::min(y0, (y + 1) * 32), y1 = std::max(y1, (y + 1) * 32);
    }
    // Pixel centres inside the edges (held to the picture): the first and last red pixels lie
    // within a pixel of them.
    x0 = std::clamp(x0, 0.0, 64.0), x1 = std::clamp(x1, 0.0, 64.0);
    y0 = std::clamp(y0, 0.0, 64.0), y1 = std::clamp(y1, 0.0, 64.0);
    EXPECT_NEAR(left, x0, 2);
    // right is the index of the last red pixel, while x1 is an edge; the pixel's far edge lies at
    // right + 1. The same holds for top.
    EXPECT_NEAR(right + 1, x1, 2);
    EXPECT_NEAR(bottom, y0, 2);
    EXPECT_NEAR(top + 1, y1, 2);
  }
  PhotonCamera plain;
  // Setting projected alone does not bring the view record; the scene then starts with the init
  // record.
  plain.projected = true;
  cRecordingSink sink;
  SendPhotonScene(sink, plain, 0.1f, 2, mainList, auxList);
  EXPECT_EQ(sink.codes.front(), photon::kInit);
}

TEST(PhotonCameraFromMatrices, EyeDirectionUpAndFieldOfView)
{
  // Camera at (0, 0, 10) looking down -z: the model-view translates by -10; a symmetric frustum
  // with tan(half angle) = 0.5 gives fovy = 2·atan(0.5).
  cMatrix3D mv;
  // Element 14 is the z translation of a column-major matrix. The rest is left as constructed, and
  // the expected direction and up vector rely on that being the identity.
  mv.m[14] = -10;
  // With n = 1, t = 0.5 gives a vertical field of view of about 53.13 degrees. r/t = 2 agrees with
  // the viewport's 400/200, so both lead to the expected aspect.
  const float n = 1, f = 100, t = 0.5f, r = 1.0f;
  const float projection[16] = {n / r, 0, 0, 0, 0, n / t, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
  const float viewport[4] = {0, 0, 400, 200};
  PhotonCamera c = ComputePhotonCamera(mv, projection, viewport);
  EXPECT_NEAR(c.eye[2], 10, 1e-4);
  EXPECT_NEAR(c.dir[2], -1, 1e-5);
  EXPECT_NEAR(c.up[1], 1, 1e-5);
  EXPECT_NEAR(c.fovy, 2 * std::atan(0.5) * 180 / 3.14159265358979, 1e-3);
  EXPECT_FLOAT_EQ(c.aspect, 2.f);
  EXPECT_EQ(c.width, 400);
}

} // namespace

// ---- finding the renderer ------------------------------------------------------------------------

#include "IpcServer.h"

#include <atomic>
#include <thread>

namespace {

// A renderer on the socket: answers the busy question with `busy` until a stop arrives.
class cTestRenderer {
public:
  // Listening starts in the constructor, before the thread, so a client may connect as soon as the
  // object exists. The thread serves one channel at a time until it closes, stays silent for 2
  // seconds or quit is set.
  explicit cTestRenderer(bool busy) : busy(busy)
  {
    mdlt::IpcOptions options;
    options.maxFrameBytes = photon::kMaxRecordBytes;
    listening = server.Listen(photon::kRendererName, options);
    thread = std::thread([this] {
      while (!quit) {
        // The short wait lets the loop look at quit about every 50 ms while no client connects.
        auto channel = server.Accept(50);
        if (!channel)
          continue;
        mdlt::IpcRequest request;
        while (!quit && channel->ReceiveRequest(&request, 2000) == mdlt::IpcStatus::Ok) {
          // The code is stored before the reply goes out, so a caller that has its answer finds
          // the request already in the list.
          codes.push_back(request.code);
          // busy is cleared before the reply to the stop, so the next question is already answered
          // with 0. The member needs this-> because the constructor's parameter has the same name.
          if (request.code == photon::kStop && !ignoresStop)
            this->busy = false;
          mdlt::IpcReply reply;
          reply.result = request.code == photon::kQueryBusy ? int(this->busy.load()) : 0;
          channel->SendReply(reply, 2000);
        }
      }
    });
  }
  ~cTestRenderer()
  {
    // The thread uses the server and the other members, so it must have ended before they are
    // destroyed; a std::thread still joinable at that point would also terminate the program. The
    // join can wait for a receive under way.
    quit = true;
    thread.join();
  }
  mdlt::cIpcServer server;
  bool listening = false;
  std::atomic<bool> busy, quit{false}, ignoresStop{false};
  std::vector<uint32_t> codes;
  std::thread thread;
};

TEST(PhotonFindRenderer, IdleBusyAnsweredNoOrYesAndAbsent)
{
  std::vector<std::string> questions, errors;
  PhotonLinkHooks hooks;
  // Short waits keep the test quick: the ten looks at a renderer that stays busy take about 100 ms
  // of polling.
  hooks.stopPollMs = 10;
  hooks.startWaitMs = 200;
  hooks.showError = [&](const std::string &t) { errors.push_back(t); };
  {
    cTestRenderer idle(false);
    ASSERT_TRUE(idle.listening);
    // The lambda refers to the vectors of the whole test, not of this block, so it stays valid and
    // still answers No for the first call on the busy renderer below.
    hooks.askStop = [&](const std::string &t) { questions.push_back(t); return false; };
    auto sink = FindOrStartPhotonRenderer(hooks);
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(sink->Send(photon::kRender, {}));
    sink.reset();
    EXPECT_TRUE(questions.empty());
    // The first two requests come from the search itself, the third from the Send above. An idle
    // renderer is raised without asking the user.
    EXPECT_EQ(idle.codes, (std::vector<uint32_t>{photon::kQueryBusy, photon::kRaiseWindow, photon::kRender}));
  }
  {
    cTestRenderer busy(true);
    EXPECT_EQ(FindOrStartPhotonRenderer(hooks), nullptr); // No: nothing is sent, not even the stop
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], kPhotonBusyQuestion);
    hooks.askStop = [&](const std::string &) { return true; };
    auto sink = FindOrStartPhotonRenderer(hooks); // Yes: stopped, then idle
    EXPECT_NE(sink, nullptr);
    sink.reset();
    // Two searches ran against this renderer, but only the one answered Yes sent a stop.
    EXPECT_EQ(std::count(busy.codes.begin(), busy.codes.end(), photon::kStop), 1);
    ASSERT_GE(busy.codes.size(), 2u); // the busy renderer is shown before the question
    EXPECT_EQ(busy.codes[1], photon::kRaiseWindow);
  }
  {
    // A renderer that stays busy after the stop: ten looks for its idle state, then none.
    cTestRenderer stuck(true);
    stuck.ignoresStop = true;
    EXPECT_EQ(FindOrStartPhotonRenderer(hooks), nullptr);
    // The list is split at the stop: the ten questions counted lie after it, the one raise before
    // it.
    const auto stop = std::find(stuck.codes.begin(), stuck.codes.end(), photon::kStop);
    ASSERT_NE(stop, stuck.codes.end());
    EXPECT_EQ(std::count(stop, stuck.codes.end(), photon::kQueryBusy), 10);
    EXPECT_EQ(std::count(stuck.codes.begin(), stop, photon::kRaiseWindow), 1);
  }
  EXPECT_TRUE(errors.empty());
  // The test renderers are gone with their blocks, so nothing answers on the socket and the
  // program has to be started. The path does not exist, and the failure is reported once.
  hooks.programPath = "/nonexistent/mdlt_rt";
  EXPECT_EQ(FindOrStartPhotonRenderer(hooks), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], kPhotonStartError);
}

} // namespace
