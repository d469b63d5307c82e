// The photographic render's scene file read back by outside XML readers, the tracer's argument
// vector as a stub tracer receives it, and the kept tracer process.
#include "XmlRenderExport.h"

#include "LongTask.h"
#include "MessageBox.h"

#include "CapturedTriangle.h"
#include "DrawModes.h"
#include "cGlTrapCall.h"
#include "ChildProcess.h"
#include "GlTestFixture.h"
#include "PythonOracle.h"
#include "cAtomBox.h"
#include "cAtomSphere.h"
#include "cAtomGround3D.h"
#include "cAtomList.h"
#include "cAtomSpot3D.h"
#include "cColor3D.h"
#include "cMatrix3D.h"
#include "ProgramSettings.h"
#include "cStockTexture.h"
#include "cTextureBind.h"
#include "cVIEW_PARAM3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <limits>
#include <random>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

fs::path FreshFolder(const std::string &name)
{
  const fs::path dir = fs::temp_directory_path() / ("mdlt-xmlexport-" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string ReadFile(const fs::path &p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A stub tracer that writes its arguments one a line, then exits with `code`.
void WriteStubTracer(const fs::path &folder, const std::string &name, int code)
{
  const fs::path stub = folder / name;
  std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/argv.txt\"\n"
                      << "exit " << code << "\n";
  fs::permissions(stub, fs::perms::owner_all);
}

std::vector<std::string> Lines(const std::string &text)
{
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// The summary lines of the Python reader, and xmllint's verdict.
std::vector<std::string> ReadBack(const fs::path &file)
{
  mdlt::ChildProcessOptions lint;
  lint.arguments = {"/usr/bin/xmllint", "--noout", file.string()};
  lint.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string why, out, err;
  EXPECT_TRUE(child.Start(lint, &why)) << why;
  EXPECT_TRUE(child.Communicate("", &out, &err, 30000));
  EXPECT_EQ(child.ExitCode(), 0) << err;
  const std::optional<std::string> summary = mdlt::testing::RunPythonOracle(
      fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "scene_summary.py", "", why, {file.string()});
  EXPECT_TRUE(summary) << why;
  return summary ? Lines(*summary) : std::vector<std::string>{};
}

std::vector<std::string> WithPrefix(const std::vector<std::string> &lines, const std::string &prefix)
{
  std::vector<std::string> out;
  for (const std::string &l : lines)
    if (l.rfind(prefix + " ", 0) == 0)
      out.push_back(l.substr(prefix.size() + 1));
  return out;
}

cAtomBox *Box(float x, float y, float z, float size, uint8_t r, uint8_t g, uint8_t b)
{
  auto *box = new cAtomBox();
  cMatrix3D m;
  m(0, 0) = m(1, 1) = m(2, 2) = size;
  m(3, 0) = x, m(3, 1) = y, m(3, 2) = z;
  box->m_matrix = m;
  cColor3D colour;
  colour.r = r, colour.g = g, colour.b = b;
  box->SetColor(&colour, 0);
  return box;
}

class XmlRenderExport : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    program = FreshFolder("program");
    data = FreshFolder("data");
    SetRenderFolders({program, data});
    camera.kind = kViewPerspective;
    camera.target[0] = camera.target[1] = camera.target[2] = 0;
    camera.distance = 20;
    camera.zNear = 1;
    camera.zoom = 0.5f;
    const float aspect[2] = {256, 256};
    camera.ApplyAspect(aspect);
  }
  void TearDown() override
  {
    TerminateChildProcess(slot);
    SetRenderFolders({});
    mainList.DeleteAll();
    auxList.DeleteAll();
    GlTestFixture::TearDown();
  }
  fs::path program, data;
  cVIEW_PARAM3D camera;
  cAtomList mainList, auxList;
  cRendererSlot slot;
};

TEST_F(XmlRenderExport, BoxesOfOneMaterialShareAMeshAndTheFileReadsBackInOutsideReaders)
{
  WriteStubTracer(program, "RT", 0); // found whatever the case of its name
  mainList.Append(Box(-3, -1, -1, 2, 200, 10, 10));
  mainList.Append(Box(1, -1, -1, 2, 200, 10, 10)); // the same material: the same mesh
  mainList.Append(Box(-1, 2, -1, 1, 10, 10, 200)); // another: a mesh of its own
  ASSERT_EQ(RunXmlRenderExport(nullptr, &mainList, &auxList, camera, 0, 256, 256, 0.3, 0.9, 1.0, slot),
            XmlExportResult::Started);
  ASSERT_TRUE(slot);
  ASSERT_TRUE(slot->Wait(10000));
  const std::vector<std::string> lines = ReadBack(data / "export.xml");
  EXPECT_EQ(WithPrefix(lines, "declaration"), (std::vector<std::string>{"1"}));
  // The default preset, red and blue; equal materials share one entry.
  const std::vector<std::string> materials = WithPrefix(lines, "material");
  ASSERT_EQ(materials.size(), 3u);
  std::map<std::string, std::string> idOfColour;
  for (const std::string &m : materials) {
    std::istringstream in(m);
    std::string id, code, kd;
    in >> id >> code >> kd;
    EXPECT_EQ(code, "\"Mdltm\""); // the format's quotes are part of the code's text
    idOfColour[kd] = id;
  }
  ASSERT_TRUE(idOfColour.count("0.78,0.04,0.04"));
  ASSERT_TRUE(idOfColour.count("0.04,0.04,0.78"));
  // Two meshes: the two red boxes welded to 16 corners and 24 triangles, the blue one 8 and 12;
  // at most nine entries a line; z turned, so the scene in front of the eye has positive z.
  const std::vector<std::string> meshes = WithPrefix(lines, "mesh");
  ASSERT_EQ(meshes.size(), 2u);
  std::map<std::string, std::string> meshOfMaterial;
  for (const std::string &mesh : meshes) {
    std::istringstream in(mesh);
    int vertices, triangles, widest, highest;
    std::string material;
    double minZ;
    in >> vertices >> triangles >> material >> widest >> minZ >> highest;
    EXPECT_LE(widest, 9) << mesh;
    EXPECT_GT(minZ, 0) << mesh;
    EXPECT_EQ(highest, vertices - 1) << mesh;
    meshOfMaterial[material] = std::to_string(vertices) + "/" + std::to_string(triangles);
  }
  EXPECT_EQ(meshOfMaterial[idOfColour["0.78,0.04,0.04"]], "16/24");
  EXPECT_EQ(meshOfMaterial[idOfColour["0.04,0.04,0.78"]], "8/12");
  // No light element: the three default lights, and the ambient occlusion light (millimetres).
  EXPECT_EQ(WithPrefix(lines, "lights"), (std::vector<std::string>{"3"}));
  EXPECT_EQ(WithPrefix(lines, "OcclusionLight"), (std::vector<std::string>{"0.30,0.30,0.30 500.00"}));

  // The stub received the program, the exchange files and the camera's closed forms.
  const std::vector<std::string> argv = Lines(ReadFile(program / "argv.txt"));
  float box[6];
  const float aspect[2] = {256, 256};
  camera.OrthoBox(box, aspect);
  const double h = (box[4] - box[1]) / 2.0;
  char fov[32];
  std::snprintf(fov, sizeof fov, "%.2f", std::atan(h / box[2]) * 360 / std::numbers::pi);
  const std::vector<std::string> expected = {
      "-i", (data / "export.xml").string(), "-size", "256", "256", "-vp", "0", "0", "0", "-vd", "0", "0", "1",
      "-fov", fov, "-offset", "-0.00", "0.00", "1.00", "-renderer", "directtracer", "{", "spp", "=", "1", "depth",
      "=", "1", "}", "-accel", "bvh4.spatialsplit", "-gamma", "1.0", "-o", (data / "rndr.jpg").string(),
      "-display", "-MDLT"};
  EXPECT_EQ(argv, expected);
}

// The scene file's meshes, read by Python's XML reader as the format's tracer reads them (Embree's
// geometric normal, (v0 - v1) x (v2 - v0), in the file's coordinates, whose z is turned): every
// triangle's geometric normal with its corners' normals, and each solid's volume positive; a
// sphere (curved: its normals written), the same sphere mirrored (clockwise front faces) and a box
// (flat: no normals, its volume alone).
TEST_F(XmlRenderExport, EveryTriangleIsWoundWithItsNormalsAndSolidsOutward)
{
  WriteStubTracer(program, "rt", 0);
  auto sphere = [](float x, float sx, uint8_t red) {
    auto *s = new cAtomSphere;
    Matrix3DScale(s->m_matrix, 3 * sx, 3, 3); // large enough that no triangle counts as too small
    s->m_matrix.m[12] = x;
    cColor3D colour;
    colour.r = red, colour.g = 10, colour.b = 10;
    s->SetColor(&colour, 0);
    return s;
  };
  mainList.Append(sphere(-8, 1, 200));
  mainList.Append(sphere(0, -1, 100));
  mainList.Append(Box(6, -1, -1, 2, 10, 10, 200));
  ASSERT_EQ(RunXmlRenderExport(nullptr, &mainList, &auxList, camera, 0, 256, 256, 0.3, 0.9, 1.0, slot),
            XmlExportResult::Started);
  ASSERT_TRUE(slot);
  ASSERT_TRUE(slot->Wait(10000));
  const std::vector<std::string> meshes = WithPrefix(ReadBack(data / "export.xml"), "wound");
  ASSERT_EQ(meshes.size(), 3u);
  const double pi = std::numbers::pi;
  size_t curved = 0;
  for (const std::string &mesh : meshes) {
    std::istringstream in(mesh);
    int triangles = 0, against = -1;
    std::string normals;
    double volume = 0;
    in >> triangles >> normals >> against >> volume;
    EXPECT_EQ(against, 0) << mesh;
    if (normals == "normals") {
      ++curved;
      EXPECT_NEAR(volume, 36 * pi, 0.05 * 36 * pi) << mesh;
    } else {
      EXPECT_NEAR(volume, 8, 1e-3) << mesh;
    }
  }
  EXPECT_EQ(curved, 2u);
}

// Debian's path tracer reads this format's meshes (not its lights nor the "Mdltm" code): with the
// code mapped to its own and its eye-light shader, the box lands where the studio projects it.
TEST_F(XmlRenderExport, AnOutsidePathTracerSeesTheBoxWhereTheStudioProjectsIt)
{
  ASSERT_TRUE(fs::exists("/usr/bin/pathtracer")) << "embree-tools is missing: run tools/deps.sh";
  WriteStubTracer(program, "rt", 0);
  mainList.Append(Box(0.5f, -1.5f, -1, 2, 255, 255, 255));
  constexpr int kSize = 128;
  const float aspect[2] = {kSize, kSize};
  camera.ApplyAspect(aspect);
  ASSERT_EQ(RunXmlRenderExport(nullptr, &mainList, &auxList, camera, 0, kSize, kSize, 0, 0, 1.0, slot),
            XmlExportResult::Started);
  ASSERT_TRUE(slot->Wait(10000));
  const std::vector<std::string> argv = Lines(ReadFile(program / "argv.txt"));
  const auto fov = std::find(argv.begin(), argv.end(), "-fov");
  ASSERT_NE(fov, argv.end());
  std::string scene = ReadFile(data / "export.xml");
  for (size_t at; (at = scene.find("\"Mdltm\"")) != std::string::npos;)
    scene.replace(at, 7, "\"OBJ\"");
  std::ofstream(data / "mapped.xml") << scene;

  mdlt::ChildProcessOptions o;
  o.arguments = {"/usr/bin/pathtracer", "-i", (data / "mapped.xml").string(), "--vp", "0", "0", "0", "--vd", "0",
                 "0", "1", "--vu", "0", "1", "0", "--fov", *(fov + 1), "--size", std::to_string(kSize),
                 std::to_string(kSize), "--shader", "eyelight", "--lefthanded", "-o", (data / "out.ppm").string()};
  o.output = o.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess tracer;
  std::string why, out, err;
  ASSERT_TRUE(tracer.Start(o, &why)) << why;
  ASSERT_TRUE(tracer.Communicate("", &out, &err, 120000));
  ASSERT_EQ(tracer.ExitCode(), 0) << err;
  const std::string ppm = ReadFile(data / "out.ppm");
  std::istringstream header(ppm);
  std::string magic;
  int w = 0, h = 0, depth = 0;
  header >> magic >> w >> h >> depth;
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(w, kSize);
  const size_t start = size_t(header.tellg()) + 1;
  ASSERT_GE(ppm.size(), start + size_t(w * h * 3));
  int minX = w, maxX = -1, minY = h, maxY = -1; // rows counted from the bottom, as OpenGL's
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x)
      if (uint8_t(ppm[start + size_t(row * w + x) * 3]) > 20) {
        const int y = h - 1 - row;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0) << "the tracer's picture is empty";

  // The studio's projection of the box's corners.
  double pMinX = 1e9, pMaxX = -1e9, pMinY = 1e9, pMaxY = -1e9;
  for (int k = 0; k < 8; ++k) {
    cVector4D c{0.5f + 2.0f * (k & 1), -1.5f + 2.0f * ((k >> 1) & 1), -1 + 2.0f * ((k >> 2) & 1), 1};
    Matrix3DTransformVec4(CurrentViewMatrices.clip, c);
    const double px = (c.x / c.w + 1) / 2 * kSize, py = (c.y / c.w + 1) / 2 * kSize;
    pMinX = std::min(pMinX, px), pMaxX = std::max(pMaxX, px), pMinY = std::min(pMinY, py), pMaxY = std::max(pMaxY, py);
  }
  EXPECT_NEAR(minX, pMinX, 2);
  EXPECT_NEAR(maxX + 1, pMaxX, 2);
  EXPECT_NEAR(minY, pMinY, 2);
  EXPECT_NEAR(maxY + 1, pMaxY, 2);
}

TEST_F(XmlRenderExport, TheCommandLineFollowsDepthPrecisionPanAndBackplate)
{
  const float box[6] = {-2, -1, 1, 2, 1, 100}; // w = 2, h = 1
  const cRtCamera wide = RtCameraTerms(box, 0.4f, 0.2f);
  EXPECT_NEAR(wide.fov, std::atan(1.0) * 360 / std::numbers::pi, 1e-9);
  EXPECT_NEAR(wide.offset[0], -0.5 * 0.4 * 1 / 2, 1e-7);
  EXPECT_NEAR(wide.offset[1], 0.5 * 0.2, 1e-7);
  const float tallBox[6] = {-1, -2, 0.5f, 1, 2, 100};
  const cRtCamera tall = RtCameraTerms(tallBox, 0.4f, 0.2f);
  EXPECT_NEAR(tall.offset[0], -0.2, 1e-7);
  EXPECT_NEAR(tall.offset[1], 0.5 * 0.2 * 1 / 2, 1e-7);
  EXPECT_NEAR(tall.offset[2], 0.5, 1e-7);

  // Depth 2 with precision: the path tracer at depth 3; folders and backplate with blanks stay one word.
  const std::vector<std::string> words = RtArguments("/opt/my studio/rt", "/home/a b/data", 640, 480, wide,
                                                     (2u << 8) | 4u, "/tex ture/sky 1.jpg", 2.2);
  const auto renderer = std::find(words.begin(), words.end(), "-renderer");
  const std::vector<std::string> tail(renderer, words.end());
  EXPECT_EQ(words.front(), "/opt/my studio/rt");
  EXPECT_EQ(words[2], "/home/a b/data/export.xml");
  EXPECT_EQ(tail, (std::vector<std::string>{"-renderer", "pt", "{", "spp", "=", "1", "depth", "=", "3", "backplate",
                                            "=", "/tex ture/sky 1.jpg", "}", "-accel", "bvh4.objectsplit",
                                            "-triangle4i.moeller", "-gamma", "2.2", "-o", "/home/a b/data/rndr.jpg",
                                            "-display", "-MDLT"}));
}

TEST_F(XmlRenderExport, TooLargeAnImageWritesAndStartsNothingAndAMissingTracerKeepsTheFile)
{
  mainList.Append(Box(0, 0, 0, 1, 100, 100, 100));
  std::vector<std::string> boxes;
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &box) {
    boxes.push_back(box.text);
    return IDOK;
  });
  EXPECT_EQ(RunXmlRenderExport(nullptr, &mainList, &auxList, camera, 0, 8193, 100, 0.3, 0.9, 1.0, slot),
            XmlExportResult::TooBig);
  EXPECT_FALSE(fs::exists(data / "export.xml"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("8193 x 100"), std::string::npos) << boxes[0];
  // No tracer in the program folder: the user is told so, with where the scene went.
  EXPECT_EQ(RunXmlRenderExport(nullptr, &mainList, &auxList, camera, 0, 100, 100, 0.3, 0.9, 1.0, slot),
            XmlExportResult::NotStarted);
  EXPECT_TRUE(fs::exists(data / "export.xml"));
  EXPECT_FALSE(slot);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("outside path tracer \"rt\" in " + program.string()), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[1].find((data / "export.xml").string()), std::string::npos) << boxes[1];
}

// The caller's drawing mode is selected again with the long-task flag raised, and the flag is
// down again afterwards.
TEST_F(XmlRenderExport, TheCallersModeComesBackUnderTheLongTaskFlag)
{
  struct cRecordingMode : cGlTrapCall {
    void BeginMode() override
    {
      cGlTrapCall::BeginMode();
      raised.push_back(LongTaskRunning);
    }
    std::vector<bool> raised;
  } recording;
  constexpr int32_t kMode = 9;
  cGlTrapCall *kept = RegisterDrawMode(kMode, &recording);
  ASSERT_TRUE(SetDrawMode(kMode));
  recording.raised.clear();
  mainList.Append(Box(0, 0, 0, 1, 100, 100, 100));
  RunXmlRenderExport(nullptr, &mainList, &auxList, camera, 0, 100, 100, 0.3, 0.9, 1.0, slot);
  EXPECT_EQ(CurrentDrawMode, kMode);
  EXPECT_EQ(recording.raised, std::vector<bool>{true});
  EXPECT_FALSE(LongTaskRunning);
  SetDrawMode(0);
  RegisterDrawMode(kMode, kept);
}

// Triangles built by hand for the writer alone.
struct cHandScene {
  std::vector<CapturedTriangle> cells;
  std::vector<const CapturedTriangle *> list;
  void Add(cColor3D *m, const float a[3], const float b[3], const float c[3])
  {
    CapturedTriangle t{};
    t.material = m;
    std::copy(a, a + 3, t.p[0]);
    std::copy(b, b + 3, t.p[1]);
    std::copy(c, c + 3, t.p[2]);
    cells.push_back(t);
  }
  const std::vector<const CapturedTriangle *> &List()
  {
    list.clear();
    for (const CapturedTriangle &t : cells)
      list.push_back(&t);
    return list;
  }
};

TEST_F(XmlRenderExport, TextureNamesWithMarkupCharactersReadBackUnchanged)
{
  const fs::path textures = FreshFolder("textures");
  const std::vector<std::string> names = {"a&b.jpg", "x<y>z.jpg", "say \"hi\".jpg", "it's blank.jpg"};
  std::vector<cColor3D> materials(names.size());
  cHandScene scene;
  for (size_t i = 0; i < names.size(); ++i) {
    std::ofstream(textures / names[i]) << "not read";
    materials[i].SetTextureId(int(TextureIdFromName(names[i])));
    materials[i].r = uint8_t(10 * i);
    const float a[3] = {float(i), 0, -5}, b[3] = {float(i) + 1, 0, -5}, c[3] = {float(i), 1, -5};
    scene.Add(&materials[i], a, b, c);
  }
  cXmlSceneOptions options;
  options.textureFolder = textures;
  const fs::path file = data / "hostile.xml";
  ASSERT_TRUE(WriteXmlScene(file, scene.List(), {}, options));
  std::vector<std::string> found;
  for (const std::string &m : WithPrefix(ReadBack(file), "material")) {
    const size_t at = m.find("texture=");
    if (at != std::string::npos && at + 8 < m.size())
      found.push_back(fs::path(m.substr(at + 8)).filename().string());
  }
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

// The page's ground, in its auxiliary list, is part of the scene the tracer gets (it was left out,
// and the photographic render stood the boxes in the void), with and without culling.
TEST_F(XmlRenderExport, TheGroundOfThePageIsExported)
{
  WriteStubTracer(program, "rt", 0);
  mainList.Append(Box(-1, 0, -1, 2, 200, 10, 10));
  auto *ground = new cAtomGround3D;
  ground->material.r = 10, ground->material.g = 200, ground->material.b = 10;
  ground->halfSize = 50;
  ground->density = 1;
  auxList.Append(ground);
  for (uint32_t flags : {0u, 2u}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(RunXmlRenderExport(nullptr, &mainList, &auxList, camera, flags, 256, 256, 0.3, 0.9, 1.0, slot),
              XmlExportResult::Started);
    ASSERT_TRUE(slot->Wait(10000));
    const std::vector<std::string> lines = ReadBack(data / "export.xml");
    std::map<std::string, std::string> idOfColour;
    for (const std::string &m : WithPrefix(lines, "material")) {
      std::istringstream in(m);
      std::string id, code, kd;
      in >> id >> code >> kd;
      idOfColour[kd] = id;
    }
    ASSERT_TRUE(idOfColour.count("0.04,0.78,0.04"));
    std::map<std::string, int> trianglesOfMaterial;
    for (const std::string &mesh : WithPrefix(lines, "mesh")) {
      std::istringstream in(mesh);
      int vertices, triangles;
      std::string material;
      in >> vertices >> triangles >> material;
      trianglesOfMaterial[material] += triangles;
    }
    // Five strips of four squares, two triangles each; the box's twelve.
    EXPECT_EQ(trianglesOfMaterial[idOfColour["0.04,0.78,0.04"]], 2 * 4 * 5) << "the ground";
    EXPECT_EQ(trianglesOfMaterial[idOfColour["0.78,0.04,0.04"]], 12) << "the box";
  }
}

// The tracer's texture coordinates are the shaded view's: along v the image's width over its
// height. A texture twice as wide as high was stretched the other way (v scaled by its height over
// width), so the photographic render showed it squeezed to a quarter of its shape in the view.
TEST_F(XmlRenderExport, TextureCoordinatesFollowTheImageShapeAsTheViewsDo)
{
  const double savedScale = ProgramSettings().textureScale;
  ProgramSettings().textureScale = 100.0;
  TextureTableAt(77) = std::make_unique<cTextureBind>(77, "wide.png");
  FindTextureBind(77)->aspect = 2.f;
  cColor3D wide;
  wide.SetTextureId(77);
  cHandScene scene;
  const float a[3] = {0, 0, -5}, b[3] = {1, 0, -5}, c[3] = {0, 1, -5};
  scene.Add(&wide, a, b, c);
  const float tex[3][2] = {{0, 0}, {50, 0}, {0, 100}};
  std::copy(&tex[0][0], &tex[0][0] + 6, &scene.cells[0].tex[0][0]);
  const fs::path file = data / "wide.xml";
  ASSERT_TRUE(WriteXmlScene(file, scene.List(), {}, cXmlSceneOptions{}));
  ClearTextureTable();
  ProgramSettings().textureScale = savedScale;
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t from = text.find("<texcoords>"), to = text.find("</texcoords>");
  ASSERT_NE(from, std::string::npos);
  std::istringstream list(text.substr(from + 11, to - from - 11));
  std::vector<std::pair<double, double>> coordinates;
  for (double u, v; list >> u >> v;)
    coordinates.emplace_back(u, v);
  std::sort(coordinates.begin(), coordinates.end());
  // (50, 0) is half a repeat along u; (0, 100) one repeat of the image's height, twice its width.
  const std::vector<std::pair<double, double>> expected = {{0, -2}, {0, 0}, {0.5, 0}};
  EXPECT_EQ(coordinates, expected);
}

// Welding within a tolerance is no strict order: corners in chains closer than the tolerance
// (here jittered on a 0.0007 grid) must still each find the corner they were welded to, and every
// triangle names corners the file holds.
TEST_F(XmlRenderExport, DenselyPackedCornersAllFindTheirWeldedCorner)
{
  cColor3D grey;
  cHandScene scene;
  std::mt19937 random(57);
  std::uniform_int_distribution<int> cell(0, 40);
  std::uniform_real_distribution<float> jitter(-0.0002f, 0.0002f);
  const auto corner = [&](float out[3]) {
    for (int k = 0; k < 3; ++k)
      out[k] = cell(random) * 0.0007f + jitter(random);
    out[2] -= 5;
  };
  for (int i = 0; i < 20000; ++i) {
    float a[3], b[3], c[3];
    corner(a), corner(b), corner(c);
    scene.Add(&grey, a, b, c);
  }
  cXmlSceneOptions options;
  const fs::path file = data / "dense.xml";
  ASSERT_TRUE(WriteXmlScene(file, scene.List(), {}, options));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t from = text.find("<positions>"), to = text.find("</positions>");
  ASSERT_NE(from, std::string::npos);
  std::istringstream positions(text.substr(from + 11, to - from - 11));
  size_t count = 0;
  for (double v; positions >> v;)
    ++count;
  ASSERT_EQ(count % 3, 0u);
  const size_t t0 = text.find("<triangles>"), t1 = text.find("</triangles>");
  std::istringstream triangles(text.substr(t0 + 11, t1 - t0 - 11));
  size_t indices = 0;
  for (long v; triangles >> v; ++indices)
    ASSERT_TRUE(v >= 0 && size_t(v) < count / 3) << v;
  EXPECT_EQ(indices, 3u * 20000);
}

// A triangle with a corner that is not finite is left out; the file holds only numbers.
TEST_F(XmlRenderExport, TrianglesWithCornersThatAreNotFiniteAreLeftOut)
{
  cColor3D grey;
  cHandScene scene;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float a[3] = {0, 0, -5}, b[3] = {1, 0, -5}, c[3] = {0, 1, -5};
  const float bad[][3] = {{nan, 0, -5}, {0, inf, -5}, {0, 0, -inf}};
  scene.Add(&grey, a, b, c);
  for (const auto &p : bad) {
    scene.Add(&grey, a, p, c);
    scene.Add(&grey, p, b, c);
  }
  cXmlSceneOptions options;
  const fs::path file = data / "not-finite.xml";
  ASSERT_TRUE(WriteXmlScene(file, scene.List(), {}, options));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char *word : {"nan", "inf", "NaN", "Inf"})
    EXPECT_EQ(text.find(word), std::string::npos) << word;
  const size_t t0 = text.find("<triangles>"), t1 = text.find("</triangles>");
  ASSERT_NE(t0, std::string::npos);
  std::istringstream triangles(text.substr(t0 + 11, t1 - t0 - 11));
  size_t indices = 0;
  for (long v; triangles >> v;)
    ++indices;
  EXPECT_EQ(indices, 3u);
}

TEST_F(XmlRenderExport, AmbientAndEnvironmentLightsAndLightLimits)
{
  cColor3D grey;
  cHandScene scene;
  const float a[3] = {0, 0, -5}, b[3] = {1, 0, -5}, c[3] = {0, 1, -5}, tiny[3] = {0.001f, 0, -5};
  scene.Add(&grey, a, b, c);
  scene.Add(&grey, a, tiny, c);
  scene.cells.back().flags |= kTriangleTooSmall; // left out everywhere
  struct Case {
    float ambient;
    uint32_t flags;
    std::string backplate;
    std::vector<std::string> occlusion, hdri;
  };
  const std::vector<Case> cases = {
      {0.01f, 0, "", {}, {}},                                          // too faint: none
      {0.5f, 8 | (1u << 8), "/sky/b&w.jpg", {}, {"0.50,0.50,0.50 /sky/b&w.jpg"}}, // environment at depth 1
      {0.5f, 8, "/sky/b&w.jpg", {"0.50,0.50,0.50 500.00"}, {}},       // depth 0 ignores it
      {0.5f, 1u << 8, "/sky/b&w.jpg", {"0.50,0.50,0.50 500.00"}, {}}, // not asked for
  };
  for (const Case &k : cases) {
    cXmlSceneOptions o;
    o.ambient = k.ambient;
    o.flags = k.flags;
    o.backplate = k.backplate;
    const fs::path file = data / "lights.xml";
    ASSERT_TRUE(WriteXmlScene(file, scene.List(), {}, o));
    const std::vector<std::string> lines = ReadBack(file);
    EXPECT_EQ(WithPrefix(lines, "OcclusionLight"), k.occlusion) << k.ambient << " " << k.flags;
    EXPECT_EQ(WithPrefix(lines, "HDRILight"), k.hdri) << k.ambient << " " << k.flags;
    EXPECT_EQ(WithPrefix(lines, "mesh").size(), 1u);
    EXPECT_EQ(WithPrefix(lines, "mesh")[0].substr(0, 4), "3 1 ");
  }

  // Ten light elements: the first eight; each point a light of its own.
  std::vector<std::unique_ptr<cAtomSpot3D>> spots;
  std::vector<cAtom *> elements;
  for (int i = 0; i < 10; ++i) {
    spots.push_back(std::make_unique<cAtomSpot3D>());
    spots.back()->points = {cVector3D{float(i), 0, 0}};
    elements.push_back(spots.back().get());
  }
  spots[0]->points.push_back(cVector3D{0, 5, 0});
  const cMatrix3D identity;
  const std::vector<cXmlLight> lights = XmlLightsFrom(elements, identity);
  ASSERT_EQ(lights.size(), 8u);
  cXmlSceneOptions o;
  const fs::path file = data / "ten.xml";
  ASSERT_TRUE(WriteXmlScene(file, scene.List(), lights, o));
  EXPECT_EQ(WithPrefix(ReadBack(file), "lights"), (std::vector<std::string>{"9"}));
  EXPECT_EQ(XmlLightsFrom({}, identity).size(), 3u); // none: the three default lights
}

TEST_F(XmlRenderExport, TheKeptTracerIsEndedEvenWhenItIgnoresTheTerminationSignal)
{
  mdlt::ChildProcessOptions o;
  o.arguments = {"/bin/sh", "-c", "trap '' TERM; echo ready; while :; do sleep 1; done"};
  o.output = mdlt::ChildStream::Pipe;
  slot = std::make_unique<mdlt::cChildProcess>();
  ASSERT_TRUE(slot->Start(o));
  std::string ready;
  ASSERT_EQ(slot->ReadOutput(&ready, 64, 10000), mdlt::cChildProcess::Read::Data); // the trap is set
  EXPECT_TRUE(IsChildProcessRunning(slot));
  mdlt::cChildProcess *child = slot.get();
  (void)child;
  EXPECT_TRUE(TerminateChildProcess(slot));
  EXPECT_FALSE(slot);
  EXPECT_FALSE(IsChildProcessRunning(slot));
  EXPECT_TRUE(TerminateChildProcess(slot)); // nothing kept: nothing to end
}

TEST_F(XmlRenderExport, ThePictureIsTakenOnlyFromATracerThatSucceededAfterTheExport)
{
  struct Case {
    int code;
    bool pictureNewer;
    bool ready;
  };
  for (const Case &k : {Case{0, true, true}, Case{1, true, false}, Case{0, false, false}}) {
    std::ofstream(data / "export.xml") << "<scene/>";
    std::ofstream(data / "rndr.jpg") << "jpeg";
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(data / "export.xml", now);
    fs::last_write_time(data / "rndr.jpg", now + std::chrono::seconds(k.pictureNewer ? 5 : -5));
    mdlt::ChildProcessOptions o;
    o.arguments = {"/bin/sh", "-c", "exit " + std::to_string(k.code)};
    slot = std::make_unique<mdlt::cChildProcess>();
    ASSERT_TRUE(slot->Start(o));
    ASSERT_TRUE(slot->Wait(10000));
    EXPECT_EQ(RenderedPictureReady(slot), k.ready) << k.code << " " << k.pictureNewer;
  }
  slot.reset();
  EXPECT_FALSE(RenderedPictureReady(slot)); // no tracer at all
}

} // namespace

namespace {

// One piece as the exporter writes it: formatted, then every single quote a double quote.
std::string Format(const char *format, auto... values)
{
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  std::string piece = text;
  std::replace(piece.begin(), piece.end(), '\'', '"');
  return piece;
}

} // namespace

// The file's own lines, byte for byte: a material with every optional line and a spot light of two
// points after the ambient occlusion light, each line made with the file format's printf form (its
// single quotes written as double quotes).
TEST_F(XmlRenderExport, MaterialAndLightLinesAreTheFormatsOwn)
{
  cColor3D m;
  m.r = 255, m.g = 0, m.b = 51;
  m.SetTransmit(0.5f);
  m.SetReflect(0.25f);
  m.SetSpecular(0.8f);
  m.SetShininess(0.6f);
  m.SetEffect1(2);
  m.SetEffect1Factor(0.3f);
  m.SetEffect2Factor(0.7f);
  m.SetMetal(true);
  cHandScene scene;
  const float a[3] = {0, 0, -5}, b[3] = {1, 0, -5}, c[3] = {0, 1, -5};
  scene.Add(&m, a, b, c);
  cXmlLight spot;
  spot.colour[0] = 0.5f, spot.colour[1] = 0.25f, spot.colour[2] = 0.125f;
  spot.radius = 3;
  spot.spot = true;
  spot.points = {{1, 2, -3}, {4, 5, -6}};
  spot.direction[0] = 0, spot.direction[1] = 0.6f, spot.direction[2] = -0.8f;
  cXmlSceneOptions options;
  options.ambient = 0.3f;
  options.lightFactor = 0.9f;
  options.units = 2;
  const fs::path file = data / "lines.xml";
  ASSERT_TRUE(WriteXmlScene(file, scene.List(), {spot}, options));
  const std::string text = ReadFile(file);

  const std::string material =
      Format("<assign type='material' id='%d'><material><code>'Mdltm'</code><parameters>\n", 0) +
      Format("<float name='Kt'>%.2f</float>\n", double(m.GetTransmit())) +
      Format("<float3 name='Kd'>%.2f %.2f %.2f</float3>\n", 1.0, 0.0, 0.2) +
      Format("<float name='Ks'>%.2f</float>\n", double(m.GetSpecular() * (1 - m.GetReflect()))) +
      Format("<float name='Ns'>%.2f</float>\n", double(m.GetShininessSquared() * 500)) +
      Format("<float name='Kr'>%.2f</float>\n", double(m.GetReflect())) + Format("<int name='Effect'>%d</int>\n", 5) +
      Format("<float name='KEffect1'>%.3f</float>\n", double(m.GetEffect1Factor())) +
      Format("<float name='KEffect2'>%.3f</float>\n", double(m.GetEffect2Factor())) +
      "</parameters></material></assign>\n\n";
  EXPECT_NE(text.find(material), std::string::npos) << text;
  EXPECT_NE(text.find(Format("<material id='%d'/>\n", 0) + "</TriangleMesh>\n\n"), std::string::npos) << text;

  const double scale = 0.9 * 2.5 / 2;
  std::string lights = "<OcclusionLight>\n" + Format("<L>%.2f %.2f %.2f</L>\n", 0.3, 0.3, 0.3) +
                       Format("<Distance>%.2f</Distance>\n", 500.0) + "</OcclusionLight>\n";
  for (const auto &p : spot.points)
    lights += "<MdltLight>\n" +
              Format("<I>%.2f %.2f %.2f</I>\n<QA>%f</QA>\n<R>%.2f</R>\n<NoShadow>%d</NoShadow>\n", 0.5 * scale,
                     0.25 * scale, 0.125 * scale, 4e-7, 3.0, 0) +
              Format("<P>%.3f %.3f %.3f</P>\n", double(p[0]), double(p[1]), double(-p[2])) +
              Format("<D>%.3f %.3f %.3f</D>\n", 0.0, 0.6, 0.8) + "</MdltLight>\n";
  EXPECT_NE(text.find(lights + "</scene>\n"), std::string::npos) << text;
}
