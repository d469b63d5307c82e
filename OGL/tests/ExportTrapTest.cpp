// Drawing modes 15 (DXF entities) and 16 (OBJ faces and materials), written into memory archives without an OpenGL
// context.
#include "DrawModes.h"
#include "NumericLocale.h"
#include "PointWeld.h"
#include "ProgramSettings.h"
#include "SideWork.h"
#include "WinRand.h"
#include "cAtom3D.h"
#include "cGlTrapCall.h"
#include "cGlTrapDxf.h"
#include "cGlTrapOBJ.h"
#include "cMemArc.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using DrawFn = std::function<void(cGlTrapCall &)>;

// An element that draws what its function says, through the current mode.
class cScriptedElement : public cAtom3D {
public:
  explicit cScriptedElement(DrawFn fn, const char *name = nullptr) : fn(std::move(fn))
  {
    if (name)
      SetName(name, true);
  }
  int32_t TypeId() const override { return 1000; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t) override
  {
    cGlTrapCall *trap = CurrentTrap;
    if (trap->BeginElement(this))
      fn(*trap);
  }
  DrawFn fn;
};

std::string Text(cMemArc &arc)
{
  return std::string(reinterpret_cast<const char *>(arc.Data()), arc.Size());
}

float ToFloat(const std::string &s)
{
  float v = std::numeric_limits<float>::quiet_NaN();
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

void Points(cGlTrapCall &t, std::initializer_list<std::array<float, 3>> points)
{
  for (const auto &p : points)
    t.Vertex3d(p[0], p[1], p[2], false);
}

// ---- DXF ---------------------------------------------------------------------------------------

struct DxfGroup {
  int code;
  std::string value;
};

std::vector<DxfGroup> ParseGroups(const std::string &text)
{
  std::vector<DxfGroup> groups;
  size_t i = 0;
  auto line = [&]() {
    const size_t end = text.find("\r\n", i);
    std::string s = text.substr(i, end - i);
    i = end == std::string::npos ? text.size() : end + 2;
    return s;
  };
  while (i < text.size()) {
    const std::string code = line();
    groups.push_back({std::stoi(code), line()});
  }
  return groups;
}

// The entities of a DXF body: type and the points (3DFACE corners, VERTEX points of a POLYLINE).
struct DxfEntity {
  std::string type;
  std::vector<std::array<float, 3>> points;
};

std::vector<DxfEntity> ParseEntities(const std::string &text)
{
  std::vector<DxfEntity> out;
  for (const DxfGroup &g : ParseGroups(text)) {
    if (g.code == 0) {
      if (g.value == "VERTEX") {
        out.back().points.push_back({});
      } else if (g.value != "SEQEND") {
        out.push_back({g.value, {}});
      }
      continue;
    }
    if (out.empty() || g.code < 10 || g.code > 33 || g.code % 10 > 3)
      continue;
    DxfEntity &e = out.back();
    const int corner = g.code % 10, axis = g.code / 10 - 1;
    if (e.type == "3DFACE" || e.type == "LINE") {
      if (e.points.size() <= size_t(corner))
        e.points.resize(corner + 1);
      e.points[corner][axis] = ToFloat(g.value);
    } else if (!e.points.empty()) {
      e.points.back()[axis] = ToFloat(g.value);
    }
  }
  return out;
}

class ExportModes : public ::testing::Test {
protected:
  void SetUp() override { RegisterOglDrawModes(); }
  void TearDown() override
  {
    ProgramSettings() = cProgramSettings{};
    cSideWork::AllowThreads(true); // a test that failed half way may have refused them
  }

  // Draws in mode 15 into a memory archive and answers the text. The mode is left by selecting
  // it again with no archive, which needs no OpenGL context.
  std::string Dxf(const DrawFn &draw)
  {
    cMemArc arc;
    EXPECT_TRUE(SetDrawMode(15, 0, &arc));
    cScriptedElement element(draw);
    element.Draw(0);
    written = DxfTrap().WriteOk();
    skipped = DxfTrap().SkippedNonFinite();
    SetDrawMode(15);
    return Text(arc);
  }
  bool written = true;
  int64_t skipped = 0;
};

struct DxfCase {
  const char *name;
  DrawFn draw;
  std::vector<std::pair<const char *, int>> entities; // type and point count, in order
};

class DxfEntities : public ExportModes, public ::testing::WithParamInterface<DxfCase> {};

TEST_P(DxfEntities, PrimitivesBecomeFacesAndPolylines)
{
  const std::vector<DxfEntity> got = ParseEntities(Dxf(GetParam().draw));
  ASSERT_EQ(got.size(), GetParam().entities.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].type, GetParam().entities[i].first) << i;
    EXPECT_EQ(got[i].points.size(), size_t(GetParam().entities[i].second)) << i;
  }
  EXPECT_TRUE(written);
}

// A strip of four vertices drawn from an interleaved array (s, t, normal, position per record).
const DrawFn kArrayStrip = [](cGlTrapCall &t) {
  static const float records[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, //
                                  1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0};
  t.SetVertexArray({records, 4});
  t.DrawArrays(0x0005, 0, 4); // GL_TRIANGLE_STRIP
};

const DrawFn kPentagon = [](cGlTrapCall &t) {
  t.BeginPolygon();
  for (int i = 0; i < 5; ++i)
    t.Vertex3d(std::cos(i * 1.2566), std::sin(i * 1.2566), 0, false);
  t.End();
};

INSTANTIATE_TEST_SUITE_P(
    Cases, DxfEntities,
    ::testing::Values(
        DxfCase{"Triangle",
                [](cGlTrapCall &t) {
                  t.BeginTriangles();
                  Points(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
                  t.End();
                },
                {{"3DFACE", 4}}},
        DxfCase{"Square",
                [](cGlTrapCall &t) {
                  t.BeginPolygon();
                  Points(t, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
                  t.End();
                },
                {{"3DFACE", 4}}},
        DxfCase{"Pentagon", kPentagon, {{"POLYLINE", 5}}},
        DxfCase{"LineStripOfThree",
                [](cGlTrapCall &t) {
                  t.BeginLineStrip();
                  Points(t, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
                  t.End();
                },
                {{"POLYLINE", 3}}}, // an open wire stays one
        DxfCase{"SingleLines",
                [](cGlTrapCall &t) {
                  t.BeginLines();
                  Points(t, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 2, 2}});
                  t.End();
                },
                {{"LINE", 2}, {"LINE", 2}}},
        DxfCase{"ClosedOutlineLosesItsRepeatedFirstPoint",
                [](cGlTrapCall &t) {
                  t.BeginLineLoop();
                  Points(t, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 2, 0}, {0, 1, 0}, {0, 0, 0}});
                  t.End();
                },
                {{"POLYLINE", 5}}},
        DxfCase{"StripOfFive",
                [](cGlTrapCall &t) {
                  t.BeginTriangleStrip();
                  Points(t, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}});
                  t.End();
                },
                {{"3DFACE", 4}, {"3DFACE", 4}, {"3DFACE", 4}}},
        DxfCase{"FanOfFive",
                [](cGlTrapCall &t) {
                  t.BeginTriangleFan();
                  Points(t, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}});
                  t.End();
                },
                {{"3DFACE", 4}, {"3DFACE", 4}, {"3DFACE", 4}}},
        DxfCase{"QuadStripWithACollapsedEnd",
                [](cGlTrapCall &t) {
                  t.BeginQuadStrip(); // second quad's far side is one point: a triangle
                  Points(t, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0.5f, 0}, {2, 0.5f, 0}});
                  t.End();
                },
                {{"3DFACE", 4}, {"3DFACE", 4}}},
        DxfCase{"QuadsEndEveryFourVertices",
                [](cGlTrapCall &t) {
                  t.BeginQuads();
                  Points(t, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
                  t.End();
                },
                {{"3DFACE", 4}, {"3DFACE", 4}}},
        DxfCase{"StripFromAVertexArray", kArrayStrip, {{"3DFACE", 4}, {"3DFACE", 4}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExportModes, DxfPolygonWithAHoleBecomesTrianglesAroundTheHole)
{
  const std::vector<DxfEntity> got = ParseEntities(Dxf([](cGlTrapCall &t) {
    t.BeginContour();
    Points(t, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    t.BeginContour();
    Points(t, {{1, 1, 0}, {1, 3, 0}, {2, 3.5f, 0}, {3, 3, 0}, {3, 1, 0}});
    t.End();
  }));
  ASSERT_FALSE(got.empty());
  double area = 0;
  for (const DxfEntity &e : got) {
    ASSERT_EQ(e.type, "3DFACE");
    ASSERT_EQ(e.points.size(), 4u);
    EXPECT_EQ(e.points[3], e.points[0]); // a triangle repeats its first corner
    const auto &a = e.points[0], &b = e.points[1], &c = e.points[2];
    const double cross = (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
    area += std::fabs(cross) / 2;
    // No face covers the middle of the hole.
    auto side = [](const std::array<float, 3> &p, const std::array<float, 3> &q) {
      return (double(q[0]) - p[0]) * (2 - double(p[1])) - (double(q[1]) - p[1]) * (2 - double(p[0]));
    };
    const double s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
    EXPECT_FALSE((s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0));
  }
  EXPECT_NEAR(area, 16 - 4.5, 1e-5);
  EXPECT_TRUE(written);
}

TEST_F(ExportModes, DxfTriangleWritesTheGroupCodesInOrderAndRepeatsItsFirstCorner)
{
  const std::string text = Dxf([](cGlTrapCall &t) {
    t.BeginTriangles();
    Points(t, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    t.End();
  });
  std::vector<int> codes;
  std::vector<float> values;
  for (const DxfGroup &g : ParseGroups(text))
    if (g.code >= 10 && g.code <= 33) {
      codes.push_back(g.code);
      values.push_back(ToFloat(g.value));
    }
  EXPECT_EQ(codes, (std::vector<int>{10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33}));
  EXPECT_EQ(values, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}));
  EXPECT_EQ(text.rfind(" 0\r\n3DFACE\r\n 8\r\n0\r\n 62\r\n0\r\n", 0), 0u);
}

TEST_F(ExportModes, DxfKeepsEveryDigitOfAFloatAndTheSoftwareMatrix)
{
  const std::vector<DxfEntity> got = ParseEntities(Dxf([](cGlTrapCall &t) {
    t.PushMatrix();
    t.Translate(1000, 0, 0);
    t.BeginTriangles();
    Points(t, {{0.1234f, -0.0005f, 0.001f}, {1, 0, 0}, {0, 1, 0}});
    t.End();
    t.PopMatrix();
    t.BeginTriangles();
    Points(t, {{0.1234f, -0.0005f, 0.001f}, {1, 0, 0}, {0, 1, 0}});
    t.End();
  }));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].points[0][0], float(1000.0 + double(0.1234f)));
  EXPECT_EQ(got[1].points[0][0], 0.1234f);
  EXPECT_EQ(got[1].points[0][1], -0.0005f);
  EXPECT_EQ(got[1].points[0][2], 0.001f);
}

TEST_F(ExportModes, DxfLeavesOutEntitiesThatAreNotFinite)
{
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const std::string text = Dxf([&](cGlTrapCall &t) {
    t.BeginTriangles();
    Points(t, {{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {inf, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    t.End();
  });
  EXPECT_EQ(ParseEntities(text).size(), 1u);
  EXPECT_EQ(skipped, 2);
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("inf"), std::string::npos);
}

// An archive that takes `room` bytes, then refuses every write (a full disk).
class cFullArc : public cMemArc {
public:
  explicit cFullArc(uint32_t room) : room(room) {}
  bool Write(const void *bytes, uint32_t count) override
  {
    if (count > room)
      return false;
    room -= count;
    return cMemArc::Write(bytes, count);
  }
  uint32_t room;
};

TEST_F(ExportModes, DxfReportsAFailedWrite)
{
  cFullArc arc(10);
  ASSERT_TRUE(SetDrawMode(15, 0, &arc));
  cScriptedElement element(kPentagon);
  element.Draw(0);
  EXPECT_FALSE(DxfTrap().WriteOk());
  SetDrawMode(15);
}

// ---- OBJ ---------------------------------------------------------------------------------------

// The parts of an OBJ and MTL text that the tests look at.
struct ObjFile {
  std::vector<std::array<float, 3>> v, vn;
  std::vector<std::array<float, 2>> vt;
  std::vector<std::string> groups, usemtl, materials;
  std::vector<std::vector<int>> faces;         // vertex numbers (1-based) of each face
  std::map<std::string, std::string> mtlFirst; // first value line of each MTL keyword
};

ObjFile ParseObj(const std::string &obj, const std::string &mtl)
{
  ObjFile f;
  std::istringstream in(obj);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::istringstream l(line);
    std::string key;
    l >> key;
    if (key == "v" || key == "vn") {
      std::array<float, 3> p{};
      std::string a, b, c;
      l >> a >> b >> c;
      p = {ToFloat(a), ToFloat(b), ToFloat(c)};
      (key == "v" ? f.v : f.vn).push_back(p);
    } else if (key == "vt") {
      std::string a, b;
      l >> a >> b;
      f.vt.push_back({ToFloat(a), ToFloat(b)});
    } else if (key == "g") {
      f.groups.push_back(line.substr(2));
    } else if (key == "usemtl") {
      std::string m;
      l >> m;
      f.usemtl.push_back(m);
    } else if (key == "f") {
      std::vector<int> face;
      std::string corner;
      while (l >> corner)
        face.push_back(std::stoi(corner));
      f.faces.push_back(face);
    }
  }
  std::istringstream min(mtl);
  while (std::getline(min, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const size_t sp = line.find(' ');
    if (sp == std::string::npos)
      continue;
    const std::string key = line.substr(0, sp);
    if (key == "newmtl")
      f.materials.push_back(line.substr(sp + 1));
    else
      f.mtlFirst.try_emplace(key, line.substr(sp + 1));
  }
  return f;
}

class ObjExport : public ExportModes {
protected:
  // Draws the elements in mode 16 and parses what the mode wrote when it ended.
  ObjFile Obj(std::vector<cScriptedElement *> elements)
  {
    cMemArc obj, mtl;
    cObjOutputs outputs{&obj, &mtl};
    EXPECT_TRUE(SetDrawMode(16, 0, &outputs));
    for (cScriptedElement *e : elements)
      e->Draw(0);
    skipped = ObjTrap().SkippedNonFinite();
    SetDrawMode(16); // ends the export: the files are written
    written = ObjTrap().WriteOk();
    objText = Text(obj);
    mtlText = Text(mtl);
    return ParseObj(objText, mtlText);
  }
  ObjFile Obj(const DrawFn &draw)
  {
    cScriptedElement e(draw);
    return Obj(std::vector<cScriptedElement *>{&e});
  }
  std::string objText, mtlText;
};

struct ObjCase {
  const char *name;
  DrawFn draw;
  std::vector<size_t> faceSizes;
  double area; // total area of the faces (all in the plane z = 0)
};

double FaceArea(const ObjFile &f, const std::vector<int> &face)
{
  double a = 0;
  for (size_t i = 0; i < face.size(); ++i) {
    const auto &p = f.v[face[i] - 1], &q = f.v[face[(i + 1) % face.size()] - 1];
    a += double(p[0]) * q[1] - double(q[0]) * p[1];
  }
  return std::fabs(a) / 2;
}

class ObjFaces : public ObjExport, public ::testing::WithParamInterface<ObjCase> {};

TEST_P(ObjFaces, PrimitivesBecomeFacesCoveringTheirArea)
{
  const ObjFile f = Obj(GetParam().draw);
  std::vector<size_t> sizes;
  double area = 0;
  for (const auto &face : f.faces) {
    sizes.push_back(face.size());
    area += FaceArea(f, face);
  }
  if (!GetParam().faceSizes.empty()) {
    EXPECT_EQ(sizes, GetParam().faceSizes);
  }
  EXPECT_NEAR(area, GetParam().area, 1e-4);
  EXPECT_TRUE(written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObjFaces,
    ::testing::Values(
        ObjCase{"StripAlternatesTheOrder",
                [](cGlTrapCall &t) {
                  t.BeginTriangleStrip();
                  Points(t, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}});
                  t.End();
                },
                {3, 3, 3},
                1.5},
        ObjCase{"StripSkipsDegenerateTriangles",
                [](cGlTrapCall &t) {
                  t.BeginTriangleStrip();
                  Points(t, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
                  t.End();
                },
                {3},
                0.5},
        ObjCase{"FanOfFive",
                [](cGlTrapCall &t) {
                  t.BeginTriangleFan();
                  Points(t, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}});
                  t.End();
                },
                {3, 3, 3},
                1.5},
        ObjCase{"QuadStripOfSix",
                [](cGlTrapCall &t) {
                  t.BeginQuadStrip();
                  Points(t, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {3, 0, 0}, {3, 1, 0}});
                  t.End();
                },
                {4, 4},
                3},
        ObjCase{
            "TrianglesEndEveryThreeVerticesAndDegenerateOnesGiveNoFace",
            [](cGlTrapCall &t) {
              t.BeginTriangles();
              Points(
                  t,
                  {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 0}, {2, 2, 0}, {3, 3, 0}, {0, 0, 0}, {0, 2, 0}, {-2, 0, 0}});
              t.End();
            },
            {3, 3},
            2.5},
        ObjCase{"SquareIsOneFace",
                [](cGlTrapCall &t) {
                  t.BeginPolygon();
                  Points(t, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
                  t.End();
                },
                {4},
                4},
        ObjCase{"SquareWithASquareHoleIsTessellated",
                [](cGlTrapCall &t) {
                  t.BeginContour();
                  Points(t, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
                  t.BeginContour();
                  Points(t, {{1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}});
                  t.End();
                },
                {3, 3, 3, 3, 3, 3, 3, 3},
                12},
        ObjCase{"StripFromAVertexArray", kArrayStrip, {3, 3}, 1},
        ObjCase{"LinesAndPointsGiveNothing",
                [](cGlTrapCall &t) {
                  t.BeginLineLoop();
                  Points(t, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
                  t.End();
                  t.BeginPoints();
                  Points(t, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
                  t.End();
                },
                {},
                0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ObjExport, AFiveThousandVertexPolygonComesWhole)
{
  constexpr int kN = 5000;
  const ObjFile f = Obj([](cGlTrapCall &t) {
    t.BeginPolygon();
    for (int i = 0; i < kN; ++i) {
      const double a = 2 * M_PI * i / kN, r = i % 2 ? 10 : 9; // a crown: not convex
      t.Vertex3d(r * std::cos(a), r * std::sin(a), 0, false);
    }
    t.End();
  });
  double area = 0, expected = 0;
  for (const auto &face : f.faces)
    area += FaceArea(f, face);
  for (int i = 0; i < kN; ++i) // shoelace of the outline itself
  {
    const double a0 = 2 * M_PI * i / kN, a1 = 2 * M_PI * (i + 1) / kN, r0 = i % 2 ? 10 : 9, r1 = (i + 1) % 2 ? 10 : 9;
    expected += r0 * std::cos(a0) * r1 * std::sin(a1) - r1 * std::cos(a1) * r0 * std::sin(a0);
  }
  EXPECT_EQ(f.v.size(), size_t(kN));
  EXPECT_EQ(f.faces.size(), size_t(kN - 2));
  EXPECT_NEAR(area, expected / 2, 1e-2);
}

struct WeldCase {
  float offset;
  size_t vertices;
};

class ObjWeld : public ObjExport, public ::testing::WithParamInterface<WeldCase> {};

// Two elements each draw a triangle; the second's corners are moved by the offset.
TEST_P(ObjWeld, CornersWithinTheToleranceAreShared)
{
  const float d = GetParam().offset;
  cScriptedElement a([](cGlTrapCall &t) {
    t.BeginTriangles();
    Points(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    t.End();
  });
  cScriptedElement b([d](cGlTrapCall &t) {
    t.BeginTriangles();
    Points(t, {{d, d, -d}, {1 + d, -d, d}, {-d, 1 - d, d}});
    t.End();
  });
  const ObjFile f = Obj({&a, &b});
  EXPECT_EQ(f.v.size(), GetParam().vertices);
  ASSERT_EQ(f.faces.size(), 2u);
  if (GetParam().vertices == 3) {
    EXPECT_EQ(f.faces[0], f.faces[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(Tolerance, ObjWeld,
                         ::testing::Values(WeldCase{0, 3}, WeldCase{0.0005f, 3}, WeldCase{0.002f, 6}));

TEST_F(ObjExport, NormalsAndTextureCoordinatesWeldWithTheirOwnTolerances)
{
  const ObjFile f = Obj([](cGlTrapCall &t) {
    const float n0[3] = {0, 0, 1}, n1[3] = {0.0005f, 0, 1}, n2[3] = {0.003f, 0, 1};
    t.BeginTriangles();
    t.Normal(n0), t.TexCoord(0, 0), t.Vertex3d(0, 0, 0, false);
    t.Normal(n1), t.TexCoord(0.004, 0), t.Vertex3d(1, 0, 0, false);   // same normal, same (s, t)
    t.Normal(n2), t.TexCoord(0.006, 0.5), t.Vertex3d(0, 1, 0, false); // both new
    t.End();
  });
  EXPECT_EQ(f.vn.size(), 2u);
  EXPECT_EQ(f.vt.size(), 2u);
  ASSERT_EQ(f.faces.size(), 1u);
  EXPECT_NE(objText.find("f 1/1/1 2/1/1 3/2/2"), std::string::npos) << objText;
  ASSERT_EQ(f.vt.size(), 2u);
  EXPECT_EQ(f.vt[1][0], 0.006f); // every digit kept
  EXPECT_EQ(f.vt[1][1], 0.5f);
}

// Faces in a row whose normal or texture coordinate differs from the last face's in one
// coordinate only, and faces whose corners differ among themselves: each corner names its own
// normal and texture coordinate (entries numbered as they first come).
TEST_F(ObjExport, EachCornerNamesItsOwnNormalAndTextureCoordinate)
{
  const float normals[5][3] = {{0.6f, 0.8f, 0}, {-0.6f, 0.8f, 0}, {-0.6f, -0.8f, 0}, {0, -0.8f, 0.6f}, {0, -0.8f, -0.6f}};
  const float coords[3][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}};
  struct Corner {
    int normal, coord;
  };
  const std::vector<std::vector<Corner>> faces = {
      {{0, 0}, {0, 0}, {0, 0}},         {{1, 0}, {1, 0}, {1, 0}}, {{2, 1}, {2, 1}, {2, 1}},
      {{2, 2}, {2, 2}, {2, 2}},         {{3, 2}, {4, 2}, {4, 2}}, {{4, 2}, {4, 1}, {0, 1}},
      {{0, 1}, {0, 1}, {1, 1}},         {{0, 0}, {0, 0}, {0, 0}}, {{1, 0}, {1, 0}, {1, 0}, {1, 0}},
      {{3, 1}, {3, 1}, {3, 1}, {2, 1}}, {{2, 0}, {2, 0}, {2, 0}}};
  Obj([&](cGlTrapCall &t) {
    for (size_t i = 0; i < faces.size(); ++i) {
      const double z = double(i);
      const double corners[4][3] = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
      if (faces[i].size() == 3)
        t.BeginTriangles();
      else
        t.BeginQuads();
      for (size_t c = 0; c < faces[i].size(); ++c) {
        t.Normal(normals[faces[i][c].normal]);
        t.TexCoord(coords[faces[i][c].coord][0], coords[faces[i][c].coord][1]);
        t.Vertex3d(corners[c][0], corners[c][1], corners[c][2], false);
      }
      t.End();
    }
  });
  std::map<int, int> normalNumber, coordNumber; // numbers in the order the entries first come
  std::string expected;
  for (const auto &face : faces) {
    expected += "f";
    for (const Corner &c : face) {
      const int vt = coordNumber.try_emplace(c.coord, int(coordNumber.size()) + 1).first->second;
      const int vn = normalNumber.try_emplace(c.normal, int(normalNumber.size()) + 1).first->second;
      expected += " /" + std::to_string(vt) + "/" + std::to_string(vn);
    }
    expected += "\n";
  }
  std::string written; // the face lines without their positions
  std::istringstream in(objText);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("f ", 0) != 0)
      continue;
    std::istringstream corners(line.substr(2));
    written += "f";
    for (std::string corner; corners >> corner;)
      written += " " + corner.substr(corner.find('/'));
    written += "\n";
  }
  EXPECT_EQ(written, expected);
}

TEST_F(ObjExport, GroupsNameElementsOrCountTheUnnamed)
{
  auto triangle = [](cGlTrapCall &t) {
    t.BeginTriangles();
    Points(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    t.End();
  };
  cScriptedElement a(triangle), b(triangle), named(triangle, "chair"), c(triangle);
  const ObjFile f = Obj({&a, &b, &named, &c});
  EXPECT_EQ(f.groups, (std::vector<std::string>{"REF0", "REF1", "CHAIR", "REF2"}));
  EXPECT_EQ(f.usemtl, (std::vector<std::string>{"M0"})); // one material for all: written once
  EXPECT_EQ(f.materials, (std::vector<std::string>{"M0"}));
}

TEST_F(ObjExport, MaterialsByColourTexturesByTheirAverageAndInvisibleOnesLeftOut)
{
  TextureTableAt(901) = std::make_unique<cTextureBind>(901, "wood.jpg");
  TextureTableAt(902) = std::make_unique<cTextureBind>(902, "oak.jpg");
  FindTextureBind(901)->averageColor = 0x204080; // red 0x80, green 0x40, blue 0x20
  FindTextureBind(902)->averageColor = 0x204080;
  cColor3D red, wood, oak, glass;
  red.r = 255, red.g = 0, red.b = 0;
  wood.SetTextureId(901);
  oak.SetTextureId(902);
  glass.SetParamByte(cColor3D::kTransmit, 254); // 0.996 of the light passes
  const ObjFile f = Obj([&](cGlTrapCall &t) {
    for (const cColor3D *m : {&red, &wood, &oak, &glass, &red}) {
      t.SetMaterial(m, false);
      t.BeginTriangles();
      Points(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
      t.End();
    }
  });
  ClearTextureTable();
  EXPECT_EQ(f.materials, (std::vector<std::string>{"M0", "M1", "M2", "M3"})); // white, red, texture colour, glass
  EXPECT_EQ(f.faces.size(), 4u);
  EXPECT_EQ(f.usemtl, (std::vector<std::string>{"M1", "M2", "M1"}));
  const std::string r = mdlt::FormatFloat(128 / 255.0f), g = mdlt::FormatFloat(64 / 255.0f),
                    b = mdlt::FormatFloat(32 / 255.0f);
  EXPECT_NE(mtlText.find("newmtl M2\r\nKa " + r + " " + g + " " + b + "\r\nKd " + r + " " + g + " " + b + "\r\n"),
            std::string::npos)
      << mtlText;
}

// A material handed again in a row gives what it gave (an invisible one stays invisible); the same
// object changed in place is another material.
TEST_F(ObjExport, AMaterialHandedAgainGivesWhatItGaveAndAChangedOneIsNew)
{
  cColor3D m, glass;
  m.r = 255, m.g = 0, m.b = 0;
  glass.SetParamByte(cColor3D::kTransmit, 254);
  const ObjFile f = Obj([&](cGlTrapCall &t) {
    auto triangle = [&](const cColor3D *material) {
      t.SetMaterial(material, false);
      t.BeginTriangles();
      Points(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
      t.End();
    };
    triangle(&m);
    triangle(&m);
    m.g = 255;
    triangle(&m);
    triangle(&glass);
    triangle(&glass);
    triangle(&m);
  });
  EXPECT_EQ(f.materials, (std::vector<std::string>{"M0", "M1", "M2", "M3"})); // white, red, yellow, glass
  EXPECT_EQ(f.faces.size(), 4u);
  EXPECT_EQ(f.usemtl, (std::vector<std::string>{"M1", "M2"}));
  EXPECT_NE(mtlText.find("newmtl M2\r\nKa 1 1 0\r\n"), std::string::npos) << mtlText;

  // Each copy of a material placed at random draws a texture seed from the thread's sequence. A
  // new material draws three (the hand's copy, the table's key, the list's entry), a reused one
  // still its hand's copy, and keeping the last one for the comparison draws nothing.
  cColor3D placed;
  placed.SetTexRandomPos(true);
  int next = 0;
  Obj([&](cGlTrapCall &t) {
    mdlt::WinSrand(77);
    t.SetMaterial(&placed, false);
    t.SetMaterial(&placed, false);
    t.SetMaterial(&placed, false);
    next = mdlt::WinRand();
  });
  mdlt::cWinRandom sequence(77);
  for (int drawn = 0; drawn < 3 + 1 + 1; ++drawn)
    sequence.Next();
  EXPECT_EQ(next, sequence.Next());
}

TEST_F(ObjExport, MaterialLinesFollowTheTechnicalSwitch)
{
  auto draw = [](cGlTrapCall &t) {
    cColor3D m;
    m.r = 51, m.g = 102, m.b = 255;
    t.SetMaterial(&m, false);
  };
  ObjFile classic = Obj(draw);
  EXPECT_EQ(classic.mtlFirst["Ka"], "1 1 1"); // M0, the white preset
  EXPECT_TRUE(classic.mtlFirst.count("Kd") && classic.mtlFirst.count("Ks") && classic.mtlFirst.count("Ns") &&
              classic.mtlFirst.count("Tr"));
  EXPECT_EQ(classic.mtlFirst.count("Pb"), 0u);
  ProgramSettings().technoMask |= kTechnoObjMtlPbrt;
  ObjFile pbrt = Obj(draw);
  EXPECT_EQ(pbrt.materials.size(), 2u);
  EXPECT_EQ(pbrt.mtlFirst["Pb"], "1 1 1");
  EXPECT_TRUE(pbrt.mtlFirst.count("Ps") && pbrt.mtlFirst.count("Pr") && pbrt.mtlFirst.count("Pt") &&
              pbrt.mtlFirst.count("Pm"));
  EXPECT_EQ(pbrt.mtlFirst.count("Ka"), 0u);
}

TEST_F(ObjExport, FacesWithValuesThatAreNotFiniteAreLeftOut)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ObjFile f = Obj([&](cGlTrapCall &t) {
    t.BeginTriangles();
    Points(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    t.End();
    // A position beyond the float range (finite as a double, not as the float written).
    t.BeginQuads();
    t.Vertex3d(0, 0, 0, false);
    t.Vertex3d(1e300, 0, 0, false);
    Points(t, {{1, 1, 0}, {0, 1, 0}});
    t.End();
    t.TexCoord(std::numeric_limits<double>::infinity(), 0);
    t.BeginTriangles();
    Points(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    t.End();
    // A texture coordinate that is not a number on one corner of a face whose corners differ.
    t.BeginTriangles();
    t.TexCoord(0, 0), t.Vertex3d(0, 0, 0, false);
    t.TexCoord(1, 0), t.Vertex3d(1, 0, 0, false);
    t.TexCoord(0, std::numeric_limits<double>::quiet_NaN()), t.Vertex3d(0, 1, 0, false);
    t.End();
  });
  EXPECT_EQ(f.faces.size(), 1u);
  EXPECT_EQ(skipped, 4);
  EXPECT_EQ(objText.find("nan"), std::string::npos);
  EXPECT_EQ(objText.find("inf"), std::string::npos);
}

TEST_F(ObjExport, AFailedWriteIsReported)
{
  cFullArc obj(100), mtl(1 << 20);
  cObjOutputs outputs{&obj, &mtl};
  ASSERT_TRUE(SetDrawMode(16, 0, &outputs));
  cScriptedElement e(kPentagon);
  e.Draw(0);
  SetDrawMode(16);
  EXPECT_FALSE(ObjTrap().WriteOk());
}

// A grid of quads drawn by three elements, far more corners than the weld takes at a time: each
// grid point comes back up to four times, moved by less than the tolerance.
constexpr int kGridSide = 72;
void DrawGridPart(cGlTrapCall &t, int firstRow, int lastRow)
{
  t.BeginQuads();
  for (int j = firstRow; j < lastRow; ++j)
    for (int i = 0; i < kGridSide; ++i) {
      const float normal[3] = {0.01f * float(j), 0, 1};
      const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
      for (int c = 0; c < 4; ++c) {
        const int gi = corners[c][0], gj = corners[c][1];
        const double jitter = 0.0001 * ((gi * 7 + gj * 3 + i + c) % 5);
        t.Normal(normal);
        t.TexCoord(double(gi) / kGridSide, double(gj) / kGridSide);
        t.Vertex3d(gi * 0.5 + jitter, gj * 0.5 - jitter, jitter, false);
      }
    }
  t.End();
}

// Names the file's code page holds, or not (listed by the archive where the name was written):
// the same bytes and the same list whether the text is made in parts on threads or in place, also
// when a grid of more corners than the weld takes at a time comes first (the text is then made
// behind the weld).
TEST_F(ObjExport, NamesOutsideAsciiGiveTheSameTextAndListWithThreadsOrWithout)
{
  auto triangle = [](cGlTrapCall &t) {
    t.BeginTriangles();
    Points(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    t.End();
  };
  cScriptedElement plain(triangle, "chair"), accented(triangle, "caf\xC3\xA9"), greek(triangle, "\xCE\xA9mega");
  cScriptedElement grid([](cGlTrapCall &t) { DrawGridPart(t, 0, 20); }, "grid");
  for (bool gridFirst : {false, true}) {
    std::string text[2];
    std::vector<cVirtualArc::cLossyText> lossy[2];
    for (bool threads : {true, false}) {
      cSideWork::AllowThreads(threads);
      cMemArc objArc, mtlArc;
      cObjOutputs outputs{&objArc, &mtlArc};
      ASSERT_TRUE(SetDrawMode(16, 0, &outputs));
      if (gridFirst)
        grid.Draw(0);
      for (cScriptedElement *e : {&plain, &accented, &greek})
        e->Draw(0);
      SetDrawMode(16);
      cSideWork::AllowThreads(true);
      text[threads] = Text(objArc);
      lossy[threads] = objArc.LossyTexts();
    }
    EXPECT_TRUE(text[0] == text[1]) << "the texts differ " << gridFirst;
    ASSERT_EQ(lossy[1].size(), 1u) << text[1];
    ASSERT_EQ(lossy[0].size(), 1u);
    EXPECT_EQ(lossy[0][0].offset, lossy[1][0].offset);
    EXPECT_EQ(lossy[1][0].text, std::string("g \xCE\xA9MEGA\r\n"));
    const size_t at = lossy[1][0].offset;
    ASSERT_LT(at, text[1].size());
    EXPECT_EQ(text[1].substr(at, 9), "g ?MEGA\r\n"); // the name's own line, where the list says
    EXPECT_NE(text[1].find("g CAF\xE9\r\n"), std::string::npos) << text[1];
  }
}

// The weld runs beside the capture when a thread can be had, in place otherwise: the same files
// either way, and counts asked before the mode ends see every corner drawn. The same again with
// the positions' text written straight into the OBJ archive from its thread (cut off again when
// a count ends its welder part way).
TEST_F(ObjExport, AWeldBesideTheCaptureGivesTheFilesOfAWeldInPlace)
{
  for (bool fromAside : {false, true}) {
    SCOPED_TRACE(fromAside ? "positions straight into the archive" : "positions aside");
    cScriptedElement a([](cGlTrapCall &t) { DrawGridPart(t, 0, 20); }, "first");
    cScriptedElement b([](cGlTrapCall &t) { DrawGridPart(t, 20, 45); });
    cScriptedElement c([](cGlTrapCall &t) { DrawGridPart(t, 45, kGridSide); });
    // In place; with threads, the counts asked on the way (each ends the welder of its time); with
    // threads and no count asked, the files written while the welder still works (the text made
    // behind it from the first batch on); with threads and one count asked part way, the files
    // written while a welder started after it still works.
    enum Run { kInPlace, kAsideCounted, kAsideUncounted, kAsideCountedOnce };
    std::string obj[4], mtl[4];
    int aside[4] = {};
    for (Run run : {kInPlace, kAsideCounted, kAsideUncounted, kAsideCountedOnce}) {
      cSideWork::AllowThreads(run != kInPlace);
      cMemArc objArc, mtlArc;
      objArc.Printf("# head\r\n"); // what the file holds before the mode
      cObjOutputs outputs{&objArc, &mtlArc, fromAside};
      ASSERT_TRUE(SetDrawMode(16, 0, &outputs));
      a.Draw(0);
      b.Draw(0);
      if (run != kAsideUncounted) {
        EXPECT_EQ(ObjTrap().VertexCount(), (kGridSide + 1) * 46) << run;
      }
      c.Draw(0);
      if (run == kAsideCounted) {
        EXPECT_EQ(ObjTrap().VertexCount(), (kGridSide + 1) * (kGridSide + 1)) << run;
        EXPECT_EQ(ObjTrap().TexCoordCount(), (kGridSide + 1) * (kGridSide + 1)) << run;
        EXPECT_EQ(ObjTrap().NormalCount(), kGridSide) << run;
      }
      SetDrawMode(16);
      cSideWork::AllowThreads(true);
      EXPECT_TRUE(ObjTrap().WriteOk());
      aside[run] = ObjTrap().PartsMadeAside();
      obj[run] = Text(objArc);
      mtl[run] = Text(mtlArc);
    }
    // The threaded runs took their parts from the other threads (the same bytes would also come
    // from a run that made everything in place).
    EXPECT_EQ(aside[kInPlace], 0);
    for (Run run : {kAsideCounted, kAsideUncounted, kAsideCountedOnce})
      EXPECT_EQ(aside[run], 2) << run;
    for (Run run : {kAsideCounted, kAsideUncounted, kAsideCountedOnce}) {
      EXPECT_TRUE(obj[run] == obj[kInPlace]) << "the texts differ " << run;
      EXPECT_EQ(mtl[run], mtl[kInPlace]);
    }
    const ObjFile f = ParseObj(obj[kAsideUncounted], mtl[kAsideUncounted]);
    EXPECT_EQ(f.v.size(), size_t((kGridSide + 1) * (kGridSide + 1)));
    ASSERT_EQ(f.faces.size(), size_t(kGridSide * kGridSide));
    EXPECT_EQ(f.groups, (std::vector<std::string>{"FIRST", "REF0", "REF1"}));
    // Each quad's corners are its grid points, numbered in the order they were first met.
    std::map<std::pair<int, int>, int> number;
    size_t q = 0;
    for (int j = 0; j < kGridSide; ++j)
      for (int i = 0; i < kGridSide; ++i, ++q) {
        const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
        ASSERT_EQ(f.faces[q].size(), 4u);
        for (int c = 0; c < 4; ++c) {
          const int expected = number.try_emplace({corners[c][0], corners[c][1]}, int(number.size()) + 1).first->second;
          ASSERT_EQ(f.faces[q][c], expected) << "quad " << q << " corner " << c;
        }
      }
  }
}

// An OBJ archive that refuses writes part way through the positions: reported whether the
// positions' text went into it from its thread (and was cut off and made again in place) or was
// made aside, with threads or without.
TEST_F(ObjExport, AnArchiveFullPartWayThroughThePositionsIsReported)
{
  cScriptedElement grid([](cGlTrapCall &t) { DrawGridPart(t, 0, kGridSide); });
  for (bool threads : {true, false})
    for (bool fromAside : {false, true}) {
      cSideWork::AllowThreads(threads);
      cFullArc objArc(100000), mtlArc(1 << 20);
      cObjOutputs outputs{&objArc, &mtlArc, fromAside};
      ASSERT_TRUE(SetDrawMode(16, 0, &outputs));
      grid.Draw(0);
      SetDrawMode(16);
      cSideWork::AllowThreads(true);
      EXPECT_FALSE(ObjTrap().WriteOk()) << threads << fromAside;
      EXPECT_LE(objArc.Size(), 100000u);
    }
}

// An OBJ archive that fails the first write made on a thread other than its maker's (refused, or
// throwing as an archive must not), then takes everything.
class cSideFailingArc : public cMemArc {
public:
  explicit cSideFailingArc(bool throws) : throws(throws) {}
  bool Write(const void *bytes, uint32_t count) override
  {
    if (std::this_thread::get_id() != maker && !failed.exchange(true)) {
      if (throws)
        throw std::runtime_error("write failed");
      return false;
    }
    return cMemArc::Write(bytes, count);
  }
  const bool throws;
  const std::thread::id maker = std::this_thread::get_id();
  std::atomic<bool> failed{false};
};

// The positions' text written straight into the OBJ archive from its thread: a write refused
// there is cut off and the text made again in place (the same bytes as a run in place, reported
// whole); a write that throws ends the mode all the same (the trap lets go of the archive, no side
// thread writes into it afterwards) and the next export is whole.
TEST_F(ObjExport, AWriteFailedOnThePositionsThreadIsCutOffAndMadeAgainOrEndsTheMode)
{
  cScriptedElement grid([](cGlTrapCall &t) { DrawGridPart(t, 0, kGridSide); });
  auto exportGrid = [&](cMemArc &objArc, bool threads) {
    cSideWork::AllowThreads(threads);
    cMemArc mtlArc;
    objArc.Printf("# head\r\n");
    cObjOutputs outputs{&objArc, &mtlArc, true};
    EXPECT_TRUE(SetDrawMode(16, 0, &outputs));
    grid.Draw(0);
    SetDrawMode(16);
    cSideWork::AllowThreads(true);
    return Text(objArc);
  };
  cMemArc inPlace;
  const std::string expected = exportGrid(inPlace, false);
  ASSERT_TRUE(ObjTrap().WriteOk());

  cSideFailingArc refusing(false);
  EXPECT_TRUE(exportGrid(refusing, true) == expected) << "the texts differ";
  EXPECT_TRUE(refusing.failed.load()); // the positions' thread wrote into the archive
  EXPECT_TRUE(ObjTrap().WriteOk());
  EXPECT_EQ(ObjTrap().PartsMadeAside(), 1); // the faces; the positions made again in place

  {
    cSideFailingArc throwing(true);
    cMemArc mtlArc;
    cObjOutputs outputs{&throwing, &mtlArc, true};
    ASSERT_TRUE(SetDrawMode(16, 0, &outputs));
    grid.Draw(0);
    EXPECT_THROW(SetDrawMode(0), std::runtime_error);
    EXPECT_TRUE(throwing.failed.load());
    EXPECT_FALSE(ObjTrap().WriteOk());
    EXPECT_EQ(ObjTrap().VertexCount(), 0); // released: nothing held, no archive kept
    // The failed mode is left for the plain one: nothing points at the outputs any more.
    EXPECT_EQ(CurrentTrap, &PlainTrap());
    EXPECT_EQ(CurrentDrawMode, 0);
    EXPECT_EQ(CurrentDrawCallback, nullptr);
  }
  // The archive is gone: the mode ends and begins again without touching it.
  cMemArc next;
  EXPECT_TRUE(exportGrid(next, true) == expected) << "the texts differ";
  EXPECT_TRUE(ObjTrap().WriteOk());
}

// ---- the weld table ----------------------------------------------------------------------------

TEST(PointWeld, MatchesWithinTheToleranceOnEveryAxisInAnyOrder)
{
  std::vector<std::array<float, 3>> grid;
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j < 60; ++j)
      grid.push_back({i * 0.01f, j * 0.01f, 0.5f});
  for (bool shuffled : {false, true}) {
    std::vector<std::array<float, 3>> order = grid;
    if (shuffled)
      std::shuffle(order.begin(), order.end(), std::mt19937(7));
    cPointWeld<3> weld(0.001f);
    for (const auto &p : order)
      weld.FindOrAdd(p.data());
    ASSERT_EQ(weld.Size(), 3600);
    for (const auto &p : order) { // every near point finds its own entry, on each side of every axis
      const int32_t own = weld.FindOrAdd(p.data());
      for (int axis = 0; axis < 3; ++axis)
        for (float d : {-0.0009f, 0.0009f}) {
          std::array<float, 3> q = p;
          q[axis] += d;
          ASSERT_EQ(weld.FindOrAdd(q.data()), own);
        }
    }
    const float far[3] = {0.0f, 0.0f, 0.5f + 0.0015f};
    EXPECT_EQ(weld.FindOrAdd(far), 3600);
  }
}

// Every answer against a full search by the table's rule: an entry matches within the tolerance on
// every axis, in the point's own cell or a neighbour cell the tolerance reaches into; the own cell
// answers first, then the neighbours (first axis lowest), the newest entry first in each. Points
// lie in clusters closer than the tolerance (several entries match, in one cell or in several), on
// cell borders and on the borders of the blocks of cells the table keeps together, and far out
// where the cell numbers are clamped (many cells share the outermost one); a point asked again (its
// kept answer, or the one an entry appended since gives). In the order made and sorted (rows, as a
// grid gives them); asked one by one and in groups. Tolerances whose cell's inverse is not exact
// too: there the product by it can land a point on the wrong side of a border, which only the
// division may decide.
template <int D> void ExpectAnswersOfAFullSearch(float tolerance, bool sorted)
{
  using Point = std::array<float, D>;
  const float cellSize = 4 * tolerance;
  auto cellOf = [&](float v) { return std::clamp(std::floor(double(v) / cellSize), -1073741824.0, 1073741824.0); };
  std::mt19937 random(62 + D);
  std::uniform_real_distribution<float> step(-1.6f, 1.6f);
  // Near the origin; far enough out that a coordinate's rounding is a good part of a cell (the
  // tolerance either side of a point reaching into a neighbour cell on one side, on both, or the
  // quotient alone leaving the cell in doubt); and where the cell numbers are clamped.
  const std::pair<float, float> places[] = {{0.0f, 0.2f},   {1.0e4f, 2.0f},  {-6.0e4f, 5.0f},
                                            {1.0e5f, 5.0f}, {3.0e5f, 20.0f}, {1.0e8f, 1000.0f}};
  for (auto [origin, spread] : places) {
    std::uniform_real_distribution<float> nearby(-spread, spread);
    std::vector<Point> made;
    for (int n = 0; n < 2000; ++n) {
      Point p;
      for (float &v : p)
        v = origin + nearby(random);
      if (!made.empty() && n % 2 == 0) { // beside an earlier point, within about 1.6 tolerances
        p = made[random() % made.size()];
        for (float &v : p)
          v += step(random) * tolerance;
      }
      if (n % 5 == 0) // on a cell border, every fourth time on a block border (four cells)
        p[n % D] = float(std::round(p[n % D] / cellSize / (n % 4 == 0 ? 4 : 1)) * (n % 4 == 0 ? 4 : 1)) * cellSize;
      if (n % 7 == 1) { // one or two floats beside a cell border, or beside a border a tolerance away
        float &v = p[(n / 7) % D];
        const double reach = n % 3 == 0 ? 0.0 : n % 3 == 1 ? tolerance : -tolerance;
        v = float(std::round((v + reach) / cellSize) * cellSize - reach);
        for (int k = 0; k <= (n / 3) % 2; ++k)
          v = std::nextafter(v, n % 2 ? 1e30f : -1e30f);
      }
      if (n % 4 == 3) // a point made lately, again
        p = made[made.size() - 1 - random() % std::min<size_t>(made.size(), 40)];
      made.push_back(p);
    }
    if (sorted) // each point after its copies and its neighbours in a row
      std::stable_sort(made.begin(), made.end());
    std::vector<Point> entries;
    std::vector<int32_t> answers;
    for (const Point &p : made) {
      int32_t expected = static_cast<int32_t>(entries.size());
      int bestCombo = 1 << D;
      for (int32_t e = static_cast<int32_t>(entries.size()) - 1; e >= 0; --e) {
        int combo = 0;
        bool reached = true;
        for (int i = 0; i < D && reached; ++i) {
          const double own = cellOf(p[i]), lo = cellOf(p[i] - tolerance), hi = cellOf(p[i] + tolerance);
          const double other = lo != own ? lo : hi, at = cellOf(entries[e][i]);
          reached = std::fabs(entries[e][i] - p[i]) <= tolerance && (at == own || at == other);
          combo |= at != own ? 1 << i : 0;
        }
        if (reached && combo < bestCombo) {
          bestCombo = combo;
          expected = e;
        }
      }
      answers.push_back(expected);
      if (expected == static_cast<int32_t>(entries.size()))
        entries.push_back(p);
    }
    cPointWeld<D> weld(tolerance);
    for (size_t n = 0; n < made.size(); ++n)
      ASSERT_EQ(weld.FindOrAdd(made[n].data()), answers[n]) << "point " << n << " near " << origin;
    EXPECT_EQ(weld.Size(), static_cast<int32_t>(entries.size()));
    EXPECT_GT(entries.size(), 300u);
    cPointWeld<D> together(tolerance);
    for (size_t start = 0, group = 1; start < made.size(); start += group, group = group % 13 + 1) {
      const size_t count = std::min(group, made.size() - start);
      float points[13][D];
      int32_t got[13];
      for (size_t j = 0; j < count; ++j)
        std::copy(made[start + j].begin(), made[start + j].end(), points[j]);
      together.FindOrAddEach(points, int(count), got);
      for (size_t j = 0; j < count; ++j)
        ASSERT_EQ(got[j], answers[start + j]) << "point " << start + j << " asked in a group of " << count;
    }
    EXPECT_EQ(together.Size(), static_cast<int32_t>(entries.size()));
  }
}

TEST(PointWeld, AnswersAsAFullSearchByItsRule)
{
  for (const bool sorted : {false, true})
    for (const float tolerance : {0.01f, 1e-5f, 7.77e-5f}) {
      if (sorted && tolerance != 7.77e-5f)
        continue; // sorted, the tolerance whose cell's inverse is not exact alone
      SCOPED_TRACE(testing::Message() << "tolerance " << tolerance << (sorted ? ", sorted" : ""));
      ExpectAnswersOfAFullSearch<3>(tolerance, sorted);
      ExpectAnswersOfAFullSearch<2>(tolerance, sorted);
    }
}

// Which neighbour cells a point reaches is decided by its coordinates moved by the tolerance as
// floats, however close to a border they end: a reach ending on a border below the point does not
// cross it, and one ending on a border above does. Beside zero the float difference of an entry
// past the border rounds to the tolerance: only the cells decide whether it answers. With a
// tolerance whose cell's inverse is not exact, the product by it leaves a point on or next to a
// border in doubt: the division decides its cell. (The rows whose entry lies beyond the tolerance
// answer a new entry whichever cells are looked at: they pin the tolerance test itself.) Each case
// asked alone and with the points around it.
TEST(PointWeld, ReachesTheNeighbourCellsItsRoundedToleranceEndsIn)
{
  struct Case {
    float tolerance;    // cells four tolerances wide
    float entry, asked; // first coordinates; the others alike, half a tolerance
    int32_t answer;     // 0: the entry, 1: a new one
  } const cases[] = {
      {1, -1e-30f, 1.0f, 1},                        // reach ends on the border at 0: the cell below is not reached
      {1, -1e-30f, std::nextafter(1.0f, 0.0f), 0},  // a float nearer: reached
      {1, 1e-30f, -1.0f, 0},                        // reach ends on the border at 0 above: reached
      {1, 1e-30f, std::nextafter(-1.0f, -2.0f), 1}, // a float short of it (beyond the tolerance)
      {1, 4.0f, 3.0f, 0},                           // on the border at 4, a tolerance above
      {1, std::nextafter(4.0f, 0.0f), 5.0f, 1},     // a float below the border at 4 (beyond the tolerance)
      {1, std::nextafter(4.0f, 0.0f), std::nextafter(5.0f, 0.0f), 0},
      {1, -4.0f, -3.0f, 0},
      {1, std::nextafter(-4.0f, -8.0f), -3.0f, 1},  // beyond the tolerance
      {1e-5f, -1e-45f, 1e-5f, 1},                   // the reach ends on the border at 0, the product a hair past it
      {1e-5f, 4e-5f, std::nextafter(4e-5f, 0.0f), 0}, // on the border at one cell, and a float below it
      {1e-5f, 4e-5f, std::nextafter(4e-5f, 1.0f), 0}, // and a float above it
      {1e-5f, std::nextafter(4e-5f, 0.0f), 4e-5f, 0},
  };
  for (const Case &c : cases) {
    const float half = c.tolerance / 2;
    const float entry[3] = {c.entry, half, half}, asked[3] = {c.asked, half, half};
    cPointWeld<3> alone(c.tolerance);
    ASSERT_EQ(alone.FindOrAdd(entry), 0);
    EXPECT_EQ(alone.FindOrAdd(asked), c.answer) << c.entry << " asked " << c.asked << " tolerance " << c.tolerance;
    const float group[4][3] = {{c.entry, half, half}, {100, 100, 100}, {c.asked, half, half}, {c.asked, half, half}};
    int32_t answers[4];
    cPointWeld<3> together(c.tolerance);
    together.FindOrAddEach(group, 4, answers);
    EXPECT_EQ(answers[2], c.answer == 0 ? 0 : 2) << c.entry << " asked " << c.asked << " in a group, tolerance "
                                                 << c.tolerance;
    EXPECT_EQ(answers[3], answers[2]);
  }
}

// A point answered by another point's entry keeps that answer only until an entry is appended
// that also matches it (and that the grid finds first): asked again, it gets the new entry. The
// kept answer moves from slot to slot as further points are asked; whatever slot it is in and
// whatever the entries between, it must be dropped.
TEST(PointWeld, AKeptAnswerOfAnotherPointsEntryIsDroppedWhenANewEntryMatches)
{
  for (int i = 0; i < 200; ++i) {
    cPointWeld<3> weld(1.0f);
    const float c[3] = {0.5f, 1.2f, 0.5f}, p[3] = {0.5f, 0.5f, 0.5f}, x[3] = {0.5f, 0.0f, 0.5f};
    const float q[3] = {100.0f + 10.0f * float(i), -50.0f, 7.0f};
    ASSERT_EQ(weld.FindOrAdd(c), 0) << i;
    ASSERT_EQ(weld.FindOrAdd(p), 0) << i; // within the tolerance of c: c's entry answers
    ASSERT_EQ(weld.FindOrAdd(q), 1) << i; // far away: p's answer moves along
    ASSERT_EQ(weld.FindOrAdd(x), 2) << i; // too far from c, within the tolerance of p
    EXPECT_EQ(weld.FindOrAdd(p), 2) << i << ": the grid finds x's entry first now";
  }
}

// Points asked together answer as when asked one by one: equal points and points within the
// tolerance of an earlier one in the same group, groups longer than the table takes at once, and
// kept answers dropped within a group by a new entry.
TEST(PointWeld, PointsAskedTogetherAnswerAsOneByOne)
{
  std::mt19937 random(64);
  std::uniform_real_distribution<float> place(-3, 3), step(-1.5f, 1.5f);
  std::vector<std::array<float, 3>> points;
  for (int n = 0; n < 20000; ++n) {
    std::array<float, 3> p = {place(random), place(random), place(random)};
    if (!points.empty() && n % 3 != 0) {
      p = points[points.size() - 1 - random() % std::min<size_t>(points.size(), 12)];
      if (n % 3 == 1)
        for (float &v : p)
          v += step(random) * 0.01f;
    }
    points.push_back(p);
  }
  cPointWeld<3> single(0.01f), together(0.01f);
  std::vector<int32_t> expected, answers;
  for (const auto &p : points)
    expected.push_back(single.FindOrAdd(p.data()));
  for (size_t start = 0, group = 1; start < points.size(); start += group, group = group % 13 + 1) {
    const size_t count = std::min(group, points.size() - start);
    float asked[13][3];
    for (size_t j = 0; j < count; ++j)
      std::copy(points[start + j].begin(), points[start + j].end(), asked[j]);
    answers.resize(start + count);
    together.FindOrAddEach(asked, int(count), &answers[start]);
  }
  ASSERT_EQ(answers.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(answers[i], expected[i]) << "point " << i;
  EXPECT_EQ(together.Size(), single.Size());
  // Told of earlier points: an equal one (the nearest or a farther one), a point that only lies
  // near (a copy moved within the tolerance, answered by another point's entry) or one that is not
  // equal at all, and places beyond the group's start: the answers stay the same.
  cPointWeld<3> told(0.01f);
  std::vector<int32_t> toldAnswers(points.size());
  std::unique_ptr<float[][3]> all(new float[points.size()][3]);
  for (size_t i = 0; i < points.size(); ++i)
    std::copy(points[i].begin(), points[i].end(), all[i]);
  std::vector<uint8_t> earlier;
  for (size_t start = 0, group = 1; start < points.size(); start += group, group = group % 300 + 7) {
    const size_t count = std::min(group, points.size() - start);
    earlier.assign(count, 0);
    for (size_t j = 0; j < count; ++j) {
      const size_t kind = (start + j) % 5;
      if (kind == 4) {
        earlier[j] = uint8_t(1 + random() % 255); // anything, also beyond the start
        continue;
      }
      for (size_t back = 1; back <= std::min<size_t>(j, 255); ++back)
        if (kind == 3 ? std::fabs(points[start + j][0] - points[start + j - back][0]) < 0.02f
                      : points[start + j] == points[start + j - back]) {
          earlier[j] = uint8_t(back);
          if (kind == 0) // the nearest
            break;
        }
    }
    told.FindOrAddEach(all.get() + start, int(count), &toldAnswers[start], earlier.data());
  }
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(toldAnswers[i], expected[i]) << "point " << i << " told";
  EXPECT_EQ(told.Size(), single.Size());
  EXPECT_GT(single.Size(), 3000);
  EXPECT_LT(single.Size(), 12000);

  cPointWeld<2> flat(0.005f), flatTogether(0.005f);
  const float st[5][2] = {{0, 0}, {0.004f, 0}, {0.004f, 0.004f}, {0, 0}, {0.0091f, 0}};
  int32_t flatAnswers[5];
  flatTogether.FindOrAddEach(st, 5, flatAnswers);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(flatAnswers[i], flat.FindOrAdd(st[i])) << i;
  EXPECT_EQ(flatTogether.Size(), 2);
}

// Clear keeps a grown table's memory: a cleared table answers every point as a new one does,
// with nothing of its earlier entries, kept answers or present cells left; read through (Warm, as
// an export's welder does before its first search) after the clear and part way, it still does.
TEST(PointWeld, AClearedTableAnswersAsANewOne)
{
  std::mt19937 random(63);
  std::uniform_real_distribution<float> place(-50, 50), step(-2, 2);
  std::vector<std::array<float, 3>> before(30000), after(6000);
  for (auto &p : before)
    p = {place(random), place(random), place(random)};
  for (size_t i = 0; i < after.size(); ++i) {
    after[i] = i % 3 == 0 ? before[random() % before.size()] : std::array<float, 3>{place(random), place(random), 0};
    if (i % 4 == 1 && i > 1) { // near the point before, within a tolerance or two
      after[i] = after[i - 1];
      for (float &v : after[i])
        v += step(random) * 0.01f;
    }
  }
  for (const bool keepRoom : {true, false}) {
    cPointWeld<3> used(0.01f), fresh(0.01f);
    for (const auto &p : before)
      used.FindOrAdd(p.data());
    ASSERT_GT(used.Size(), 29000);
    used.Clear(keepRoom);
    EXPECT_EQ(used.Size(), 0);
    used.Warm();
    for (size_t i = 0; i < after.size(); ++i) {
      if (i == after.size() / 2)
        used.Warm();
      ASSERT_EQ(used.FindOrAdd(after[i].data()), fresh.FindOrAdd(after[i].data())) << "point " << i << " " << keepRoom;
    }
    EXPECT_EQ(used.Size(), fresh.Size());
    EXPECT_LT(fresh.Size(), int32_t(after.size()));

    // A point kept as an answer before the clear is no answer after it.
    cPointWeld<3> weld(0.01f);
    const float a[3] = {1, 2, 3}, b[3] = {1, 0, 0};
    EXPECT_EQ(weld.FindOrAdd(a), 0);
    weld.Clear(keepRoom);
    EXPECT_EQ(weld.FindOrAdd(b), 0);
    EXPECT_EQ(weld.FindOrAdd(a), 1) << keepRoom;
    EXPECT_EQ(weld.Size(), 2);
  }
}

// A point asked again gets the grid's answer of that moment: an entry appended since, which the
// point matches and the grid finds first (the newest entry of the point's own cell), answers it.
TEST(PointWeld, APointAskedAgainGetsTheGridsAnswerAfterAnAppend)
{
  cPointWeld<3> weld(1.0f);
  const float c[3] = {1.2f, 0.5f, 0.5f}, p[3] = {0.5f, 0.5f, 0.5f}, x[3] = {0.0f, 0.5f, 0.5f};
  EXPECT_EQ(weld.FindOrAdd(c), 0);
  EXPECT_EQ(weld.FindOrAdd(p), 0) << "within the tolerance of the first entry";
  EXPECT_EQ(weld.FindOrAdd(x), 1) << "farther than the tolerance from the first entry";
  EXPECT_EQ(weld.FindOrAdd(p), 1) << "the newest entry of its cell matches it too";
  EXPECT_EQ(weld.FindOrAdd(c), 0);
}

} // namespace
