// The 2D view in a window with its own OpenGL context, under a zoomed and panned view and with an
// injected clock: right clicks snap construction points to element points, transforms change the
// selection by the matrices of their forms and undo gives the elements and then the points back,
// page requests, deletion, reordering, the zoom history and the commands of absent parts.
#include "View2DFixture.h"
#include "View2DServices.h"
#include "PageLibraryWindows.h"
#include "PageRequests.h"
#include "TrackedMenuItems.h"
#include "cJPEG.h"
#include "cAtomBmp2D.h"
#include "ProgramFolder.h"
#include "TestEnvironment.h"
#include "cAtomLine2D.h"
#include "Element2DServices.h"
#include "cRegistry.h"
#include "SettingsStore.h"
#include "cView2D.h"

#include "DrawModes.h"
#include "Elements2D.h"
#include "GlProjection.h"
#include "MessageBoxes.h"
#include "QtTestFixture.h"
#include "TraceCapture.h"
#include "cAtomList.h"
#include "DialogDriver.h"
#include "MessageBox.h"
#include "ParallelCircuit.h"
#include "PageMainWindowDouble.h"
#include "PdfExport.h"
#include "WinMenu.h"
#include "cAtomPolyg2D.h"
#include "cAtomText2D.h"
#include "cAtom2D.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>

namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

using view2d_testing::Square;
using view2d_testing::View2D;

// ---- input ---------------------------------------------------------------------------------------

TEST_F(View2D, RightClickSnapsToTheNearestElementPointUnderAZoomedPannedView)
{
  Add(Square(30, -20, 8));
  const POINT near = Pixel(38.4, -11.7); // beside the corner (38, -12)
  RightClick(near.x, near.y);
  ASSERT_EQ(view.points.count, 1);
  EXPECT_FLOAT_EQ(view.points.points[0].x, 38);
  EXPECT_FLOAT_EQ(view.points.points[0].y, -12);
  EXPECT_EQ(view.points.points[0].flags, 0);
  EXPECT_FLOAT_EQ(view.cursor[0], 38);
  EXPECT_FLOAT_EQ(view.cursor[1], -12);

  // A second release within 50 ms of the accepted one is a bounce: no point.
  now += 30;
  RightClick(near.x, near.y);
  EXPECT_EQ(view.points.count, 1);
  // Later, with Shift: a point with the pen-up flag, at the nearest point whatever its distance.
  now += 60;
  const POINT far = Pixel(31, -19);
  RightClick(far.x, far.y, MK_SHIFT);
  ASSERT_EQ(view.points.count, 2);
  EXPECT_FLOAT_EQ(view.points.points[1].x, 30);
  EXPECT_FLOAT_EQ(view.points.points[1].y, -20);
  EXPECT_EQ(view.points.points[1].flags, kVertexPenUp);
}

TEST_F(View2D, RightClickWithoutElementPointsPlacesThePointAtTheOrigin)
{
  RightClick(120, 40);
  ASSERT_EQ(view.points.count, 1);
  EXPECT_EQ(view.points.points[0].x, 0);
  EXPECT_EQ(view.points.points[0].y, 0);
}

TEST_F(View2D, AltSnapsOnlyToSelectedElementsAndConstrainedAttractionToExtentCorners)
{
  Add(Square(30, -20, 8));
  Add({{36, -14, 0, 0}, {37, -14, 0, 0}, {37, -10, 0, 0}}, true); // a selected triangle, farther away
  const POINT near = Pixel(38, -11); // nearer to the square's corner (38, -12) than to any other
  SetKeyDown(VK_MENU, true);
  RightClick(near.x, near.y);
  SetKeyDown(VK_MENU, false);
  ASSERT_EQ(view.points.count, 1);
  EXPECT_FLOAT_EQ(view.points.points[0].x, 37);
  EXPECT_FLOAT_EQ(view.points.points[0].y, -10);

  // With constrained attraction a right click snaps to the corners of extents: the triangle's
  // box has the corner (36, -10) that none of its vertices has.
  view.MainList().First()->next->Select(false);
  view.constrainedAttraction = true;
  now += 100;
  const POINT corner = Pixel(35.8, -9.8);
  RightClick(corner.x, corner.y);
  ASSERT_EQ(view.points.count, 2);
  EXPECT_FLOAT_EQ(view.points.points[1].x, 36);
  EXPECT_FLOAT_EQ(view.points.points[1].y, -10);
}

TEST_F(View2D, ZoomHistoryThroughViewKeysAndAltKeypadZero)
{
  const float centre = view.view.centre[0], zoom = view.view.viewHeight;
  view.cursor[0] = 50;
  view.cursor[1] = 0;
  EXPECT_TRUE(view.OnViewKey(VK_NUMPAD0 + 5)); // centre on the cursor, remembering the view
  EXPECT_EQ(view.view.centre[0], 50.0f);
  EXPECT_TRUE(view.OnViewKey(VK_MULTIPLY));
  EXPECT_LT(view.view.viewHeight, zoom);
  EXPECT_EQ(view.zoomHistory.Size(), 2u);
  EXPECT_TRUE(view.OnViewAltKey(VK_NUMPAD0));
  EXPECT_EQ(view.view.viewHeight, zoom);
  EXPECT_TRUE(view.OnViewAltKey(VK_NUMPAD0));
  EXPECT_EQ(view.view.centre[0], centre);
  EXPECT_TRUE(view.zoomHistory.Empty());
}

// ---- transforms and undo -------------------------------------------------------------------------

struct TransformCase {
  const char *what;
  std::vector<cVertex2D> points;         // construction points before the command
  std::vector<std::vector<double>> dialog; // the dialog's answers
  std::function<void(cView2D &)> run;
  std::function<std::optional<cViewTransform2D>(cView2D &)> expected; // the form's matrix, taken before
  bool framed = false;
};

cView2DPoint P(const cVertex2D &v) { return {v.x, v.y}; }

TEST_F(View2D, TransformFormsApplyTheirMatricesAndUndoGivesElementsThenPoints)
{
  const auto command = [](int id) { return [id](cView2D &v) { v.OnCommand(id, 0, nullptr); }; };
  const auto key = [](bool (cView2D::*op)(int), int k) { return [op, k](cView2D &v) { (v.*op)(k); }; };
  const std::vector<TransformCase> cases = {
      {"translation by one point", {{50, 5, 0, 0}}, {}, command(40053),
       [](cView2D &v) { return TranslationByPoints(std::vector<cVertex2D>(v.points.points, v.points.points + 1), v.selectionBox, true, v.MainList().SelectedAt(0)->roty); }},
      {"translation by two points", {{1, 1, 0, 0}, {4, -2, 0, 0}}, {}, command(40053),
       [](cView2D &v) { return TranslationByPoints({v.points.points, v.points.points + 2}, v.selectionBox, true, v.MainList().SelectedAt(0)->roty); }},
      {"translation by three points turns the element", {{30, -20, 0, 0}, {40, -20, 0, 0}, {40, -10, 0, 0}}, {}, command(40053),
       [](cView2D &v) { return TranslationByPoints({v.points.points, v.points.points + 3}, v.selectionBox, true, v.MainList().SelectedAt(0)->roty); }},
      {"translation by four points", {{30, -20, 0, 0}, {38, -20, 0, 0}, {50, 0, 0, 0}, {50, 8, 0, 0}}, {}, command(40053),
       [](cView2D &v) { return TranslationByPoints({v.points.points, v.points.points + 4}, v.selectionBox, true, v.MainList().SelectedAt(0)->roty); }},
      {"translation by the dialog", {}, {{3, -2}}, command(40053),
       [](cView2D &) { return TranslationByOffset(3, -2, {}); }},
      {"translation by the dialog in a frame", {}, {{3, -2}}, command(40053),
       [](cView2D &v) { return TranslationByOffset(3, -2, {true, v.points.axes, v.points.placement}); }, true},
      {"rotation by three points", {{30, -20, 0, 0}, {40, -20, 0, 0}, {30, -10, 0, 0}}, {}, command(40055),
       [](cView2D &v) { return RotationByPoints({v.points.points, v.points.points + 3}); }},
      {"rotation by the dialog about the box centre", {}, {{30, 1, 0}}, command(40055),
       [](cView2D &v) { return RotationAbout(v.selectionBox.Centre(), 30 * kPi / 180); }},
      {"scale stretch by two points", {{30, -20, 0, 0}, {38, -12, 0, 0}}, {{2}}, command(40054),
       [](cView2D &v) { return ScaleStretch(P(v.points.points[0]), P(v.points.points[1]), 2); }},
      {"scale by three points", {{30, -20, 0, 0}, {38, -12, 0, 0}, {40, -16, 0, 0}}, {}, command(40054),
       [](cView2D &v) { return ScaleByThreePoints(P(v.points.points[0]), P(v.points.points[1]), P(v.points.points[2]), {}); }},
      {"scale about a point by the dialog", {{30, -20, 0, 0}}, {{2, 0.5}}, command(40054),
       [](cView2D &v) { return ScaleAbout(P(v.points.points[0]), 2, 0.5, {}); }},
      {"scale about the centre in a frame", {}, {{2, 0.5}}, command(40054),
       [](cView2D &v) { return ScaleAbout(v.selectionBox.Centre(), 2, 0.5, {true, v.points.axes, v.points.placement}); }, true},
      {"resize by two points", {{30, -20, 0, 0}, {38, -20, 0, 0}}, {{12, 0}}, command(40057),
       [](cView2D &v) { return ResizeByTwoPoints(P(v.points.points[0]), P(v.points.points[1]), 12, false); }},
      {"resize by three points", {{30, -20, 0, 0}, {38, -20, 0, 0}, {42, -15, 0, 0}}, {}, command(40057),
       [](cView2D &v) { return ResizeByThreePoints(P(v.points.points[0]), P(v.points.points[1]), P(v.points.points[2])); }},
      {"resize the extent", {}, {{16, 4}}, command(40057),
       [](cView2D &v) { return ResizeExtent(v.selectionBox.Centre(), 8, 8, 16, 4, {}); }},
      {"mirror by two points", {{30, -20, 0, 0}, {36, -14, 0, 0}}, {}, command(40056),
       [](cView2D &v) { return MirrorByTwoPoints(P(v.points.points[0]), P(v.points.points[1])); }},
      {"mirror about the centre on both axes", {}, {{1, 1}}, command(40056),
       [](cView2D &v) { return MirrorAxes(v.selectionBox.Centre(), true, true, {}); }},
      {"left-right mirror", {}, {}, command(32791),
       [](cView2D &v) {
         const double r = v.MainList().First()->roty;
         const cView2DPoint c = Apply2D(Rotation2D(-r), {34, -16}); // the centre in the element's frame
         return std::optional(MirrorLeftRight(r, c.x, c.y));
       }},
      {"nudge with Shift+Right", {}, {}, key(&cView2D::NudgeSelection, VK_RIGHT),
       [](cView2D &) { return TranslationByOffset(10, 0, {}); }},
      {"turn with Alt+Shift+Up", {}, {}, key(&cView2D::RotateSelectionKey, VK_UP),
       [](cView2D &v) { return RotationKey(VK_UP, 1, {v.cursor[0], v.cursor[1]}); }},
      {"scale with Shift+keypad /", {}, {}, key(&cView2D::ScaleSelectionKey, VK_DIVIDE),
       [](cView2D &v) { return std::optional(ScaleKey(VK_DIVIDE, 1, {v.cursor[0], v.cursor[1]})); }},
  };
  for (const TransformCase &c : cases) {
    SCOPED_TRACE(c.what);
    view.MainList().DeleteAll();
    while (view.undo.Count() > 0)
      view.Undo();
    view.points.count = 0;
    view.points.frameSet = c.framed;
    view.points.axes = Rotation2D(0.5);
    view.points.placement = Rotation2D(-0.5);
    view.cursor[0] = 33;
    view.cursor[1] = -17;
    cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
    element->roty = 0.25;
    cAtomPolyg2D *other = Add(Square(0, 0, 2)); // not selected: never moves
    for (const cVertex2D &p : c.points)
      view.points.AddVertex(p);
    answers.assign(c.dialog.begin(), c.dialog.end());
    const std::vector<cVertex2D> before = element->vertices, otherBefore = other->vertices;
    const std::vector<cVertex2D> pointsBefore(view.points.points, view.points.points + view.points.count);
    const std::optional<cViewTransform2D> expected = c.expected(view);
    ASSERT_TRUE(expected.has_value());
    const int records = view.undo.Count();

    c.run(view);

    EXPECT_TRUE(RotateWithTransform) << "the rotate flag comes back";
    ASSERT_EQ(element->vertices.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
      const cView2DPoint want = Apply2D(expected->matrix, P(before[i]));
      EXPECT_NEAR(element->vertices[i].x, want.x, 1e-3) << "vertex " << i;
      EXPECT_NEAR(element->vertices[i].y, want.y, 1e-3) << "vertex " << i;
    }
    const double turned = expected->rotateWith ? Matrix2DAngle(expected->matrix) : 0.0;
    if (std::string(c.what) != "left-right mirror") {
      EXPECT_NEAR(std::remainder(element->roty - 0.25 - turned, 2 * kPi), 0, 1e-5) << "roty";
    }
    EXPECT_EQ(other->vertices[0].x, otherBefore[0].x);
    EXPECT_EQ(view.points.count, 0) << "a transform consumes its points";
    EXPECT_EQ(view.undo.Count(), records + (pointsBefore.empty() ? 1 : 2));

    view.Undo();
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_NEAR(element->vertices[i].x, before[i].x, 1e-3) << "undone vertex " << i;
      EXPECT_NEAR(element->vertices[i].y, before[i].y, 1e-3) << "undone vertex " << i;
    }
    EXPECT_NEAR(element->roty, 0.25, 1e-5) << "undo turns roty back";
    EXPECT_EQ(element->selectionNumber != 0, true);
    if (!pointsBefore.empty()) {
      EXPECT_EQ(view.points.count, 0);
      view.Undo();
      ASSERT_EQ(view.points.count, int(pointsBefore.size()));
      for (size_t i = 0; i < pointsBefore.size(); ++i) {
        EXPECT_EQ(view.points.points[i].x, pointsBefore[i].x);
        EXPECT_EQ(view.points.points[i].flags, pointsBefore[i].flags);
      }
    }
    EXPECT_TRUE(answers.empty()) << "every dialog answer was asked for";
  }
}

TEST_F(View2D, GripDragScalesTheSelectionAboutTheOppositeCorner)
{
  cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
  // Drag the right edge of the box (grip 2) by 40 pixels.
  const POINT right = Pixel(38, -16);
  view.gripCode = 2;
  view.dragRect = RECT{right.x, right.y, right.x, right.y};
  view.BeginGripDrag();
  view.dragRect.right = right.x + 40;
  view.dragRect.bottom = right.y + 25; // the vertical move is ignored: only x is dragged
  view.GripDragMove();
  view.EndGripDrag();
  double mx = 0, my = 0;
  ASSERT_TRUE(view.MakeCurrent());
  view.ApplyView();
  ASSERT_TRUE(view.WindowToModel(right.x + 40, right.y, mx, my));
  EXPECT_NEAR(element->vertices[0].x, 30, 1e-3);
  EXPECT_NEAR(element->vertices[1].x, mx, 1e-3);
  EXPECT_NEAR(element->vertices[2].y, -12, 1e-3);
  view.Undo();
  EXPECT_NEAR(element->vertices[1].x, 38, 1e-3);
}

TEST_F(View2D, SelectionDragMovesTheSelectionWithUndo)
{
  cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
  element->roty = 0.3;
  // Beyond the system's drag distance from the press, both where the drag starts and where it ends.
  const POINT from = Pixel(34, -16);
  const POINT start{from.x + 30, from.y}, to{from.x + 50, from.y - 25};
  SendMessage(view.hWnd, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(from.x, from.y));
  now += 300; // past the drag time
  SetKeyDown(VK_SHIFT, true);
  SendMessage(view.hWnd, WM_MOUSEMOVE, MK_RBUTTON | MK_SHIFT, MAKELPARAM(start.x, start.y)); // the drag starts
  SendMessage(view.hWnd, WM_MOUSEMOVE, MK_RBUTTON | MK_SHIFT, MAKELPARAM(to.x, to.y));
  SetKeyDown(VK_SHIFT, false);
  ASSERT_TRUE(view.selectionDrag);
  SendMessage(view.hWnd, WM_RBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  EXPECT_FALSE(view.selectionDrag);
  EXPECT_EQ(view.points.count, 0) << "a drag places no point";
  double fx, fy, tx, ty;
  ASSERT_TRUE(view.MakeCurrent());
  view.ApplyView();
  ASSERT_TRUE(view.WindowToModel(start.x, start.y, fx, fy));
  ASSERT_TRUE(view.WindowToModel(to.x, to.y, tx, ty));
  EXPECT_NEAR(element->vertices[0].x, 30 + (tx - fx), 1e-3);
  EXPECT_NEAR(element->vertices[0].y, -20 + (ty - fy), 1e-3);
  EXPECT_NEAR(element->roty, 0.3, 1e-6);
  EXPECT_TRUE(RotateWithTransform);
  view.Undo();
  EXPECT_NEAR(element->vertices[0].x, 30, 1e-3);
}

// A left click picks on a page that holds a text beside the clicked polygon: the text's glyphs are
// drawn in the picking pass too, and the click selects the polygon only.
TEST_F(View2D, LeftClickPicksAPolygonOnAPageHoldingAText)
{
  cAtomPolyg2D *polygon = Add(Square(30, -20, 8));
  cAtomText2D *text = ScriptNewText2D("Modelith", 10);
  text->Transform2D(Translation2D(-300, 300)); // well away from the polygon
  view.MainList().Append(text);
  view.Redraw(); // the glyphs are made by the first drawing
  const POINT at = Pixel(34, -16);
  SendMessage(view.hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  now += 10;
  SendMessage(view.hWnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  EXPECT_NE(polygon->selectionNumber, 0);
  EXPECT_EQ(text->selectionNumber, 0);
}

// A matrix too close to singular to invert: the undo puts back the copies taken before it, and
// "&Inverser" of it beeps and changes nothing.
TEST_F(View2D, NearlySingularScaleIsUndoneFromCopiesAndCannotBeInverted)
{
  cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
  answers.push_back({1e-6, 1e-6});
  view.OnCommand(40054, 0, nullptr);
  EXPECT_LT(element->vertices[1].x - element->vertices[0].x, 1e-4) << "squashed";
  const std::vector<cVertex2D> squashed = element->vertices;
  view.OnCommand(40051, 0, nullptr);
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(element->vertices[1].x, squashed[1].x) << "inverse refused";
  view.OnCommand(40006, 0, nullptr);
  cAtomPolyg2D *back = static_cast<cAtomPolyg2D *>(view.MainList().First());
  ASSERT_EQ(view.MainList().Count(), 1);
  const std::vector<cVertex2D> square = Square(30, -20, 8);
  for (size_t i = 0; i < square.size(); ++i) {
    EXPECT_EQ(back->vertices[i].x, square[i].x);
    EXPECT_EQ(back->vertices[i].y, square[i].y);
  }
}

TEST_F(View2D, InverseAndRepeatOfARotation)
{
  cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
  answers.push_back({30, 1, 0});
  view.OnCommand(40055, 0, nullptr);
  view.OnCommand(40051, 0, nullptr); // back
  EXPECT_NEAR(element->vertices[0].x, 30, 1e-3);
  EXPECT_NEAR(element->vertices[0].y, -20, 1e-3);
  view.OnCommand(40052, 0, nullptr); // a further 30 degrees back
  const cView2DPoint want = Apply2D(RotationAbout({34, -16}, -30 * kPi / 180)->matrix, {30, -20});
  EXPECT_NEAR(element->vertices[0].x, want.x, 1e-3);
  EXPECT_NEAR(element->vertices[0].y, want.y, 1e-3);
}

// The transform forms' titles and fields as the user sees them (degree sign, accelerators, the
// greyed separator of the rotation's unit choice); each is cancelled.
TEST_F(View2D, TransformFormsShowTheirTitlesAndFields)
{
  Add(Square(30, -20, 8), true);
  std::vector<std::pair<std::string, std::string>> shown;
  view.ask = [&](HWND, const char *title, const char *format, const std::vector<DialogTarget> &) {
    shown.emplace_back(title, format);
    return false;
  };
  for (int id : {40053, 40055, 40054})
    view.OnCommand(id, 0, nullptr);
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                       {"Translation", "&X %20f; &Y %20f;"},
                       {"Rotation", "&Rotation \xC2\xB0 %20f; -%0e; &Degr\xC3\xA9s %1B; R&adians %1B;"},
                       {"Echelle", "Facteur &X %20f; Facteur &Y %20f;"}}));
}

// A polygon cut is undone by putting the polygon back as it was in its place, not by adding a copy.
class CutServices : public cView2DServices {
public:
  cAtom *CreateAtom2DFromPoints(cConstruct2D &, HWND, int32_t, int32_t, const cView2DCreationInput &) override
  {
    return nullptr;
  }
  bool ChooseUserColor(HWND, uint32_t &) override { return false; }
  int RunCutDialog(HWND) override { return op; }
  bool OrientAxes(cConstruct2D &, HWND) override { return false; }
  int op = 1;
};

int ClipOnly(const cVertex2D *, int, const cVertex2D *clip, int clipCount, std::vector<cVertex2D> &out, int)
{
  out.assign(clip, clip + clipCount);
  return clipCount;
}

// The cut's dialog double and the clip-only cutter, installed for the scope's life.
struct cCutScope {
  CutServices services;
  cView2DServices *previous = SetView2DServices(&services);
  PolygonCutter2D previousCutter = SetPolygonCutter2D(ClipOnly);
  ~cCutScope()
  {
    SetPolygonCutter2D(previousCutter);
    SetView2DServices(previous);
  }
};

TEST_F(View2D, PolygonCutUndoPutsThePolygonBackInItsPlace)
{
  cCutScope cut;
  Add(Square(0, 0, 2));
  cAtomPolyg2D *polygon = Add(Square(30, -20, 8), true);
  Add(Square(5, 5, 2));
  AddPoints({{31, -19, 0, 0}, {36, -19, 0, 0}, {33, -14, 0, 0}});
  view.OnCommand(40122, 0, nullptr);
  ASSERT_EQ(polygon->vertices.size(), 3u);
  EXPECT_EQ(view.points.count, 0);
  view.Undo(); // one undo: the polygon and the points
  EXPECT_EQ(view.points.count, 3);
  ASSERT_EQ(view.MainList().Count(), 3);
  auto *second = static_cast<cAtomPolyg2D *>(view.MainList().First()->next);
  EXPECT_EQ(second->vertices.size(), 4u) << "the former shape, in the second place";
  EXPECT_EQ(second->vertices[2].x, 38);
  EXPECT_NE(second->selectionNumber, 0);
  EXPECT_EQ(view.undo.Count(), 0) << "the cut left one record";
}

// A cut by a polyline (kept, or emptied of everything) goes back in one undo, with no construction
// points: the polyline's vertices were never the user's.
TEST_F(View2D, PolygonAndLineCutUndoesInOneStepWithoutPoints)
{
  cCutScope cut;
  struct Case {
    const char *what;
    std::vector<cVertex2D> line;
    size_t countAfterCut;
  } cases[] = {
      {"the outline kept", {{1, 1, 0, 0}, {6, 1, 0, 0}, {3, 6, 0, 0}}, 3},
      {"nothing left", {{1, 1, 0, 0}, {6, 1, 0, 0}, {6, 1, 0, 0}, {1, 1, 0, 0}}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    view.MainList().DeleteAll();
    while (view.undo.Count() > 0)
      view.undo.Pop().Release();
    view.points.count = 0;
    Add(Square(20, 20, 2));
    cAtomPolyg2D *polygon = Add(Square(0, 0, 8), true);
    const int serial = polygon->serialNumber;
    auto *line = new cAtomLine2D;
    line->vertices = c.line;
    view.MainList().Append(line);
    line->Select(true);
    Add(Square(40, 40, 2));
    view.ComputeSelectionBox();
    cut.services.op = 1;
    PolygonCutter2D cutter = c.countAfterCut == 1
                                 ? PolygonCutter2D([](const cVertex2D *, int, const cVertex2D *, int,
                                                      std::vector<cVertex2D> &out, int) {
                                     out.clear();
                                     return 0;
                                   })
                                 : PolygonCutter2D(ClipOnly);
    SetPolygonCutter2D(cutter);
    view.OnCommand(40122, 0, nullptr);
    EXPECT_EQ(view.points.count, 0);
    ASSERT_EQ(size_t(view.MainList().Count()), c.countAfterCut == 1 ? 2u : 4u);
    view.Undo();
    EXPECT_EQ(view.points.count, 0) << "no construction points left behind";
    EXPECT_EQ(view.undo.Count(), 0) << "one undo took the cut back";
    ASSERT_EQ(view.MainList().Count(), 4);
    auto *back = static_cast<cAtomPolyg2D *>(view.MainList().First()->next);
    EXPECT_EQ(back->serialNumber, serial);
    EXPECT_EQ(back->vertices.size(), 4u) << "the square again, in its place";
    EXPECT_EQ(back->next->TypeId(), ATOM_LINE2D);
    EXPECT_NE(back->selectionNumber, 0);
  }
}

TEST_F(View2D, PolygonAndLineCutRefusesTooFewVerticesAndKeepsNoPoints)
{
  cCutScope cut;
  struct Case {
    const char *what;
    std::vector<cVertex2D> polygon, line;
  } cases[] = {
      {"a polygon of two vertices", {{0, 0, 0, 0}, {8, 0, 0, 0}}, {{1, -1, 0, 0}, {4, 3, 0, 0}, {7, -1, 0, 0}}},
      {"a line of two vertices", Square(0, 0, 8), {{1, -1, 0, 0}, {7, 3, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    view.MainList().DeleteAll();
    view.points.count = 0;
    const int records = view.undo.Count();
    cAtomPolyg2D *polygon = Add(c.polygon, true);
    auto *line = new cAtomLine2D;
    line->vertices = c.line;
    view.MainList().Append(line);
    line->Select(true);
    view.ComputeSelectionBox();
    view.OnCommand(40122, 0, nullptr);
    EXPECT_EQ(polygon->vertices.size(), c.polygon.size());
    EXPECT_EQ(view.MainList().Count(), 2);
    EXPECT_EQ(view.points.count, 0) << "the line's vertices are not left as construction points";
    EXPECT_EQ(view.undo.Count(), records);
  }
}

// The deleted elements come back at the end, every one of them selected (only the second was).
TEST_F(View2D, DeleteThenUndoAppendsTheElementsSelected)
{
  cAtomPolyg2D *a = Add(Square(0, 0, 1), true);
  Add(Square(2, 0, 1));
  cAtomPolyg2D *c = Add(Square(4, 0, 1), true);
  view.OnCommand(40044, 0, nullptr);
  EXPECT_EQ(view.MainList().Count(), 1);
  EXPECT_TRUE(view.selectionBox.Empty());
  view.OnCommand(40006, 0, nullptr);
  ASSERT_EQ(view.MainList().Count(), 3);
  EXPECT_EQ(view.MainList().First()->next, a);
  EXPECT_EQ(a->next, c);
  EXPECT_NE(a->selectionNumber, 0);
  EXPECT_NE(c->selectionNumber, 0);
  EXPECT_EQ(view.MainList().First()->selectionNumber, 0) << "what stayed is deselected";
}

TEST_F(View2D, PageUpAndDownReorderTheSelectionKeepingItsOrder)
{
  cAtomPolyg2D *a = Add(Square(0, 0, 1));
  cAtomPolyg2D *b = Add(Square(2, 0, 1), true);
  cAtomPolyg2D *c = Add(Square(4, 0, 1));
  cAtomPolyg2D *d = Add(Square(6, 0, 1), true);
  EXPECT_TRUE(view.NudgeSelection(VK_PRIOR));
  std::vector<cAtom *> order;
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    order.push_back(e);
  EXPECT_EQ(order, (std::vector<cAtom *>{b, d, a, c}));
  EXPECT_TRUE(view.NudgeSelection(VK_NEXT));
  order.clear();
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    order.push_back(e);
  EXPECT_EQ(order, (std::vector<cAtom *>{a, c, b, d}));
}

TEST_F(View2D, DuplicateNeedsTwoPointsAndCopiesPerPoint)
{
  Add(Square(0, 0, 1), true);
  AddPoints({{0, 0, 0, 0}});
  view.OnCommand(40075, 0, nullptr);
  EXPECT_EQ(view.MainList().Count(), 1);
  AddPoints({{10, 0, 0, 0}, {0, 10, 0, 0}});
  view.OnCommand(40075, 0, nullptr);
  ASSERT_EQ(view.MainList().Count(), 3);
  auto *copy = static_cast<cAtomPolyg2D *>(view.MainList().First()->next->next);
  EXPECT_EQ(copy->vertices[0].y, 10);
  EXPECT_EQ(view.MainList().SelectedCount(), 2);
  EXPECT_EQ(view.points.count, 0);
}

// ---- page requests -------------------------------------------------------------------------------

TEST_F(View2D, PageRequestsOnPointsAndFrame)
{
  AddPoints({{1, 1, 0, 1}, {2, 2, 0, 2}, {3, 3, 0, 3}});
  struct IndexCase {
    int32_t index;
    float x; // 0: refused
  } indices[] = {{0, 1}, {2, 3}, {-1, 3}, {-3, 1}, {3, 0}, {-4, 0}};
  for (const IndexCase &c : indices) {
    cPageRequest request;
    request.argument = c.index;
    const LRESULT answer = view.OnPageRequest(PageRequest::kPointAt, &request);
    if (c.x == 0) {
      EXPECT_EQ(answer, 0) << c.index;
      continue;
    }
    ASSERT_EQ(answer, kPageRequestDone) << c.index;
    EXPECT_EQ(std::get<const cVertex2D *>(request.answer)->x, c.x) << c.index;
  }
  // A wrong argument form is refused.
  cPageRequest wrong;
  wrong.argument = std::string("x");
  EXPECT_EQ(view.OnPageRequest(PageRequest::kPointAt, &wrong), 0);

  // A singular frame answers 0 and keeps the frame.
  const cMatrix2D good = Rotation2D(0.7), singular{1, 2, 2, 4, 0, 0};
  cPageRequest set;
  set.argument = &good;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kSetFrame, &set), kPageRequestDone);
  set.argument = &singular;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kSetFrame, &set), 0);
  EXPECT_EQ(view.points.axes, good);
  EXPECT_NEAR(view.points.placement.m01, std::sin(-0.7), 1e-12);

  // Removing the last point records the points; on an empty buffer nothing is recorded.
  EXPECT_EQ(view.OnPageRequest(PageRequest::kRemoveLastPoint, nullptr), kPageRequestDone);
  EXPECT_EQ(view.points.count, 2);
  EXPECT_EQ(view.undo.Count(), 1);
  view.points.count = 0;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kRemoveLastPoint, nullptr), kPageRequestDone);
  EXPECT_EQ(view.undo.Count(), 1);
}

// ---- commands --------------------------------------------------------------------------------

TEST_F(View2D, CommandsOfAbsentPartsAreHandledAndTraced)
{
  mdlt::testing::cTraceCapture trace;
  cView2DServices *previous = SetView2DServices(nullptr);
  for (int id : {40060, 40036, 40164, 40026, 40149}) {
    AddPoints({{1, 1, 0, 0}, {2, 2, 0, 0}});
    EXPECT_TRUE(view.OnCommand(id, 0, nullptr)) << id;
  }
  const std::string text = trace.Text();
  EXPECT_NE(text.find("2D text dialog"), std::string::npos) << text;
  EXPECT_NE(text.find("print dialog"), std::string::npos) << text;
  EXPECT_NE(text.find("polar move"), std::string::npos) << text;
  EXPECT_NE(text.find("2D colour dialog"), std::string::npos) << text;
  EXPECT_NE(text.find("2D element factory"), std::string::npos) << text;
  EXPECT_EQ(view.MainList().Count(), 0);
  SetView2DServices(previous);
}

TEST_F(View2D, TextSizeSetsTheSelectedTextsOrSaysThereAreNone)
{
  Add(Square(0, 0, 1), true);
  mdlt::ClearMessageBoxLog();
  double offered = -1;
  view.askNumber = [&](HWND, const std::string &, double &value) {
    offered = value;
    value = 24;
    return true;
  };
  view.OnCommand(40168, 0, nullptr);
  const auto boxes = mdlt::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].request.text.find("pas de texte"), std::string::npos) << boxes[0].request.text;
  EXPECT_EQ(offered, -1) << "no size asked";

  auto *a = new cAtomText2D, *b = new cAtomText2D;
  a->SetFontSize(10);
  b->SetFontSize(20);
  for (cAtom *t : {static_cast<cAtom *>(a), static_cast<cAtom *>(b)}) {
    view.MainList().Append(t);
    t->Select(true);
  }
  view.OnCommand(40168, 0, nullptr);
  EXPECT_NEAR(offered, 15, 1e-4) << "the average size is offered";
  EXPECT_NEAR(a->GetFontSize(), 24, 1e-4);
  EXPECT_NEAR(b->GetFontSize(), 24, 1e-4);
}

TEST_F(View2D, ColourRequestsReadTheFirstSelectedAndStyleTheSelection)
{
  cAtomPolyg2D *first = Add(Square(0, 0, 1), true);
  cAtomPolyg2D *second = Add(Square(2, 0, 1), true);
  Add(Square(4, 0, 1)); // not selected: keeps its style
  // Through the window message, as the colour dialog sends it: the answer is SendMessage's result.
  auto request = [this](int code, void *value) {
    return SendMessage(view.hWnd, WM_USER + 102, WPARAM(code), reinterpret_cast<LPARAM>(value));
  };
  // Styles and the width travel as values.
  auto apply = [this](int code, uint8_t value) { return SendMessage(view.hWnd, WM_USER + 102, WPARAM(code), value); };
  EXPECT_EQ(apply(6, 3), 1);
  EXPECT_EQ(first->GetLineStyle(), 3);
  EXPECT_EQ(second->GetLineStyle(), 3);
  EXPECT_EQ(static_cast<cAtomPolyg2D *>(second->next)->GetLineStyle(), 0);
  uint8_t read = 0;
  EXPECT_EQ(request(5, &read), 1);
  EXPECT_EQ(read, 3);
  int32_t modified = -1;
  EXPECT_EQ(request(11, &modified), 1);
  EXPECT_EQ(modified, 1);
  first->Select(false);
  second->Select(false);
  EXPECT_EQ(request(11, &modified), 0);
  EXPECT_EQ(modified, 0);
  EXPECT_EQ(request(5, &read), 0) << "none selected";
  EXPECT_EQ(apply(6, 2), 0) << "none selected";
  EXPECT_EQ(request(2, nullptr), 0) << "no colour";
  // Style 0 is a value like any other.
  first->Select(true);
  EXPECT_EQ(apply(6, 0), 1);
  EXPECT_EQ(first->GetLineStyle(), 0);
}

TEST_F(View2D, ActivationPutsTheViewsPopupsIntoTheMainMenuAndTheRulesGreyThem)
{
  cPageMainWindowDouble main;
  HMENU bar = CreateMenu();
  for (const char *title : {"&Fichier", "&Edition", "&Objet", "&Position", "&Transformation", "&Graphique",
                            "&Vision", "Fe&n\xC3\xAAtre", "&Aide"})
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(CreatePopupMenu()), title);
  SetMenu(main.MainWindow(), bar);
  view.OnActivatePage();
  EXPECT_EQ(main.viewControls, 2) << "the tab bar shows the 2D view's controls";
  HMENU graph = GetSubMenu(bar, 5), vision = GetSubMenu(bar, 6);
  ASSERT_NE(graph, nullptr);
  ASSERT_NE(vision, nullptr);
  char title[64] = {0};
  GetMenuString(bar, 5, title, sizeof title, MF_BYPOSITION);
  EXPECT_STREQ(title, "&Graphique") << "the bar keeps its title";
  EXPECT_NE(GetMenuState(graph, 40149, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_NE(GetMenuState(vision, 40112, MF_BYCOMMAND), 0xFFFFFFFFu);
  // A line needs two points; the zoom back needs a history.
  AddPoints({{1, 1, 0, 0}});
  view.UpdateMenuState(graph, 5);
  // The graphic palette's table holds this update's enablings in menu order: 40026 enabled first,
  // then 40149 greyed (no enabled bit).
  ASSERT_GT(TrackedEnableTable().Count(), 1u);
  EXPECT_EQ(TrackedEnableTable().Values()[0], 40026u | 0x10000u);
  EXPECT_EQ(TrackedEnableTable().Values()[1], 40149u);
  view.UpdateMenuState(vision, 6);
  // Each update starts it afresh: now only the view menu's items.
  ASSERT_GT(TrackedEnableTable().Count(), 0u);
  EXPECT_LE(TrackedEnableTable().Count(), size_t(GetMenuItemCount(vision)));
  for (size_t i = 0; i < TrackedEnableTable().Count(); ++i)
    EXPECT_NE(GetMenuState(vision, TrackedEnableTable().Values()[i] & 0xFFFFu, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_TRUE(GetMenuState(graph, 40149, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(graph, 40140, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(vision, 40076, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(vision, 40251, MF_BYCOMMAND) & MF_CHECKED) << "technical mode is on";
  AddPoints({{2, 2, 0, 0}});
  view.PushZoomHistory2D();
  view.UpdateMenuState(graph, 5);
  view.UpdateMenuState(vision, 6);
  EXPECT_FALSE(GetMenuState(graph, 40149, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(vision, 40076, MF_BYCOMMAND) & MF_GRAYED);
  // Activating again replaces the popups instead of adding more.
  view.OnActivatePage();
  EXPECT_EQ(GetMenuItemCount(bar), 9);
  SetMenu(main.MainWindow(), nullptr);
  DestroyMenu(bar);
}

// The circuit command through the real "Pointer" dialog: with two points the closed choice is
// disabled but kept; "add" appends the parallel points.
TEST_F(View2D, CircuitCommandThroughThePointerDialog)
{
  InstallParallelCircuitDialog();
  ParallelCircuitChoices = 1; // closed, remembered from an earlier run
  AddPoints({{0, 0, 0, 0}, {10, 0, 0, 0}});
  view.cursor[0] = 4;
  view.cursor[1] = 3;
  bool closedEnabled = true;
  mdlt::testing::WhenDialogShows([&](HWND dialog) {
    closedEnabled = IsWindowEnabled(GetDlgItem(dialog, 1115));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1115), BST_CHECKED);
    CheckDlgButton(dialog, 1313, BST_CHECKED);
    mdlt::testing::Press(dialog, IDOK);
  });
  view.OnCommand(40189, 0, nullptr);
  EXPECT_FALSE(closedEnabled);
  EXPECT_EQ(ParallelCircuitChoices, 3) << "the closed choice stays stored";
  ASSERT_EQ(view.points.count, 4);
  // Appended backwards: the points and their parallel make one outline.
  EXPECT_FLOAT_EQ(view.points.points[2].x, 10);
  EXPECT_FLOAT_EQ(view.points.points[2].y, 3);
  EXPECT_FLOAT_EQ(view.points.points[3].x, 0);
  EXPECT_FLOAT_EQ(view.points.points[3].y, 3);

  // Cancel leaves the points alone.
  mdlt::testing::WhenDialogShows([](HWND dialog) { mdlt::testing::Press(dialog, IDCANCEL); });
  view.OnCommand(40189, 0, nullptr);
  EXPECT_EQ(view.points.count, 4);
  ParallelCircuitChoices = 0;
  SetParallelCircuitDialog(nullptr);
}

TEST_F(View2D, ExportCommandEditsThePdfChoicesAndKeepsThemOnlyOnOk)
{
  cPdfExportChoices before;
  before.grid = true;
  before.author = "Ann";
  WritePdfExportChoices(before);
  std::string title, author;
  bool gridShown = false;
  mdlt::testing::WhenDialogShows([&](HWND dialog) {
    title = GetWindowTextString(dialog);
    author = GetWindowTextString(GetDlgItem(dialog, 103));
    gridShown = IsDlgButtonChecked(dialog, 102) == BST_CHECKED;
    CheckDlgButton(dialog, 100, BST_CHECKED); // all pages
    SetWindowText(GetDlgItem(dialog, 104), "Plan");
    mdlt::testing::Press(dialog, IDCANCEL);
  });
  view.OnCommand(kCmdExportPdf, 0, nullptr);
  EXPECT_EQ(title, "Export PDF");
  EXPECT_EQ(author, "Ann") << "the dialog opens on the stored choices";
  EXPECT_TRUE(gridShown);
  cPdfExportChoices kept = ReadPdfExportChoices();
  EXPECT_FALSE(kept.allPages) << "Cancel keeps the stored choices";
  EXPECT_EQ(kept.title, "");

  mdlt::testing::WhenDialogShows([](HWND dialog) {
    CheckDlgButton(dialog, 100, BST_CHECKED);
    SetWindowText(GetDlgItem(dialog, 104), "Plan");
    mdlt::testing::Press(dialog, IDOK);
  });
  view.OnCommand(kCmdExportPdf, 0, nullptr); // no plug-in beside the tests: ends quietly after storing
  kept = ReadPdfExportChoices();
  EXPECT_TRUE(kept.allPages);
  EXPECT_TRUE(kept.grid);
  EXPECT_EQ(kept.author, "Ann");
  EXPECT_EQ(kept.title, "Plan");
  WritePdfExportChoices(cPdfExportChoices{});
}

TEST_F(View2D, PlacedLibraryElementIsRescaledToThePageAndMovedToTheLastPoint)
{
  const std::vector<cVertex2D> square = Square(0, 0, 10);
  cAtomPolyg2D *element = NewPolyg2D(4, square.data());
  element->SetText("[INFO]\r\nScaled=0.25\r\n");
  element->roty = 1;
  AddPoints({{3, 3, 0, 0}, {50, 20, 0, 0}});
  view.PlaceAtom(element, 1); // the page scale is 0.5: half size
  ASSERT_EQ(view.MainList().Last(), element);
  EXPECT_EQ(element->roty, 0);
  EXPECT_NEAR(element->vertices[0].x, 50, 1e-4);
  EXPECT_NEAR(element->vertices[2].x, 55, 1e-4);
  EXPECT_NEAR(element->vertices[2].y, 25, 1e-4);
  ASSERT_NE(element->Text(), nullptr);
  EXPECT_NE(std::string(element->Text()).find("Scaled=0.5"), std::string::npos) << element->Text();
  EXPECT_EQ(view.points.count, 0);
  EXPECT_EQ(element->selectionNumber != 0, true);
}

// The picture: a grey desk, the white sheet, a filled polygon drawn over it.
TEST_F(View2D, RenderShowsTheSheetAndTheElements)
{
  view.view.centre[0] = 148;
  view.view.centre[1] = 105;
  view.view.scale = 1;
  view.view.viewHeight = 400;
  Current2DStyle.fillColor.r = 200;
  Current2DStyle.fillColor.g = 20;
  Current2DStyle.fillColor.b = 20;
  Add(Square(100, 80, 40));
  ASSERT_TRUE(view.MakeCurrent());
  view.Redraw();
  const auto desk = PixelColour(-150, 105), sheet = PixelColour(20, 20), polygon = PixelColour(120, 100);
  EXPECT_NEAR(desk[0], 168, 3) << "grey desk";
  EXPECT_GT(sheet[0], 240) << "white sheet";
  EXPECT_GT(sheet[1], 240);
  EXPECT_LT(polygon[1], 120) << "the polygon's fill: " << polygon[0] << "," << polygon[1] << "," << polygon[2];
}

// The overlay draws the selection box with filled grips just outside its four corners (in the
// highlight colour) and one on its centre (blue), each 1.5 drag sizes and 2 pixels wide; a grip
// drag adds its rubber rectangle, which a second drawing takes away again.
TEST_F(View2D, TheSelectionBoxShowsItsGripsAndAGripDragItsRubberRectangle)
{
  // The square (60 units in a window 100 units high) in the left part of the window, where the
  // window's surface (made at the page's first size) has pixels.
  view.view.centre[0] = 185;
  view.view.centre[1] = 110;
  view.view.scale = 1;
  view.view.viewHeight = 100;
  Add(Square(100, 80, 60), true);
  const POINT low = Pixel(100, 80), high = Pixel(160, 140), centre = Pixel(130, 110);
  ASSERT_TRUE(view.MakeCurrent());
  view.Redraw();
  view.ApplyView();
  view.DrawOverlay();
  RECT client;
  GetClientRect(view.hWnd, &client);
  const auto pixel = [&](int x, int y) {
    uint8_t rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, client.bottom - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
  };
  const auto near = [](std::array<int, 3> c, int r, int g, int b) {
    return std::abs(c[0] - r) <= 24 && std::abs(c[1] - g) <= 24 && std::abs(c[2] - b) <= 24;
  };
  const int half = int(1.5 * GetSystemMetrics(SM_CXDRAG) + 2) / 2;
  EXPECT_TRUE(near(pixel(centre.x, centre.y), 51, 77, 204)) << "the centre grip";
  // Outside each corner, diagonally away from the box (window y grows downwards).
  EXPECT_TRUE(near(pixel(low.x - half, low.y + half), 204, 77, 51)) << "lower left";
  EXPECT_TRUE(near(pixel(high.x + half, low.y + half), 204, 77, 51)) << "lower right";
  EXPECT_TRUE(near(pixel(high.x + half, high.y - half), 204, 77, 51)) << "upper right";
  EXPECT_TRUE(near(pixel(low.x - half, high.y - half), 204, 77, 51)) << "upper left";
  // Inside the box by the same distance: no grip.
  EXPECT_FALSE(near(pixel(low.x + half + 2, low.y - half - 2), 204, 77, 51));
  // A grip drag's rubber rectangle inverts its outline.
  const auto before = pixel(40, 60);
  view.gripDragging = true;
  view.gripRect = cGripRect{40, 60, 90, 100};
  view.DrawOverlay();
  EXPECT_NE(pixel(40, 60), before) << "the rectangle's corner is inverted";
  view.gripDragging = false;
}

// New 2D lines start with the marker flags the line dialog chose last: the first 2D view of a run
// reads them from "STATUS_LINE_2D" and a view going away writes them back.
TEST_F(View2D, LinesStartWithTheStoredMarkerFlagsWhichAClosingViewWritesBack)
{
  auto store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("view2d-settings") / "settings.reg");
  Registry.UseStore(store.get());
  const int32_t stored = cAtomLine2D::kArrowAtEnd | cAtomLine2D::kRoundEnds;
  RegWriteBinary("STATUS_LINE_2D", &stored, 4);
  const int32_t saved = DefaultLineMarkerFlags;
  cView2D::settingsRead = false;
  {
    cView2D second;
    ASSERT_TRUE(second.CreatePageWindow(desk));
    EXPECT_EQ(DefaultLineMarkerFlags, stored);
    EXPECT_EQ(cAtomLine2D().markerFlags, stored) << "a new line takes them";
    DefaultLineMarkerFlags = cAtomLine2D::kArrowAtStart; // as the line dialog leaves them
    DestroyWindow(second.hWnd);
  }
  int32_t written = 0;
  EXPECT_TRUE(RegReadBinary("STATUS_LINE_2D", &written, 4));
  EXPECT_EQ(written, cAtomLine2D::kArrowAtStart);
  DefaultLineMarkerFlags = saved;
  Registry.UseStore(nullptr);
}

// Request 31 stores the current 2D library; request 32 opens or closes the page's library browser
// and answers 0 when it is already so.
TEST_F(View2D, LibraryRequestsStoreTheLibraryAndToggleTheBrowser)
{
  auto store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("view2d-library") / "settings.reg");
  Registry.UseStore(store.get());
  cPageRequest library;
  library.argument = std::string("CUISINES");
  EXPECT_EQ(view.OnPageRequest(PageRequest::kCurrentLibrary, &library), kPageRequestDone);
  std::string stored;
  ASSERT_TRUE(RegReadString("CURRENT_LIBRARY_2D", stored, 64));
  EXPECT_EQ(stored, "CUISINES");
  cPageRequest number;
  number.argument = int32_t(3);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kCurrentLibrary, &number), 0) << "a library is named by text";
  Registry.UseStore(nullptr);

  struct cWindowsDouble : cPageLibraryWindows {
    void ToggleLibraryPanel(cGraphPage &) override {}
    void ToggleLibraryBrowser(cGraphPage &) override { open = !open, ++toggles; }
    bool PanelOpen(cGraphPage &) override { return false; }
    bool BrowserOpen(cGraphPage &) override { return open; }
    bool open = false;
    int toggles = 0;
  } windows;
  cPageLibraryWindows *previous = SetPageLibraryWindows(&windows);
  cPageRequest on, off;
  on.argument = int32_t(1);
  off.argument = int32_t(0);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kLibraryBrowser, &on), kPageRequestDone);
  EXPECT_TRUE(windows.open);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kLibraryBrowser, &on), 0) << "already open";
  EXPECT_EQ(view.OnPageRequest(PageRequest::kLibraryBrowser, nullptr), kPageRequestDone) << "no argument closes";
  EXPECT_FALSE(windows.open);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kLibraryBrowser, &off), 0) << "already closed";
  EXPECT_EQ(windows.toggles, 2);
  SetPageLibraryWindows(previous);
}

// A 3D-frame element waiting for the outside renderer's picture: every sixth blink tick the view
// asks whether the renderer still runs; once it has ended, the picture is read from "rndr.jpg" in
// the user's data folder (or the file the wait names) into the element, if the element is still
// in the page and the picture is ready; one that is not ready leaves the element's own.
TEST_F(View2D, AFrameWaitingForTheRendererTakesItsPictureWhenTheRendererHasEnded)
{
  const std::string savedFolder = ProgramFolder();
  const char *savedData = std::getenv("XDG_DATA_HOME");
  const std::string keptData = savedData ? savedData : "";
  const fs::path folder = mdlt::testing::MakeTempDir("view2d-renderer");
  fs::create_directories(folder / "program");
  fs::create_directories(folder / "data" / "modelith");
  SetProgramFolder((folder / "program").string());
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  const auto jpeg = [](uint8_t grey) {
    cJPEG picture;
    const std::vector<uint8_t> pixels(8 * 8 * 3, grey);
    EXPECT_TRUE(picture.EncodeRGB(8, 8, pixels.data(), false));
    return picture;
  };
  const cJPEG picture = jpeg(200), stale = jpeg(40), other = jpeg(120);
  ASSERT_TRUE(picture.SaveFile((folder / "data" / "modelith" / "rndr.jpg").string()));
  ASSERT_TRUE(stale.SaveFile((folder / "program" / "rndr.jpg").string())) << "not where the renderers write";
  ASSERT_TRUE(other.SaveFile((folder / "named.jpg").string()));
  auto *frame = new cAtom2DView3D;
  view.MainList().Append(frame);
  bool running = true;
  int asked = 0;
  cView2D::RendererWait = {frame, [&] { return ++asked, running; }, {}, {}};
  const auto tick = [&] { SendMessage(view.hWnd, WM_USER + 111, 0, 0); };
  for (int i = 0; i < 12; ++i)
    tick();
  EXPECT_EQ(asked, 2) << "every sixth tick";
  EXPECT_EQ(frame->image.Length(), 0u);
  running = false;
  for (int i = 0; i < 6; ++i)
    tick();
  EXPECT_EQ(cView2D::RendererWait.element, nullptr) << "the wait is over";
  EXPECT_EQ(frame->image.Bytes(), picture.Bytes()) << "from the user's data folder";
  // A picture that is not ready (the renderer failed, or left an old one) is not taken.
  cView2D::RendererWait = {frame, [] { return false; }, [] { return false; }, (folder / "named.jpg").string()};
  for (int i = 0; i < 6; ++i)
    tick();
  EXPECT_EQ(cView2D::RendererWait.element, nullptr);
  EXPECT_EQ(frame->image.Bytes(), picture.Bytes()) << "the frame keeps its own";
  cView2D::RendererWait = {frame, [] { return false; }, [] { return true; }, (folder / "named.jpg").string()};
  for (int i = 0; i < 6; ++i)
    tick();
  EXPECT_EQ(frame->image.Bytes(), other.Bytes()) << "the file the wait names";
  // An element that left the page meanwhile is not touched.
  auto *gone = new cAtom2DView3D;
  cView2D::RendererWait = {gone, [] { return false; }, {}, {}};
  for (int i = 0; i < 6; ++i)
    tick();
  EXPECT_EQ(cView2D::RendererWait.element, nullptr);
  EXPECT_EQ(gone->image.Length(), 0u);
  delete gone;
  SetProgramFolder(savedFolder);
  if (savedData)
    setenv("XDG_DATA_HOME", keptData.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST_F(View2D, StatusLineFollowsThePointsAndTheScale)
{
  view.pageSetup.scaleNumerator10 = 10;
  view.pageSetup.scaleDenominator = 50;
  AddPoints({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}});
  view.cursor[0] = 10;
  view.cursor[1] = 10;
  view.UpdateStatus(false);
  EXPECT_EQ(view.statusTexts[2], " d:  10.00");
  EXPECT_EQ(view.statusTexts[4], "P: 3");
  EXPECT_EQ(view.statusTexts[7], "1/50");
}

} // namespace

// With the cursor on the sheet's centre and no points the status line reads no offset and no
// angle, for sheets and scales whose centre a float does not hold exactly; the absolute-position
// dialog offers 0 and 0 there too.
TEST_F(View2D, CursorOnTheSheetCentreReadsNoOffsetAndNoAngle)
{
  struct Case {
    float width, height, scale;
  } cases[] = {{297, 210, 0.1f}, {297, 210, 0.04f}, {420, 297, 0.3f}, {210, 297, 0.07f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.scale);
    view.view.sheet[0] = c.width;
    view.view.sheet[1] = c.height;
    view.view.scale = c.scale;
    view.points.count = 0;
    ASSERT_TRUE(view.MoveCursorKey(VK_HOME));
    view.UpdateStatus(false);
    EXPECT_EQ(view.statusTexts[0], " X:   0.00");
    EXPECT_EQ(view.statusTexts[1], " Y:   0.00");
    EXPECT_EQ(view.statusTexts[2], " d:   0.00");
    EXPECT_EQ(view.statusTexts[3], " a:     0\xC2\xB0 0'");
    std::vector<double> offered;
    view.ask = [&](HWND, const char *, const char *, const std::vector<DialogTarget> &targets) {
      for (const DialogTarget &t : targets)
        if (auto *f = std::get_if<float *>(&t))
          offered.push_back(**f);
      return false;
    };
    view.OnCommand(40101, 0, nullptr);
    EXPECT_EQ(offered, (std::vector<double>{0, 0}));
  }
}
