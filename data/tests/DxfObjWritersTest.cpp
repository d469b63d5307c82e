// The DXF and OBJ/MTL writers: frames, the 2D polyline, replacing files only when complete, and independent readers
// (ezdxf, assimp).
#include "DxfObjWriters.h"

#include "DrawModes.h"
#include "DxfImport.h"
#include "Elements3D.h"
#include "FileAccess.h"
#include "PythonOracle.h"
#include "SideWork.h"
#include "cAtom3D.h"
#include "cAtomList.h"
#include "cGlTrapCall.h"
#include "cMemArc.h"
#include "cVertex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// An element that draws what its function says through the current mode.
class cDrawnElement : public cAtom3D {
public:
  explicit cDrawnElement(std::function<void(cGlTrapCall &)> fn) : fn(std::move(fn)) {}
  int32_t TypeId() const override { return 1000; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t) override
  {
    cGlTrapCall *trap = CurrentTrap;
    if (!trap->BeginElement(this))
      return;
    trap->SetMaterial(&material, false);
    fn(*trap);
  }
  std::function<void(cGlTrapCall &)> fn;
};

std::string Text(cMemArc &arc)
{
  return std::string(reinterpret_cast<const char *>(arc.Data()), arc.Size());
}

std::string ReadFile(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One triangle below the sampler.
void DrawTriangleBelow(cGlTrapCall &t)
{
  t.BeginTriangles();
  t.Vertex3d(0, 0, -1, false);
  t.Vertex3d(1, 0, -1, false);
  t.Vertex3d(0, 1, -1, false);
  t.End();
}

// A square with a square hole, a triangle strip, a fan and a quad strip: every path of the modes.
void DrawSampler(cGlTrapCall &t, double dx = 0)
{
  t.BeginContour();
  for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {4, 4}, {0, 4}})
    t.Vertex3d(x + dx, y, 0, false);
  t.BeginContour();
  for (auto [x, y] : {std::pair{1, 1}, {1, 3}, {3, 3}, {3, 1}})
    t.Vertex3d(x + dx, y, 0, false);
  t.End();
  t.BeginTriangleStrip();
  for (auto [x, y] : {std::pair{0, 5}, {0, 6}, {1, 5}, {1, 6}, {2, 5}})
    t.Vertex3d(x + dx, y, 0, false);
  t.End();
  t.BeginTriangleFan();
  for (auto [x, y] : {std::pair{10, 10}, {11, 10}, {11, 11}, {10, 11}})
    t.Vertex3d(x + dx, y, 1, false);
  t.End();
  t.BeginQuadStrip();
  for (auto [x, y] : {std::pair{20, 0}, {20, 1}, {21, 0}, {21, 1}, {22, 0}, {22, 1}})
    t.Vertex3d(x + dx, y, 2, false);
  t.End();
}

class ExchangeFiles : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    dir = fs::path(::testing::TempDir()) / ("exchange-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the independent reader; its lines, or a failed test.
  std::vector<std::string> Oracle(const char *kind, const fs::path &file)
  {
    std::string why;
    const auto out = mdlt::testing::RunPythonOracle(fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests/exchange_oracle.py",
                                                    std::string(), why, {kind, file.string()});
    EXPECT_TRUE(out.has_value()) << "python3-ezdxf and assimp-utils (tools/deps.sh install them): " << why;
    std::vector<std::string> lines;
    std::istringstream in(out.value_or(""));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  // The element exported as DXF, read by ezdxf (recover and audit find nothing to mend): its
  // entity lines.
  std::vector<std::string> ExportedDxfEntities(cAtom &element, const char *name)
  {
    const fs::path file = dir / name;
    EXPECT_TRUE(ExportDxf3D(file.string(), &element));
    const std::vector<std::string> lines = Oracle("dxf", file);
    EXPECT_EQ(With(lines, "errors "), std::vector<std::string>{"0"});
    EXPECT_EQ(With(lines, "fixes "), std::vector<std::string>{"0"});
    return With(lines, "entity ");
  }
  static std::vector<std::string> With(const std::vector<std::string> &lines, const std::string &prefix)
  {
    std::vector<std::string> out;
    for (const std::string &l : lines)
      if (l.rfind(prefix, 0) == 0)
        out.push_back(l.substr(prefix.size()));
    return out;
  }
  fs::path dir;
};

TEST(DxfPutGroups, CompactTextsBecomeGroups)
{
  struct Case {
    const char *text, *expected;
  } cases[] = {
      {"0.SECTION,2.HEADER", " 0\r\nSECTION\r\n 2\r\nHEADER\r\n"},
      {" 70.4 ,\t 9:$EXTMIN\r\n100:AcDbPolyline", " 70\r\n4\r\n 9\r\n$EXTMIN\r\n 100\r\nAcDbPolyline\r\n"},
      {"10:-1.25", " 10\r\n-1.25\r\n"},
  };
  for (const Case &c : cases) {
    cMemArc arc;
    EXPECT_TRUE(DxfPutGroups(arc, "%s", c.text));
    EXPECT_EQ(Text(arc), c.expected) << c.text;
  }
  cMemArc arc;
  DxfPutGroups(arc, "%s", std::string(300, '7').c_str());
  EXPECT_EQ(Text(arc), " 0\r\noo\r\n 0\r\nong\r\n 0\r\ntring\r\n 0\r\nrgument!\r\n"); // "Too long string argument!"
}

TEST(MaterialFileName, DropsTheFolderAfterEitherSeparator)
{
  for (auto [path, name] : {std::pair{"C:\\models\\part.mtl", "part.mtl"},
                            {"/home/u/models/part.mtl", "part.mtl"},
                            {"a\\b/part.mtl", "part.mtl"},
                            {"a/b\\part.mtl", "part.mtl"},
                            {"part.mtl", "part.mtl"}})
    EXPECT_EQ(MaterialFileName(path), name) << path;
}

TEST_F(ExchangeFiles, DxfFramesAreCompleteAlsoWithoutGeometry)
{
  cMemArc arc;
  ASSERT_TRUE(WriteDxf3D(arc, nullptr));
  const std::string text = Text(arc);
  EXPECT_EQ(text.rfind(" 999\r\nExport from Modelith version 90.1\r\n 0\r\nSECTION\r\n 2\r\nHEADER\r\n", 0), 0u);
  EXPECT_NE(text.find(" 2\r\nENTITIES\r\n 0\r\nENDSEC\r\n 0\r\nEOF\r\n"), std::string::npos);
  EXPECT_EQ(CurrentDrawMode, 0); // the previous mode is current again
}

TEST_F(ExchangeFiles, Dxf3DReadsCleanInAnIndependentReader)
{
  cDrawnElement element([](cGlTrapCall &t) {
    DrawSampler(t);
    t.BeginPolygon(); // five points: a closed 3D polyline
    for (auto [x, y] : {std::pair{30.0, 0.0}, {31.0, 0.0}, {31.5, 1.0}, {30.5, 2.0}, {29.5, 1.0}})
      t.Vertex3d(x, y, 3, false);
    t.End();
    t.BeginTriangles(); // a coordinate that two decimals would round
    t.Vertex3d(1234.5678, -0.0004, 0.001, false);
    t.Vertex3d(1235, 0, 0, false);
    t.Vertex3d(1234, 1, 0, false);
    t.End();
  });
  const std::vector<std::string> entities = ExportedDxfEntities(element, "part.dxf");
  // The square with a hole: eight triangles around the hole; strip 3; fan 2; quad strip 2;
  // pentagon; triangle.
  ASSERT_EQ(entities.size(), 17u);
  for (size_t i = 0; i < entities.size(); ++i)
    EXPECT_EQ(entities[i].rfind(i == 15 ? "POLYLINE " : "3DFACE ", 0), 0u) << entities[i];
  double ringArea = 0;
  for (size_t i = 0; i < 8; ++i) {
    std::istringstream face(entities[i].substr(7));
    double p[4][3];
    for (auto &q : p)
      face >> q[0] >> q[1] >> q[2];
    ringArea += std::abs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1])) / 2;
    const double cx = (p[0][0] + p[1][0] + p[2][0]) / 3, cy = (p[0][1] + p[1][1] + p[2][1]) / 3;
    EXPECT_FALSE(cx > 1 && cx < 3 && cy > 1 && cy < 3) << "a face covers the hole: " << entities[i];
  }
  EXPECT_NEAR(ringArea, 16 - 4, 1e-9);
  EXPECT_EQ(entities[15], "POLYLINE 30.0 0.0 3.0 31.0 0.0 3.0 31.5 1.0 3.0 30.5 2.0 3.0 29.5 1.0 3.0");
  std::istringstream last(entities[16].substr(7));
  double x, y, z;
  last >> x >> y >> z;
  EXPECT_EQ(float(x), 1234.5678f);
  EXPECT_EQ(float(y), -0.0004f);
  EXPECT_EQ(float(z), 0.001f);
}

TEST_F(ExchangeFiles, WiresStayWiresAndLinesAreWritten)
{
  // Lines in pairs, open strips of two, three and six points, a loop: read back by ezdxf as
  // LINEs, open polylines and one closed polyline, never faces.
  cDrawnElement element([](cGlTrapCall &t) {
    t.BeginLines();
    for (double x : {0.0, 1.0, 2.0, 3.0})
      t.Vertex3d(x, x * 2, 0.5, false);
    t.End();
    for (int n : {2, 3, 6}) {
      t.BeginLineStrip();
      for (int i = 0; i < n; ++i)
        t.Vertex3d(10 * n + i, i % 2, 1, false);
      t.Vertex3d(10 * n + n - 1, (n - 1) % 2, 1, false); // a repeated last point
      t.End();
    }
    t.BeginLineLoop();
    for (auto [x, y] : {std::pair{0.0, 10.0}, {2.0, 10.0}, {2.0, 12.0}})
      t.Vertex3d(x, y, 0, false);
    t.End();
  });
  EXPECT_EQ(ExportedDxfEntities(element, "wires.dxf"), (std::vector<std::string>{
                                        "LINE 0.0 0.0 0.5 1.0 2.0 0.5",
                                        "LINE 2.0 4.0 0.5 3.0 6.0 0.5",
                                        "LINE 20.0 0.0 1.0 21.0 1.0 1.0",
                                        "OPEN-POLYLINE 30.0 0.0 1.0 31.0 1.0 1.0 32.0 0.0 1.0",
                                        "OPEN-POLYLINE 60.0 0.0 1.0 61.0 1.0 1.0 62.0 0.0 1.0 63.0 1.0 1.0 64.0 0.0 "
                                        "1.0 65.0 1.0 1.0",
                                        "POLYLINE 0.0 10.0 0.0 2.0 10.0 0.0 2.0 12.0 0.0",
                                    }));
}

TEST_F(ExchangeFiles, AnImportedDrawingExportsItsWiresAsWires)
{
  // Two LINEs, open polylines of three and six points, a closed one of four: imported, then
  // exported, then read by ezdxf; nothing became a face.
  RegisterElements3D();
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 2; ++i)
    text += "0\nLINE\n10\n" + std::to_string(i) + "\n20\n0\n30\n0\n11\n" + std::to_string(i) + "\n21\n5\n31\n0\n";
  auto polyline = [&](int n, bool closed, double x) {
    text += std::string("0\nPOLYLINE\n66\n1\n70\n") + (closed ? "1" : "0") + "\n";
    for (int k = 0; k < n; ++k) // a zigzag; closed, a square
      text += "0\nVERTEX\n10\n" + std::to_string(x + (closed ? (k == 1 || k == 2) : k)) + "\n20\n" +
              std::to_string(closed ? k / 2 : k % 2) + "\n30\n0\n";
    text += "0\nSEQEND\n";
  };
  polyline(3, false, 10);
  polyline(6, false, 20);
  polyline(4, true, 30);
  text += "0\nENDSEC\n0\nEOF\n";
  cAtomList imported;
  { DxfFileIn3D reader(&imported, std::make_unique<std::istringstream>(text), "wires.dxf"); }
  ASSERT_EQ(imported.Count(), 4);
  std::vector<std::string> kinds;
  for (const std::string &entity : ExportedDxfEntities(imported, "round.dxf"))
    kinds.push_back(entity.substr(0, entity.find(' ')));
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"3DFACE", "LINE", "LINE", "OPEN-POLYLINE", "OPEN-POLYLINE"}))
      << "the closed polyline is a polygon element: a face";
}

TEST_F(ExchangeFiles, Dxf2DPolylineReadsCleanWithItsExtents)
{
  const cVertex3D vertices[] = {{0, 0, 0}, {10, 0, 0}, {10, 5.25f, 0}};
  const fs::path file = dir / "outline.dxf";
  ASSERT_TRUE(ExportDxf2D(file.string(), vertices, 3));
  const std::string text = ReadFile(file);
  EXPECT_NE(
      text.find(" 9\r\n$EXTMIN\r\n 10\r\n0\r\n 20\r\n0\r\n 30\r\n0.0\r\n 9\r\n$EXTMAX\r\n 10\r\n10\r\n 20\r\n5.25\r\n"),
      std::string::npos);
  EXPECT_NE(
      text.find(" 0\r\nLWPOLYLINE\r\n 100\r\nAcDbEntity\r\n 100\r\nAcDbPolyline\r\n 90\r\n3\r\n 10\r\n0\r\n 20\r\n0\r\n"
                " 10\r\n10\r\n 20\r\n0\r\n 10\r\n10\r\n 20\r\n5.25\r\n 0\r\nENDSEC\r\n 0\r\nEOF\r\n"),
      std::string::npos);
  const std::vector<std::string> lines = Oracle("dxf", file);
  EXPECT_EQ(With(lines, "errors "), std::vector<std::string>{"0"});
  EXPECT_EQ(With(lines, "fixes "), std::vector<std::string>{"0"});
  EXPECT_EQ(With(lines, "entity "), std::vector<std::string>{"LWPOLYLINE 0.0 0.0 0.0 10.0 0.0 0.0 10.0 5.25 0.0"});
  EXPECT_EQ(With(lines, "header $EXTMAX "), std::vector<std::string>{"10.0 5.25 0.0"});
}

TEST_F(ExchangeFiles, Dxf2DWithoutVerticesWritesNoFile)
{
  const fs::path file = dir / "none.dxf";
  EXPECT_FALSE(ExportDxf2D(file.string(), nullptr, 0));
  const cVertex3D nan[] = {{std::numeric_limits<float>::quiet_NaN(), 0, 0}};
  EXPECT_FALSE(ExportDxf2D(file.string(), nan, 1));
  EXPECT_FALSE(fs::exists(file));
}

struct ObjWeldCase {
  double offset;
  int vertices; // after assimp joins identical vertices
};

class ObjFiles : public ExchangeFiles, public ::testing::WithParamInterface<ObjWeldCase> {};

// One element draws the sampler twice, the second copy moved by the offset; another element
// draws a red triangle. Faces and materials arrive as drawn, and the vertices that the export
// welded are one vertex for assimp (which joins identical vertices of a mesh).
TEST_P(ObjFiles, LoadInAnIndependentReaderWithTheirFacesMaterialsAndWeldedVertices)
{
  const double d = GetParam().offset;
  cDrawnElement twice([d](cGlTrapCall &t) {
    DrawSampler(t);
    DrawSampler(t, d);
  });
  cDrawnElement red(DrawTriangleBelow);
  red.material.r = 255, red.material.g = 0, red.material.b = 0;
  red.SetName("red", true);
  cDrawnElement both([&](cGlTrapCall &) {
    twice.Draw(0);
    red.Draw(0);
  });
  const fs::path obj = dir / "part.obj", mtl = dir / "materials" / "part.mtl";
  fs::create_directories(mtl.parent_path());
  ASSERT_TRUE(ExportObj(obj.string(), mtl.string(), &both));
  const std::string text = ReadFile(obj);
  EXPECT_EQ(text.rfind("# Modelith Wavefront OBJ export\r\nmtllib part.mtl\r\n", 0), 0u);
  EXPECT_EQ(ReadFile(mtl).rfind("# Modelith Wavefront OBJ material export\r\n\r\nnewmtl M0\r\n", 0), 0u);
  // assimp looks for the material file beside the OBJ file.
  fs::copy_file(mtl, dir / "part.mtl");
  const std::vector<std::string> lines = Oracle("obj", obj);
  EXPECT_EQ(With(lines, "faces "), std::vector<std::string>{"31"}); // (8 + 3 + 2 + 2) x 2 + 1
  EXPECT_EQ(With(lines, "vertices "), std::vector<std::string>{std::to_string(GetParam().vertices)});
  EXPECT_EQ(With(lines, "materials "), std::vector<std::string>{"DefaultMaterial M0 M1 M2"});
  EXPECT_EQ(With(lines, "min "), std::vector<std::string>{"0.000000 0.000000 -1.000000"});
  EXPECT_EQ(With(lines, "max "), std::vector<std::string>{GetParam().offset > 0.001 ? "22.002001 11.000000 2.000000"
                                                                                    : "22.000000 11.000000 2.000000"});
}

// 23 distinct corners per sampler, 3 for the triangle.
INSTANTIATE_TEST_SUITE_P(Tolerance, ObjFiles,
                         ::testing::Values(ObjWeldCase{0.0005, 23 + 3}, ObjWeldCase{0.002, 46 + 3}));

// An export keeps its tables and text buffers for the next one: an export after a larger one (more
// vertices, groups and materials) writes exactly the files it writes on its own.
TEST_F(ExchangeFiles, AnExportAfterALargerOneWritesTheSameFiles)
{
  cDrawnElement red(DrawTriangleBelow);
  red.material.r = 255, red.material.g = 0, red.material.b = 0;
  cDrawnElement small([&](cGlTrapCall &t) {
    DrawSampler(t);
    red.Draw(0);
  });
  cDrawnElement blue([](cGlTrapCall &t) {
    for (int i = 0; i < 300; ++i)
      DrawSampler(t, i * 30.0);
  });
  blue.material.r = 0, blue.material.g = 0, blue.material.b = 255;
  cDrawnElement big([&](cGlTrapCall &) {
    blue.Draw(0);
    red.Draw(0);
  });
  const fs::path dxf = dir / "a.dxf", obj = dir / "a.obj", mtl = dir / "a.mtl";
  cMemArc objText, mtlText, dxfText;
  ASSERT_TRUE(WriteObj(objText, mtlText, "a.mtl", &small));
  ASSERT_TRUE(WriteDxf3D(dxfText, &small));
  const std::string text[] = {Text(objText), Text(mtlText), Text(dxfText)};
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(ExportObj(obj.string(), mtl.string(), round == 0 ? &small : &big));
    ASSERT_TRUE(ExportDxf3D(dxf.string(), round == 0 ? &small : &big));
    ASSERT_GT(ReadFile(obj).size(), round == 0 ? 0 : 20 * text[0].size());
  }
  ASSERT_TRUE(ExportObj(obj.string(), mtl.string(), &small));
  ASSERT_TRUE(ExportDxf3D(dxf.string(), &small));
  EXPECT_TRUE(ReadFile(obj) == text[0]) << ReadFile(obj).size() << " bytes against " << text[0].size();
  EXPECT_TRUE(ReadFile(mtl) == text[1]) << ReadFile(mtl);
  EXPECT_TRUE(ReadFile(dxf) == text[2]) << ReadFile(dxf).size() << " bytes against " << text[2].size();
}

// A write that fails half-way (the file size limit stands for a full disk) answers false and
// leaves the files that were there, with no temporary file beside them.
TEST_F(ExchangeFiles, AFailedWriteLeavesTheOldFiles)
{
  const fs::path dxf = dir / "old.dxf", obj = dir / "old.obj", mtl = dir / "old.mtl";
  for (const fs::path &p : {dxf, obj, mtl})
    std::ofstream(p, std::ios::binary) << "previous " << p.filename().string();
  cDrawnElement big([](cGlTrapCall &t) {
    for (int i = 0; i < 400; ++i)
      DrawSampler(t, i * 30.0);
  });
  const cVertex3D line[] = {{0, 0, 0}, {1, 2, 0}};
  std::vector<cVertex3D> longLine(20000, cVertex3D{1.5f, 2.5f, 0});

  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string dxfError, objError;
  const bool dxfWritten = ExportDxf3D(dxf.string(), &big, &dxfError);
  const bool objWritten = ExportObj(obj.string(), mtl.string(), &big, &objError);
  const bool dxf2DWritten = ExportDxf2D(dxf.string(), longLine.data(), int32_t(longLine.size()));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(dxfWritten);
  EXPECT_FALSE(objWritten);
  // What failed is said, naming the file.
  EXPECT_NE(dxfError.find("old.dxf"), std::string::npos) << dxfError;
  EXPECT_NE(objError.find("old."), std::string::npos) << objError;
  EXPECT_FALSE(dxf2DWritten);
  for (const fs::path &p : {dxf, obj, mtl})
    EXPECT_EQ(ReadFile(p), "previous " + p.filename().string());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
  // A folder that is no folder: refused, said, nothing left behind.
  std::string error;
  EXPECT_FALSE(ExportDxf3D((dxf / "inside.dxf").string(), &big, &error));
  EXPECT_NE(error.find("inside.dxf"), std::string::npos) << error;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
  // The same exports succeed without the limit.
  EXPECT_TRUE(ExportDxf2D(dxf.string(), line, 2));
  EXPECT_TRUE(ExportObj(obj.string(), mtl.string(), &big));
  EXPECT_EQ(ReadFile(obj).rfind("# Modelith", 0), 0u);
}

// The pieces the OBJ text goes to its file in, in these tests: larger than the 64 KB the text is
// written in, so that a piece still gathers writes, but a small scene makes several.
constexpr size_t kTestPiece = size_t(80) << 10;

// A scene whose OBJ text (about 400 KB, 180 KB of positions; several batches of the weld, so
// that the positions' text goes to the file from its thread while the capture goes on) goes to its
// file in pieces while it is still being made.
void DrawManySamplers(cGlTrapCall &t, int count = 500)
{
  for (int i = 0; i < count; ++i)
    DrawSampler(t, i * 30.123);
}

// The temporary files beside the exported ones that hold bytes already.
int TemporariesWithBytes(const fs::path &dir)
{
  int found = 0;
  for (const auto &entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".tmp" && entry.file_size() > 0)
      ++found;
  return found;
}

class LargeObjExport : public ExchangeFiles {
protected:
  void SetUp() override
  {
    ExchangeFiles::SetUp();
    obj = dir / "scene.obj";
    mtl = dir / "scene.mtl";
    for (const fs::path &p : {obj, mtl})
      std::ofstream(p, std::ios::binary) << "previous " << p.filename().string();
    cReplacementArc::SetPieceBytes(kTestPiece);
  }
  void TearDown() override
  {
    cReplacementArc::SetPieceBytes(0);
    cSideWork::AllowThreads(true);
    ExchangeFiles::TearDown();
  }
  // The files as they were, and nothing else beside them.
  void ExpectOldFiles(const std::string &why)
  {
    for (const fs::path &p : {obj, mtl})
      EXPECT_EQ(ReadFile(p), "previous " + p.filename().string()) << why;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << why;
  }
  fs::path obj, mtl;
  cDrawnElement scene{[](cGlTrapCall &t) { DrawManySamplers(t); }};
  cDrawnElement small{[](cGlTrapCall &t) { DrawSampler(t); }};
};

// The text goes to the file as it is made (from the threads that make it, or in place): a write
// refused part way (the file size limit stands for a full disk: at the first piece, or at a later
// one while the capture goes on; in place, one part way is enough) answers false and leaves the
// old files; without the limit the files hold exactly the text made into memory.
TEST_F(LargeObjExport, AWriteRefusedPartWayLeavesTheOldFilesAndAFullOneTheTextOfMemory)
{
  cMemArc objText, mtlText;
  ASSERT_TRUE(WriteObj(objText, mtlText, "scene.mtl", &scene));
  ASSERT_GT(objText.Size(), 4 * kTestPiece);
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  for (bool threads : {true, false}) {
    cSideWork::AllowThreads(threads);
    const std::vector<rlim_t> limits = threads ? std::vector<rlim_t>{4096, 3 * kTestPiece / 2, 3 * kTestPiece}
                                               : std::vector<rlim_t>{3 * kTestPiece / 2};
    for (rlim_t limit : limits) {
      rlimit small = saved;
      small.rlim_cur = limit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
      const bool written = ExportObj(obj.string(), mtl.string(), &scene);
      setrlimit(RLIMIT_FSIZE, &saved);
      EXPECT_FALSE(written) << threads << " " << limit;
      ExpectOldFiles("threads " + std::to_string(threads) + ", limit " + std::to_string(limit));
    }
    ASSERT_TRUE(ExportObj(obj.string(), mtl.string(), &scene)) << threads;
    EXPECT_TRUE(ReadFile(obj) == Text(objText)) << threads;
    EXPECT_EQ(ReadFile(mtl), Text(mtlText)) << threads;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    for (const fs::path &p : {obj, mtl})
      std::ofstream(p, std::ios::binary) << "previous " << p.filename().string();
  }
  std::signal(SIGXFSZ, previousHandler);
}

// A file of the set refused (a folder in its place, never replaced): the materials' file at the
// end, once the OBJ text is on disk, or the OBJ file at its first piece. Neither file changes.
TEST_F(LargeObjExport, ARefusedFileOfTheSetLeavesBoth)
{
  const fs::path folder = dir / "folder";
  fs::create_directories(folder);
  EXPECT_FALSE(ExportObj(obj.string(), folder.string(), &small));
  EXPECT_FALSE(ExportObj(folder.string(), mtl.string(), &small));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove(folder);
  ExpectOldFiles("a folder in the way");
}

// The drawing fails (throws) after the OBJ text began going to its temporary file: the failure
// reaches the caller, the old files stay and the temporary file goes; the next export is whole.
TEST_F(LargeObjExport, ADrawingThatFailsAfterTheTextReachedTheFileLeavesTheOldFiles)
{
  bool reached = false;
  cDrawnElement failing([&](cGlTrapCall &t) {
    DrawManySamplers(t);
    // The positions' text goes to the file from the thread that makes it behind the weld.
    for (int wait = 0; wait < 30000 && !reached; ++wait) {
      reached = TemporariesWithBytes(dir) > 0;
      if (!reached)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw std::runtime_error("drawing failed");
  });
  EXPECT_THROW(ExportObj(obj.string(), mtl.string(), &failing), std::runtime_error);
  EXPECT_TRUE(reached);
  ExpectOldFiles("a failed drawing");
  cMemArc objText, mtlText;
  ASSERT_TRUE(WriteObj(objText, mtlText, "scene.mtl", &scene));
  ASSERT_TRUE(ExportObj(obj.string(), mtl.string(), &scene));
  EXPECT_TRUE(ReadFile(obj) == Text(objText));
}

// The OBJ file's archive: pieces handed on as they fill (a large write in pieces of its own), a cut within what
// is still pending and one into what reached the file already, each followed by the next bytes; a
// text that would pass 4 GiB (what the archive's position can say) is refused.
TEST_F(LargeObjExport, TheFilesArchiveCutsWithinWhatIsPendingAndIntoWhatIsOnDisk)
{
  const std::string large(kTestPiece + 100, 'a');
  {
    cReplacementArc arc(obj.string());
    ASSERT_TRUE(arc.Write("head\r\n", 6));
    ASSERT_TRUE(arc.Write("dropped", 7));
    ASSERT_TRUE(arc.SetLength(6)); // within what is pending
    EXPECT_EQ(arc.File().Size(), 0u);
    EXPECT_EQ(arc.Tell(), 6u);
    ASSERT_TRUE(arc.Write(large.data(), uint32_t(large.size())));
    EXPECT_EQ(arc.File().Size(), 6 + large.size());        // what was pending, then the large write
    EXPECT_FALSE(arc.SetLength(uint32_t(arc.Tell() + 1))); // never longer
    ASSERT_TRUE(arc.SetLength(6 + 10));                    // into what is on disk
    EXPECT_EQ(arc.File().Size(), 16u);
    ASSERT_TRUE(arc.Write("tail\r\n", 6));
    ASSERT_TRUE(arc.Write(large.data(), uint32_t(kTestPiece - 8))); // with the tail just short of a piece
    EXPECT_EQ(arc.File().Size(), 16u);
    ASSERT_TRUE(arc.Write("end", 3)); // past the piece: what was pending is handed on
    EXPECT_EQ(arc.File().Size(), 16 + 6 + kTestPiece - 8);
    ASSERT_TRUE(arc.SetLength(uint32_t(arc.File().Size() + 1))); // within what is pending again
    ASSERT_TRUE(arc.Finish());
    EXPECT_EQ(ReadFile(obj), "previous scene.obj"); // nothing replaced yet
    std::string error;
    ASSERT_TRUE(mdlt::ReplaceTogether({&arc.File()}, &error)) << error;
  }
  EXPECT_TRUE(ReadFile(obj) == "head\r\n" + std::string(10, 'a') + "tail\r\n" + large.substr(0, kTestPiece - 8) + "e");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);

  // Pieces handed by another thread forced to disk (beside it, while it goes on), then the maker's
  // own: every byte in order, a cut into the forced part included.
  {
    cReplacementArc arc(obj.string());
    arc.ForcePiecesAside(true);
    std::thread([&] {
      EXPECT_TRUE(arc.Write("side\r\n", 6));
      EXPECT_TRUE(arc.Write(large.data(), uint32_t(large.size())));
      EXPECT_TRUE(arc.Write(large.data(), uint32_t(kTestPiece - 1)));
      EXPECT_TRUE(arc.Write("!", 1)); // a piece full: handed on
    }).join();
    EXPECT_EQ(arc.File().Size(), 6 + large.size() + kTestPiece - 1); // "!" still pending
    ASSERT_TRUE(arc.SetLength(uint32_t(6 + large.size() + 2)));
    ASSERT_TRUE(arc.Write("maker", 5));
    ASSERT_TRUE(arc.Write(large.data(), uint32_t(large.size())));
    ASSERT_TRUE(arc.Finish());
    std::string error;
    ASSERT_TRUE(mdlt::ReplaceTogether({&arc.File()}, &error)) << error;
  }
  EXPECT_TRUE(ReadFile(obj) == "side\r\n" + large + large.substr(0, 2) + "maker" + large);

  cReplacementArc arc(obj.string());
  ASSERT_TRUE(arc.Write("v 1 2 3\r\n", 9));
  EXPECT_FALSE(arc.Write(large.data(), CVirtualFile::kSeekError - 9)); // not read: refused first
  EXPECT_FALSE(arc.Write("v", 1));
  EXPECT_FALSE(arc.Finish());
  EXPECT_NE(arc.File().Error().find("4 GiB"), std::string::npos) << arc.File().Error();
}

} // namespace
