// The symbol cut: faces captured in a frame become 2D polygons with their hidden parts cut away.
#include "DrawModes.h"
#include "Page3DDemoScene.h"
#include "PlanarCut2D.h"
#include "PythonOracle.h"
#include "SceneTestSupport.h"
#include "SymbolCut.h"
#include "cAtomList.h"
#include "cAtomPolyg2D.h"
#include "cIteratorListAux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Walks the direct children of one list.
class ListWalk : public cAtomIterator {
public:
  explicit ListWalk(cAtomList &list) : list(list) {}
  cAtom *First() override { return at = list.First(); }
  cAtom *Next() override { return at = at ? at->next : nullptr; }

private:
  cAtomList &list;
  cAtom *at = nullptr;
};

// The area of flagged contours (islands add, holes run the other way round and subtract).
double Area(const std::vector<cVertex2D> &v)
{
  double total = 0, sum = 0;
  size_t start = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const bool last = i + 1 == v.size() || (v[i + 1].flags & 0x4000);
    const cVertex2D &p = v[i], &q = last ? v[start] : v[i + 1];
    sum += double(p.x) * q.y - double(q.x) * p.y;
    if (last) {
      total += sum / 2;
      sum = 0;
      start = i + 1;
    }
  }
  return std::fabs(total);
}

void Polygons(cAtom *e, std::vector<cAtomPolyg2D *> &out)
{
  if (auto *p = dynamic_cast<cAtomPolyg2D *>(e))
    out.push_back(p);
  else if (auto *g = dynamic_cast<cAtomList *>(e))
    for (cAtom *c = g->First(); c; c = c->next)
      Polygons(c, out);
}

class SymbolCutTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    scenetest::RegisterKinds();
    RegisterOglDrawModes();
  }
  cAtomBox *AddBox(double sx, double sy, double sz, double tx, double ty, double tz, const char *name = nullptr)
  {
    auto *box = new cAtomBox;
    box->m_matrix = scenetest::Placement(sx, sy, sz, tx, ty, tz);
    if (name)
      box->SetName(name, false);
    scene.Append(box);
    return box;
  }
  bool Cut(cAtomList &out, const SymbolClipBox *clip = nullptr, bool selectedOnly = false, bool colours = false)
  {
    ListWalk walk(scene);
    const cMatrix3D top = SymbolTopViewMatrix();
    return BuildSymbol2DFromList(nullptr, &top, walk, out, clip, selectedOnly, 0, colours, false);
  }
  cAtomList scene;
};

TEST_F(SymbolCutTest, ABoxFromAboveIsItsTopFaceNamedAfterTheBox)
{
  AddBox(100, 50, 40, 10, 0, 20, "caisson");
  cAtomList out;
  ASSERT_TRUE(Cut(out));
  ASSERT_EQ(out.Count(), 1);
  auto *polygon = dynamic_cast<cAtomPolyg2D *>(out.First());
  ASSERT_NE(polygon, nullptr) << "one face left: the polygon itself, not a group holding it";
  EXPECT_STREQ(polygon->Name(), "CAISSON");
  EXPECT_NEAR(Area(polygon->vertices), 100.0 * 40, 1e-2);
  for (const cVertex2D &v : polygon->vertices) {
    EXPECT_GE(v.x, 10 - 1e-3);
    EXPECT_LE(v.x, 110 + 1e-3);
    EXPECT_GE(v.y, -60 - 1e-3); // y is -z
    EXPECT_LE(v.y, -20 + 1e-3);
  }
  EXPECT_EQ(polygon->selectionNumber, 0) << "depth keys are reset";
  EXPECT_EQ(polygon->GetFillColor()->r, 255) << "without colours the faces are white";
}

// A box under a mirroring placement (its faces drawn with clockwise front faces) gives the symbol
// of the box it mirrors: one face of the hand area within the mirrored footprint.
TEST_F(SymbolCutTest, AMirroredBoxFromAboveIsTheTopFaceOfTheBoxItMirrors)
{
  for (const bool mirrored : {false, true}) {
    scene.DeleteAll();
    AddBox(mirrored ? -100 : 100, 50, 40, mirrored ? 110 : 10, 0, 20);
    cAtomList out;
    ASSERT_TRUE(Cut(out));
    std::vector<cAtomPolyg2D *> polygons;
    for (cAtom *e = out.First(); e; e = e->next)
      Polygons(e, polygons);
    ASSERT_EQ(polygons.size(), 1u) << mirrored;
    EXPECT_NEAR(Area(polygons[0]->vertices), 100.0 * 40, 1e-2) << mirrored;
    for (const cVertex2D &v : polygons[0]->vertices) {
      EXPECT_NEAR(std::clamp(double(v.x), 10.0, 110.0), v.x, 1e-3) << mirrored;
      EXPECT_NEAR(std::clamp(double(v.y), -60.0, -20.0), v.y, 1e-3) << mirrored;
    }
  }
}

// Boxes at distinct heights whose footprints overlap, in one group (faces are cut against the
// faces of their own element): the visible parts tile the union of the footprints (shapely's area)
// without overlapping one another.
TEST_F(SymbolCutTest, StackedBoxesTileTheUnionOfTheirFootprints)
{
  struct Foot {
    double x, z, w, d, h;
  };
  const Foot feet[] = {{0, 0, 100, 80, 30}, {50, 40, 90, 70, 60}, {-30, 60, 60, 60, 90}, {20, -40, 40, 150, 10}};
  std::ostringstream text;
  auto *group = new cAtomList;
  scene.Append(group);
  for (const Foot &f : feet) {
    auto *box = new cAtomBox;
    box->m_matrix = scenetest::Placement(f.w, f.h, f.d, f.x, 0, f.z);
    group->Append(box);
    text << "4 " << f.x << ' ' << -f.z << ' ' << f.x + f.w << ' ' << -f.z << ' ' << f.x + f.w << ' ' << -(f.z + f.d)
         << ' ' << f.x << ' ' << -(f.z + f.d) << '\n';
  }
  cAtomList out;
  ASSERT_TRUE(Cut(out));
  std::vector<cAtomPolyg2D *> polygons;
  for (cAtom *e = out.First(); e; e = e->next)
    Polygons(e, polygons);
  ASSERT_GE(polygons.size(), 4u);
  std::string why;
  const auto union_ = mdlt::testing::RunPythonOracle(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "shapely_union.py", text.str(), why);
  ASSERT_TRUE(union_) << why;
  double sum = 0;
  for (cAtomPolyg2D *p : polygons) {
    sum += Area(p->vertices);
  }
  EXPECT_NEAR(sum, std::stod(*union_), 0.5);
  for (size_t i = 0; i < polygons.size(); ++i)
    for (size_t j = i + 1; j < polygons.size(); ++j) {
      std::vector<cVertex2D> overlap;
      const int n = CutPolygons2D(polygons[i]->vertices.data(), int(polygons[i]->vertices.size()),
                                  polygons[j]->vertices.data(), int(polygons[j]->vertices.size()), overlap, 1);
      EXPECT_LT(n > 2 ? Area(overlap) : 0.0, 0.5) << i << " and " << j;
    }
}

TEST_F(SymbolCutTest, TheClipBoxKeepsFacesByTheirCentroid)
{
  AddBox(10, 10, 10, 0, 0, 0);
  AddBox(10, 10, 10, 100, 0, 0, "outside");
  cAtomList out;
  SymbolClipBox clip;
  clip.absent = false;
  // Reaches into the second box's top face (x 100..110) but not to its centroid (x 105).
  const float min[3] = {-5, -20, -5}, max[3] = {102, 5, 20};
  std::copy(min, min + 3, clip.min);
  std::copy(max, max + 3, clip.max);
  ASSERT_TRUE(Cut(out, &clip));
  ASSERT_EQ(out.Count(), 1);
  EXPECT_EQ(out.First()->Name(), nullptr);
}

// Faces are cut against the faces of their own element: each pair of boxes is one group.
TEST_F(SymbolCutTest, ARemainderSmallForTheElementsSizeIsEliminated)
{
  auto pair = [&](const char *name, double lowWidth, double lowDepth, double x) {
    auto *group = new cAtomList;
    group->SetName(name, false);
    auto *high = new cAtomBox;
    high->m_matrix = scenetest::Placement(10, 20, 10, x, 0, 0);
    auto *low = new cAtomBox;
    low->m_matrix = scenetest::Placement(lowWidth, 5, lowDepth, x, 0, 0);
    group->Append(high);
    group->Append(low);
    scene.Append(group);
  };
  // The faces span some 14 units: what is left below 0.47e-6 x 14^2 (about 1e-4) is a sliver.
  pair("sliver", 10.000004, 10, 0); // 0.000004 x 10 of the low top left visible: eliminated
  pair("strip", 10, 10.1, 50);  // 10 x 0.1 = 1.0 left: kept
  cAtomList out;
  ASSERT_TRUE(Cut(out));
  for (cAtom *e = out.First(); e; e = e->next) {
    std::vector<cAtomPolyg2D *> polygons;
    Polygons(e, polygons);
    if (std::string(e->Name()) == "SLIVER") {
      EXPECT_EQ(polygons.size(), 1u);
    } else {
      ASSERT_EQ(polygons.size(), 2u);
      EXPECT_NEAR(Area(polygons[0]->vertices) + Area(polygons[1]->vertices), 100 + 1.0, 1e-3);
    }
  }
  EXPECT_EQ(out.Count(), 2);
}

TEST_F(SymbolCutTest, SelectedOnlyAndSymbolPartsMakeTheirOwnOutputs)
{
  auto *group = new cAtomList;
  group->SetName("meuble", false);
  auto *body = new cAtomBox;
  body->m_matrix = scenetest::Placement(10, 10, 10, 0, 0, 0);
  group->Append(body);
  auto *inner = new cAtomList;
  auto *symbol = new cAtomBox;
  symbol->m_matrix = scenetest::Placement(4, 4, 4, 50, 0, 0);
  symbol->SetName("S_PLAN", false);
  inner->Append(symbol);
  group->Append(inner);
  scene.Append(group);
  cAtomBox *other = AddBox(10, 10, 10, 200, 0, 0, "ignored");
  group->selectionNumber = 1;
  other->selectionNumber = 0;
  EXPECT_EQ(FindSymbolElement(group), symbol);
  EXPECT_EQ(FindSymbolElement(body), nullptr) << "not a group";
  cAtomList out;
  ASSERT_TRUE(Cut(out, nullptr, true));
  std::vector<std::string> names;
  for (cAtom *e = out.First(); e; e = e->next)
    names.push_back(e->Name() ? e->Name() : "");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"MEUBLE", "S_PLAN"}));
}

TEST(SymbolCutFind, DepthFirstChildBeforeItsSubtreeAndNamesLongerThanOne)
{
  cAtomList root;
  auto *a = new cAtomList;
  auto *deep = new cAtomBox;
  deep->SetName("S_DEEP", false);
  a->Append(deep);
  auto *shortName = new cAtomBox;
  shortName->SetName("S", false);
  root.Append(shortName);
  root.Append(a);
  auto *later = new cAtomBox;
  later->SetName("S_LATER", false);
  root.Append(later);
  EXPECT_EQ(FindSymbolElement(&root), deep);
}

// Walls drawn with the walls colour keep every face uncut, the first one in the hatch.
TEST(SymbolCutWalls, WallsKeepTheirFacesAndTheFirstTakesTheHatch)
{
  auto square = [](float x, float y, float z, float s) {
    SymbolPrimitive p;
    p.vertices = {{x, y, z, 0, 0}, {x + s, y, z, 0, 0}, {x + s, y + s, z, 0, 0}, {x, y + s, z, 0, 0}};
    return p;
  };
  std::vector<SymbolPrimitive> faces = {square(0, 0, 10, 10), square(0, 0, 5, 10)};
  std::unique_ptr<cAtom> walls(CutPrimitivesToGroup2D(nullptr, faces, 1, false, true, true));
  auto *group = dynamic_cast<cAtomList *>(walls.get());
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->Count(), 2) << "walls are never cut";
  auto *first = dynamic_cast<cAtomPolyg2D *>(group->First());
  EXPECT_EQ(first->GetLineWidth(), 2);
  auto *second = dynamic_cast<cAtomPolyg2D *>(first->next);
  EXPECT_EQ(second->GetFillColor()->r, 255);
  faces = {square(0, 0, 10, 10), square(0, 0, 5, 10)};
  std::unique_ptr<cAtom> plain(CutPrimitivesToGroup2D(nullptr, faces, 1, false, false, false));
  EXPECT_NE(dynamic_cast<cAtomPolyg2D *>(plain.get()), nullptr) << "the lower square is hidden by the upper";
}

// What the cut keeps does not depend on the model's unit: a face half hidden stays, in a drawing
// in metres as in one in millimetres.
TEST(SymbolCutScale, TheSmallestFaceKeptFollowsTheModelsSize)
{
  for (float unit : {1000.0f, 1.0f}) {
    SCOPED_TRACE(unit);
    auto square = [unit](float x, float y, float z, float w, float h) {
      SymbolPrimitive p;
      p.vertices = {{x * unit, y * unit, z, 0, 0},
                    {(x + w) * unit, y * unit, z, 0, 0},
                    {(x + w) * unit, (y + h) * unit, z, 0, 0},
                    {x * unit, (y + h) * unit, z, 0, 0}};
      return p;
    };
    // The lower face 0.6 x 0.6 units with its upper half hidden, beside a face 2 x 2 units.
    std::vector<SymbolPrimitive> faces = {square(0, 0, 5, 0.6f, 0.6f), square(0, 0.3f, 10, 0.6f, 0.3f),
                                          square(1, 0, 5, 2, 2)};
    std::unique_ptr<cAtom> cut(CutPrimitivesToGroup2D(nullptr, faces, 1, false, false, false));
    std::vector<cAtomPolyg2D *> polygons;
    Polygons(cut.get(), polygons);
    std::vector<double> areas;
    for (cAtomPolyg2D *p : polygons)
      areas.push_back(Area(p->vertices) / (double(unit) * unit));
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_NEAR(areas[0], 0.18, 0.001); // the half-hidden face and the face hiding it
    EXPECT_NEAR(areas[1], 0.18, 0.001);
    EXPECT_NEAR(areas[2], 4, 0.001);
  }
}

} // namespace

// ---- walls by their type and the "walls_hash" setting; Esc -------------------------------------

#include "QtTestFixture.h"
#include "cAtomWalls3D.h"
#include "cGlTrapCall.h"
#include "cRegistry.h"

#include "WinQt.h"
#include "WinWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Walls seen from above with the walls colour: none of their faces is cut, and the first takes the
// hatch of "walls_hash" (colour and stipple) with a line width of 2.
TEST_F(SymbolCutTest, WallsFromAboveTakeTheHatchOfTheSetting)
{
  const uint32_t hatch = 10u | (20u << 8) | (30u << 16) | (5u << 24);
  ASSERT_TRUE(RegWriteBinary("walls_hash", &hatch, 4));
  const cVertex3D points[3] = {{0, 0, 0}, {300, 0, 0}, {300, 0, -200}};
  cAtomWalls3D *walls = cAtomWalls3D::CreateFromPoints(3, points);
  ASSERT_NE(walls, nullptr);
  scene.Append(walls);
  cAtomList out;
  ListWalk walk(scene);
  const cMatrix3D top = SymbolTopViewMatrix();
  ASSERT_TRUE(BuildSymbol2DFromList(nullptr, &top, walk, out, nullptr, false, 0, false, true));
  std::vector<cAtomPolyg2D *> polygons;
  Polygons(out.First(), polygons);
  ASSERT_FALSE(polygons.empty());
  const cColorMaterial &fill = *polygons[0]->GetFillColor();
  EXPECT_EQ(fill.r, 10);
  EXPECT_EQ(fill.g, 20);
  EXPECT_EQ(fill.b, 30);
  EXPECT_EQ(polygons[0]->GetFillStyle(), 5);
  EXPECT_EQ(polygons[0]->GetLineWidth(), 2);
  for (size_t i = 1; i < polygons.size(); ++i)
    EXPECT_EQ(polygons[i]->GetFillColor()->r, 255) << i;

  // Without the walls colour they are cut like any element: no face keeps the hatch.
  cAtomList plain;
  ListWalk again(scene);
  ASSERT_TRUE(BuildSymbol2DFromList(nullptr, &top, again, plain, nullptr, false, 0, false, false));
  std::vector<cAtomPolyg2D *> cut;
  Polygons(plain.First(), cut);
  for (cAtomPolyg2D *p : cut)
    EXPECT_NE(p->GetLineWidth(), 2);
}

LRESULT QuietProc(HWND h, UINT m, WPARAM w, LPARAM l) { return mdlt::win::DefWindowProc(h, m, w, l); }

class SymbolCutEscape : public mdlt::testing::QtTestFixture {};

// An Escape typed before the cut stops it at the first element; the drawing mode is the caller's
// again.
TEST_F(SymbolCutEscape, EscapeStopsTheCutAndGivesTheDrawingStateBack)
{
  using namespace mdlt::win;
  scenetest::RegisterKinds();
  RegisterOglDrawModes();
  RegisterWindowClass("SymbolCutHost", &QuietProc);
  HWND host = CreateWindowEx(0, "SymbolCutHost", "h", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, 0, nullptr);
  ShowWindow(host, SW_SHOW);
  QCoreApplication::processEvents();
  cAtomList scene;
  for (int k = 0; k < 3; ++k) {
    auto *box = new cAtomBox;
    box->m_matrix = scenetest::Placement(10, 10, 10, 20 * k, 0, 0);
    scene.Append(box);
  }
  ASSERT_TRUE(SetDrawMode(4));
  QCoreApplication::postEvent(WidgetOfWindow(host), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  cAtomList out;
  ListWalk walk(scene);
  const cMatrix3D top = SymbolTopViewMatrix();
  EXPECT_FALSE(BuildSymbol2DFromList(nullptr, &top, walk, out, nullptr, false, 0, false, false));
  EXPECT_TRUE(SymbolCutStop);
  EXPECT_EQ(out.Count(), 0);
  EXPECT_EQ(CurrentDrawMode, 4);
  // Without an Escape the same cut goes through.
  ListWalk again(scene);
  EXPECT_TRUE(BuildSymbol2DFromList(nullptr, &top, again, out, nullptr, false, 0, false, false));
  EXPECT_EQ(out.Count(), 3);
  DestroyWindow(host);
}

} // namespace
