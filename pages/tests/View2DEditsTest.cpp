// The 2D view's keys and edits in a real view: edit keys and cursor keys, the local frame and the
// absolute position, vertex moves, the zoom commands, elements made from construction points, the
// placement matrix, the faded filter display, the settings a view reads and writes, the print setup
// from the view and the items that follow the library windows and the graphic palette.
#include "View2DFixture.h"
#include "ColourDialogDouble.h"

#include "PageLibraryWindows.h"
#include "PageMainWindowDouble.h"
#include "PageRequests.h"
#include "PageScriptHooks.h"
#include "PrinterDouble.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "TrackedMenuItems.h"
#include "View2DServices.h"
#include "FillPatterns.h"
#include "Lines2D.h"
#include "cAtom2D.h"
#include "cAtomText2D.h"
#include "cFontTable.h"
#include "cLogFont.h"
#include "cGlContext.h"
#include "cMyToolBar.h"
#include "StudioIcons.h"
#include "cRegistry.h"

#include "DialogDriver.h"
#include "MessageBox.h"
#include "WinMenu.h"

#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

using view2d_testing::Square;
using view2d_testing::View2D;

constexpr double kPi = 3.14159265358979323846;

// Holds Shift and Ctrl for a scope (the fixture lets them go at its end too).
struct cHeldKeys {
  cHeldKeys(bool shift, bool ctrl)
  {
    SetKeyDown(VK_SHIFT, shift);
    SetKeyDown(VK_CONTROL, ctrl);
  }
  ~cHeldKeys()
  {
    SetKeyDown(VK_SHIFT, false);
    SetKeyDown(VK_CONTROL, false);
  }
};

// The element factory and the frame from points of a test: a polygon through the points, or
// nothing when told to refuse; a frame turned by `angle`, or a refusal.
class cServicesDouble : public cView2DServices {
public:
  cServicesDouble() { previous = SetView2DServices(this); }
  ~cServicesDouble() override { SetView2DServices(previous); }
  cAtom *CreateAtom2DFromPoints(cConstruct2D &points, HWND, int32_t typeId, int32_t kind, const cView2DCreationInput &) override
  {
    made.push_back({typeId, kind, points.count});
    if (refuse)
      return nullptr;
    const std::vector<cVertex2D> outline = Square(0, 0, 1);
    return NewPolyg2D(int32_t(outline.size()), outline.data());
  }
  bool ChooseUserColor(HWND, uint32_t &) override { return false; }
  int RunCutDialog(HWND) override { return -1; }
  bool OrientAxes(cConstruct2D &points, HWND) override
  {
    if (!orient)
      return false;
    points.axes = Rotation2D(angle);
    points.placement = Rotation2D(-angle);
    points.frameSet = true;
    return true;
  }
  struct Made {
    int32_t type, kind, points;
  };
  std::vector<Made> made;
  bool refuse = false, orient = true;
  double angle = 0;
  cView2DServices *previous = nullptr;
};

// ---- keys ------------------------------------------------------------------------------------------

TEST_F(View2D, EditKeysPlacePointsWithTheirFlagsAndTakeThemBack)
{
  struct Case {
    const char *what;
    int key;
    bool shift, ctrl;
    int count;      // points afterwards (two before)
    uint16_t flags; // of the new last point
  } cases[] = {
      {"Space", VK_SPACE, false, false, 3, 0},
      {"Shift+Space", VK_SPACE, true, false, 3, kVertexPenUp},
      {"Ctrl+Space", VK_SPACE, false, true, 3, kVertexContourStart},
      {"F2", VK_F1 + 1, false, false, 3, kVertexBezier},
      {"F4", VK_F1 + 3, false, false, 3, kVertexCurved},
      {"Shift+F4", VK_F1 + 3, true, false, 3, uint16_t(kVertexCurved | kVertexPenUp)},
      {"Backspace", VK_BACK, false, false, 1, 0},
      {"Shift+Backspace", VK_BACK, true, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    view.points.count = 0;
    AddPoints({{1, 1, 0, 0}, {2, 2, kVertexPenUp, 0}});
    view.cursor[0] = 5;
    view.cursor[1] = 6;
    const int records = view.undo.Count();
    {
      cHeldKeys held(c.shift, c.ctrl);
      EXPECT_TRUE(view.OnEditKey(c.key));
    }
    ASSERT_EQ(view.points.count, c.count);
    if (c.count == 3) {
      EXPECT_EQ(view.points.points[2].x, 5);
      EXPECT_EQ(view.points.points[2].y, 6);
      EXPECT_EQ(view.points.points[2].flags, c.flags);
      EXPECT_EQ(view.undo.Count(), records) << "a new point has no undo record";
    } else {
      // Backspace keeps the points for undo, which gives both back.
      EXPECT_EQ(view.undo.Count(), records + 1);
      view.Undo();
      ASSERT_EQ(view.points.count, 2);
      EXPECT_EQ(view.points.points[1].flags, kVertexPenUp);
    }
  }
  // Backspace without points records nothing.
  view.points.count = 0;
  const int records = view.undo.Count();
  view.OnEditKey(VK_BACK);
  EXPECT_EQ(view.undo.Count(), records);

  // Esc deselects everything and empties the selection box.
  Add(Square(30, -20, 8), true);
  ASSERT_FALSE(view.selectionBox.Empty());
  EXPECT_TRUE(view.OnEditKey(VK_ESCAPE));
  EXPECT_EQ(view.MainList().SelectedCount(), 0);
  EXPECT_TRUE(view.selectionBox.Empty());
}

TEST_F(View2D, DigitKeysRunTheScriptHookWithCtrlAndShiftAndStayUnhandled)
{
  struct cHooks : cPageScriptHooks {
    void RunOnKey(int key) override { keys.push_back(key); }
    void RunOnEstimate() override {}
    std::vector<int> keys;
  } hooks;
  cPageScriptHooks *previous = SetPageScriptHooks(&hooks);
  struct Case {
    bool shift, ctrl;
    int code;
  } cases[] = {{false, false, 3}, {false, true, 19}, {true, false, 35}, {true, true, 51}};
  for (const Case &c : cases) {
    cHeldKeys held(c.shift, c.ctrl);
    EXPECT_FALSE(view.OnEditKey('3')) << "a digit counts as not handled";
  }
  SetPageScriptHooks(previous);
  EXPECT_EQ(hooks.keys, (std::vector<int>{3, 19, 35, 51}));
  EXPECT_EQ(view.points.count, 0);
}

TEST_F(View2D, CursorKeysStepInTheFrameAndJumpToTheBoxCentreTheOriginOrTheSheet)
{
  Add(Square(30, -20, 8), true);
  const cView2DPoint sheet{view.view.sheet[0] * 0.5 / view.GetScale(), view.view.sheet[1] * 0.5 / view.GetScale()};
  struct Case {
    const char *what;
    int key;
    bool ctrl, frame;
    bool moves;
    double x, y; // the cursor afterwards (it starts at 10, 20)
  } cases[] = {
      {"Left", VK_LEFT, false, false, true, 0, 20},
      {"Right", VK_RIGHT, false, false, true, 20, 20},
      {"Up", VK_UP, false, false, true, 10, 30},
      {"Down", VK_DOWN, false, false, true, 10, 10},
      {"Ctrl+Right steps a tenth", VK_RIGHT, true, false, true, 11, 20},
      {"Right in a frame turned a quarter", VK_RIGHT, false, true, true, 10, 30},
      {"Up in a frame turned a quarter", VK_UP, false, true, true, 0, 20},
      {"End: the selection box's centre", VK_END, false, false, true, 34, -16},
      {"Home without a frame: the sheet's centre", VK_HOME, false, false, true, sheet.x, sheet.y},
      {"Home in a frame: its origin", VK_HOME, false, true, true, -7, 3},
      {"another key", VK_F1 + 6, false, false, false, 10, 20},
      {"Ctrl+Home keeps the cursor", VK_HOME, true, true, false, 10, 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    view.cursor[0] = 10;
    view.cursor[1] = 20;
    view.points.frameSet = c.frame;
    view.points.axes = Rotation2D(kPi / 2);
    view.points.placement = Rotation2D(-kPi / 2);
    view.points.originX = -7;
    view.points.originY = 3;
    {
      cHeldKeys held(false, c.ctrl);
      EXPECT_EQ(view.MoveCursorKey(c.key), c.moves);
    }
    EXPECT_NEAR(view.cursor[0], c.x, 1e-4);
    EXPECT_NEAR(view.cursor[1], c.y, 1e-4);
  }
  // Ctrl+Home stored the cursor as the frame's origin.
  EXPECT_EQ(view.points.originX, 10);
  EXPECT_EQ(view.points.originY, 20);
  // End with an empty selection box leaves the cursor.
  view.OnEditKey(VK_ESCAPE);
  EXPECT_FALSE(view.MoveCursorKey(VK_END));
  EXPECT_EQ(view.cursor[0], 10);
}

// ---- local frame, absolute position, vertex moves --------------------------------------------------

TEST_F(View2D, LocalFrameFromTheSelectedElementOrFromThePoints)
{
  cServicesDouble services;
  cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
  element->roty = 0.5;

  // No points: the element's turn, the origin at the lower-left corner of the extent in the frame.
  view.OnCommand(40046, 0, nullptr);
  ASSERT_TRUE(view.points.frameSet);
  EXPECT_NEAR(Matrix2DAngle(view.points.axes), 0.5, 1e-9);
  EXPECT_NEAR(Matrix2DAngle(view.points.placement), -0.5, 1e-9);
  double minX = 1e9, minY = 1e9;
  for (const cVertex2D &v : element->vertices) {
    const cView2DPoint p = Apply2D(Rotation2D(-0.5), {v.x, v.y});
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
  }
  const cView2DPoint corner = Apply2D(Rotation2D(0.5), {minX, minY});
  EXPECT_NEAR(view.points.originX, corner.x, 1e-4);
  EXPECT_NEAR(view.points.originY, corner.y, 1e-4);

  // Command 40047 switches it off and on without changing it.
  view.OnCommand(40047, 0, nullptr);
  EXPECT_FALSE(view.points.frameSet);
  view.OnCommand(40047, 0, nullptr);
  EXPECT_TRUE(view.points.frameSet);
  EXPECT_NEAR(Matrix2DAngle(view.points.axes), 0.5, 1e-9);

  // One point and one selected element: the point is the origin and is consumed (with undo).
  view.points.frameSet = false;
  AddPoints({{12, 13, 0, 0}});
  view.OnCommand(40046, 0, nullptr);
  EXPECT_TRUE(view.points.frameSet);
  EXPECT_EQ(view.points.originX, 12);
  EXPECT_EQ(view.points.originY, 13);
  EXPECT_EQ(view.points.count, 0);
  view.Undo();
  EXPECT_EQ(view.points.count, 1);

  // Two points: the frame from the points' dialog, the origin at the first point.
  view.points.count = 0;
  view.points.frameSet = false;
  AddPoints({{4, 5, 0, 0}, {9, 5, 0, 0}});
  services.angle = 0.25;
  view.OnCommand(40046, 0, nullptr);
  EXPECT_TRUE(view.points.frameSet);
  EXPECT_NEAR(Matrix2DAngle(view.points.axes), 0.25, 1e-9);
  EXPECT_EQ(view.points.originX, 4);
  EXPECT_EQ(view.points.count, 0);

  // A refused frame beeps and changes nothing.
  view.points.frameSet = false;
  AddPoints({{1, 1, 0, 0}, {2, 1, 0, 0}});
  services.orient = false;
  view.OnCommand(40046, 0, nullptr);
  EXPECT_EQ(beeps, 1);
  EXPECT_FALSE(view.points.frameSet);
  EXPECT_EQ(view.points.count, 2);
  EXPECT_EQ(view.points.originX, 4);
}

TEST_F(View2D, AbsolutePositionIsRelativeToTheSheetCentreOrTheFrameOrigin)
{
  const cView2DPoint sheet{view.view.sheet[0] * 0.5 / view.GetScale(), view.view.sheet[1] * 0.5 / view.GetScale()};
  std::vector<std::array<float, 2>> shown;
  const auto answering = view.ask;
  view.ask = [&](HWND window, const char *title, const char *format, const std::vector<DialogTarget> &targets) {
    shown.push_back({**std::get_if<float *>(&targets[0]), **std::get_if<float *>(&targets[1])});
    return answering(window, title, format, targets);
  };
  struct Case {
    const char *what;
    bool frame;
    float shownX, shownY; // the values the dialog starts with (cursor at sheet + (3, 4))
    double x, y;          // the cursor after entering (5, 7)
  } cases[] = {
      {"sheet centre", false, 3, 4, sheet.x + 5, sheet.y + 7},
      // The frame turned a quarter, its origin on the sheet centre: values in the frame's axes.
      {"frame", true, 4, -3, sheet.x - 7, sheet.y + 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    shown.clear();
    view.points.frameSet = c.frame;
    view.points.axes = Rotation2D(kPi / 2);
    view.points.placement = Rotation2D(-kPi / 2);
    view.points.originX = float(sheet.x);
    view.points.originY = float(sheet.y);
    view.cursor[0] = float(sheet.x + 3);
    view.cursor[1] = float(sheet.y + 4);
    answers.push_back({5, 7});
    view.OnCommand(40101, 0, nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown[0][0], c.shownX, 1e-3);
    EXPECT_NEAR(shown[0][1], c.shownY, 1e-3);
    EXPECT_NEAR(view.cursor[0], c.x, 1e-3);
    EXPECT_NEAR(view.cursor[1], c.y, 1e-3);
  }
  // Cancel leaves the cursor.
  const float x = view.cursor[0];
  view.OnCommand(40101, 0, nullptr);
  EXPECT_EQ(view.cursor[0], x);
}

TEST_F(View2D, MoveVerticesMovesThePointsOnConstructionPointsByTheCursorOffset)
{
  cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
  cAtomPolyg2D *other = Add(Square(38, -12, 4)); // shares the corner but is not selected
  AddPoints({{38, -12, 0, 0}, {30, -20, 0, 0}});
  view.cursor[0] = 33;
  view.cursor[1] = -18; // the offset from the last point: (3, 2)
  const int records = view.undo.Count();
  view.OnCommand(40086, 0, nullptr);
  EXPECT_EQ(element->vertices[0].x, 33);
  EXPECT_EQ(element->vertices[0].y, -18);
  EXPECT_EQ(element->vertices[1].x, 38) << "a vertex on no construction point stays";
  EXPECT_EQ(element->vertices[2].x, 41);
  EXPECT_EQ(element->vertices[2].y, -10);
  EXPECT_EQ(other->vertices[0].x, 38) << "unselected elements stay";
  EXPECT_EQ(view.points.points[0].x, 41);
  EXPECT_EQ(view.points.points[1].x, 33);
  EXPECT_EQ(view.undo.Count(), records) << "no undo record";
  EXPECT_EQ(view.selectionBox.maxX, 41);

  // The cursor on the last point: nothing moves.
  view.OnCommand(40086, 0, nullptr);
  EXPECT_EQ(element->vertices[0].x, 33);
  EXPECT_EQ(view.points.points[0].x, 41);
}

// ---- zoom ----------------------------------------------------------------------------------------------

TEST_F(View2D, ZoomCommandsRememberTheViewAndShowTheSheetSelectionOrEverything)
{
  const float scale = view.GetScale();
  // Everything on an empty page is the sheet.
  view.OnCommand(40017, 0, nullptr);
  cGraphPage2D sheet{cPageSetupDlg::NoDefault{}};
  sheet.view = view.view;
  sheet.CenterSheet();
  EXPECT_EQ(view.view.centre[0], sheet.view.centre[0]);
  EXPECT_EQ(view.view.viewHeight, sheet.view.viewHeight);
  EXPECT_EQ(view.zoomHistory.Size(), 1u);

  Add(Square(30, -20, 8), true);
  Add(Square(60, 0, 10));
  // Everything: the elements, the points and the cursor, with 0.2 of the width on each side.
  AddPoints({{20, 15, 0, 0}});
  view.cursor[0] = 25;
  view.cursor[1] = -30;
  view.OnCommand(40017, 0, nullptr);
  const float width = 70 - 20, height = 15 - -30, margin = 0.2f * width;
  EXPECT_FLOAT_EQ(view.view.centre[0], 45);
  EXPECT_FLOAT_EQ(view.view.centre[1], -7.5f);
  EXPECT_NEAR(view.view.viewHeight, (width + height + 4 * margin) * scale / 2, 1e-3);

  // The selection, grown by a tenth of its width on each side.
  view.OnCommand(40016, 0, nullptr);
  EXPECT_FLOAT_EQ(view.view.centre[0], 34);
  EXPECT_FLOAT_EQ(view.view.centre[1], -16);
  EXPECT_NEAR(view.view.viewHeight, (8 + 8 + 4 * 0.8f) * scale / 2, 1e-3);

  // The page.
  view.OnCommand(40112, 0, nullptr);
  EXPECT_EQ(view.view.centre[0], sheet.view.centre[0]);
  EXPECT_EQ(view.zoomHistory.Size(), 4u);

  // Back through the history: selection, everything, the empty page's sheet.
  view.OnCommand(40076, 0, nullptr);
  EXPECT_FLOAT_EQ(view.view.centre[0], 34);
  view.OnCommand(40076, 0, nullptr);
  EXPECT_FLOAT_EQ(view.view.centre[0], 45);
  EXPECT_EQ(view.zoomHistory.Size(), 2u);
}

// ---- elements from points ------------------------------------------------------------------------

TEST_F(View2D, CreationCommandsFollowTheirPointRulesAndAddTheElementSelectedAndTurned)
{
  cServicesDouble services;
  struct Case {
    int id;
    int points;
    bool made;
    int32_t type, kind;
  } cases[] = {
      {40149, 1, false, 0, 0},       {40149, 2, true, ATOM_LINE2D, 0}, {40010, 2, false, 0, 0},
      {40010, 3, true, ATOM_POLYG2D, 0}, {40140, 4, false, 0, 0},    {40140, 3, true, ATOM_POLYG2D, 1},
      {40141, 3, false, 0, 0},       {40141, 2, true, ATOM_POLYG2D, 2}, {40195, 2, false, 0, 0},
      {40195, 4, true, 1019, 0},     {40183, 2, false, 0, 0},          {40183, 1, true, 1018, 0},
  };
  const cAtomPolyg2D *first = Add(Square(-5, -5, 2), true);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    view.points.count = 0;
    for (int i = 0; i < c.points; ++i)
      view.points.AddVertex({float(10 + i), float(i * i), 0, 0});
    view.points.frameSet = c.kind == 1;
    view.points.axes = Rotation2D(0.3);
    view.points.placement = Rotation2D(-0.3);
    services.made.clear();
    const int elements = view.MainList().Count();
    EXPECT_TRUE(view.OnCommand(c.id, 0, nullptr));
    ASSERT_EQ(services.made.size(), c.made ? 1u : 0u);
    if (!c.made) {
      EXPECT_EQ(view.points.count, c.points) << "the points stay";
      continue;
    }
    EXPECT_EQ(services.made[0].type, c.type);
    EXPECT_EQ(services.made[0].kind, c.kind);
    EXPECT_EQ(services.made[0].points, c.points);
    ASSERT_EQ(view.MainList().Count(), elements + 1);
    cAtom *last = view.MainList().First();
    while (last->next)
      last = last->next;
    EXPECT_EQ(view.MainList().SelectedCount(), 1);
    EXPECT_NE(last->selectionNumber, 0) << "the new element, appended, is the selection";
    EXPECT_EQ(first->selectionNumber, 0);
    EXPECT_NEAR(last->roty, c.kind == 1 ? 0.3 : 0.0, 1e-6) << "turned to the frame when it is active";
    EXPECT_EQ(view.points.count, 0);
    view.Undo(); // the points come back
    EXPECT_EQ(view.points.count, c.points);
  }
  // A refused element beeps and adds nothing.
  services.refuse = true;
  view.points.count = 0;
  AddPoints({{1, 1, 0, 0}, {2, 2, 0, 0}});
  const int elements = view.MainList().Count();
  view.OnCommand(40149, 0, nullptr);
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(view.MainList().Count(), elements);
  EXPECT_EQ(view.points.count, 2);
}

TEST_F(View2D, PlacementMatrixTakesDrawingsToTheFirstPointInTheFrameAndSelectionMovesWithoutUndo)
{
  AddPoints({{5, 6, 0, 0}, {9, 9, 0, 0}});
  view.points.frameSet = true;
  view.points.axes = Rotation2D(0.5);
  view.points.placement = Rotation2D(-0.5);
  const double *m = view.GetPlacementMatrix();
  const cMatrix2D expected = Compose2D({Translation2D(-5, -6), Rotation2D(-0.5)});
  const double want[6] = {expected.m00, expected.m01, expected.m10, expected.m11, expected.tx, expected.ty};
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(m[i], want[i], 1e-12) << i;
  EXPECT_EQ(view.points.count, 0) << "the points are consumed";
  view.points.frameSet = false;
  m = view.GetPlacementMatrix();
  EXPECT_EQ(m[4], 0) << "without points and frame: the identity";
  EXPECT_EQ(m[0], 1);

  cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
  view.cursor[0] = 50;
  view.cursor[1] = 50;
  const int records = view.undo.Count();
  view.MoveSelectionTo(cCursorRecord{40, 45, 0, 1});
  EXPECT_EQ(element->vertices[0].x, 40);
  EXPECT_EQ(element->vertices[0].y, -15);
  EXPECT_EQ(view.selectionBox.minX, 40);
  EXPECT_EQ(view.undo.Count(), records);

  // The selected elements' points become construction points; the unselected one gives none.
  Add(Square(0, 0, 3));
  view.EnumSelectedPoints();
  ASSERT_EQ(view.points.count, 4);
  EXPECT_EQ(view.points.points[2].x, 48);
  EXPECT_EQ(view.points.points[2].y, -7);
}

// ---- drawing -------------------------------------------------------------------------------------------

TEST_F(View2D, FilteredElementsShowFadedWhileTheFilterDisplayIsOn)
{
  view.view.centre[0] = 148;
  view.view.centre[1] = 105;
  view.view.scale = 1;
  view.view.viewHeight = 400;
  Current2DStyle.fillColor.r = Current2DStyle.fillColor.g = Current2DStyle.fillColor.b = 20;
  // In the left part of the window, where its surface (made at the page's first size) has pixels.
  Add(Square(10, 80, 30));
  cAtomPolyg2D *filtered = NewPolyg2D(4, Square(60, 80, 30).data());
  view.FilteredList().Append(filtered);
  Current2DStyle = c2DStyle{};
  const auto pixel = [&](double x, double y) { return PixelColour(x, y)[1]; }; // green
  ASSERT_TRUE(view.MakeCurrent());
  view.Redraw();
  const int sheet = pixel(50, 40), main = pixel(25, 95), faded = pixel(75, 95);
  EXPECT_LT(main, 60) << "the main list's polygon in its own dark fill";
  EXPECT_GT(faded, main + 80) << "the filtered polygon faded towards the fog";
  EXPECT_LT(faded, sheet - 10) << "but still seen on the sheet";
  EXPECT_FALSE(glIsEnabled(GL_FOG)) << "fog only for the filtered lists";

  view.OnCommand(40214, 0, nullptr);
  EXPECT_FALSE(view.filterDisplay);
  ASSERT_TRUE(view.MakeCurrent());
  view.Redraw();
  EXPECT_GT(pixel(75, 95), 240) << "hidden with the filter display off";
  view.OnCommand(40214, 0, nullptr);
}

// ---- settings ------------------------------------------------------------------------------------------

TEST_F(View2D, TechnicalModeIsReadByEveryViewAndTheFilterDisplayByTheFirstOnly)
{
  auto store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("view2d-settings") / "settings.reg");
  Registry.UseStore(store.get());
  const uint8_t off = 0;
  RegWriteBinary("2D_TECHMODE", &off, 1);
  RegWriteBinary("2D_SHOWFILTER", &off, 1);
  const bool wasRead = cView2D::settingsRead;
  struct Case {
    bool first;
    bool technical, filter;
  } cases[] = {{true, false, false}, {false, false, true}};
  for (const Case &c : cases) {
    cView2D::settingsRead = !c.first;
    auto other = std::make_unique<cView2D>(cPageSetupDlg::NoDefault{});
    ASSERT_TRUE(other->CreatePageWindow(desk));
    EXPECT_EQ(other->technicalMode, c.technical) << "read at every creation";
    EXPECT_EQ(other->filterDisplay, c.filter) << "read by the first view of the run only";
    // Going away writes both back.
    other->technicalMode = true;
    other->filterDisplay = !c.filter;
    DestroyWindow(other->hWnd);
    uint8_t technical = 9, filter = 9;
    EXPECT_TRUE(RegReadBinary("2D_TECHMODE", &technical, 1));
    EXPECT_TRUE(RegReadBinary("2D_SHOWFILTER", &filter, 1));
    EXPECT_EQ(technical, 1);
    EXPECT_EQ(filter, c.filter ? 0 : 1);
    RegWriteBinary("2D_TECHMODE", &off, 1);
    RegWriteBinary("2D_SHOWFILTER", &off, 1);
  }
  cView2D::settingsRead = wasRead;
  Registry.UseStore(nullptr);
}

// The filter display is one switch for all 2D views: the first view of a run reads it for every
// later one, and switching it in one page shows and snaps the same way in the others.
TEST_F(View2D, TheFilterDisplayIsOneSwitchForEveryView)
{
  auto store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("view2d-filter") / "settings.reg");
  Registry.UseStore(store.get());
  const uint8_t off = 0;
  RegWriteBinary("2D_SHOWFILTER", &off, 1);
  const bool wasRead = cView2D::settingsRead, wasShown = cView2D::filterDisplay;
  cView2D::settingsRead = false;
  auto first = std::make_unique<cView2D>(cPageSetupDlg::NoDefault{});
  ASSERT_TRUE(first->CreatePageWindow(desk));
  auto later = std::make_unique<cView2D>(cPageSetupDlg::NoDefault{});
  ASSERT_TRUE(later->CreatePageWindow(desk));
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 40214, "Filtre");
  const auto ticked = [&](cView2D &v) {
    v.UpdateMenuState(menu, 6);
    return (GetMenuState(menu, 40214, MF_BYCOMMAND) & MF_CHECKED) != 0;
  };
  EXPECT_FALSE(ticked(*first)) << "as stored";
  EXPECT_FALSE(ticked(*later)) << "what the first view read holds for the later ones";
  EXPECT_FALSE(ticked(view));
  later->OnCommand(40214, 0, nullptr);
  EXPECT_TRUE(ticked(*later));
  EXPECT_TRUE(ticked(*first)) << "switched in another page";
  // The fixture's view snaps to a filtered element again.
  view.FilteredList().Append(NewPolyg2D(4, Square(50, -10, 2).data()));
  now += 100;
  const POINT p = Pixel(50.3, -9.7);
  RightClick(p.x, p.y);
  ASSERT_EQ(view.points.count, 1);
  EXPECT_FLOAT_EQ(view.points.points[0].x, 50);
  EXPECT_FLOAT_EQ(view.points.points[0].y, -10);
  DestroyMenu(menu);
  DestroyWindow(later->hWnd);
  DestroyWindow(first->hWnd);
  cView2D::settingsRead = wasRead;
  cView2D::filterDisplay = wasShown;
  Registry.UseStore(nullptr);
}

// Before a project is written every font is marked unused and each page marks those its elements
// use; the others are deleted. The texts of every list of a 2D view keep theirs.
TEST_F(View2D, CollectColorsMarksTheFontsOfTheElementsOfEveryList)
{
  const cVertex2D at{10, 10, 0, 0};
  struct Case {
    const char *list;
    cAtomList &(cView2D::*of)();
    cLogFont *font = nullptr;
  } cases[] = {{"main", &cView2D::MainList},
               {"filtered", &cView2D::FilteredList},
               {"auxiliary", &cView2D::AuxList},
               {"group-filtered", &cView2D::GroupFilteredList}};
  for (Case &c : cases) {
    c.font = new cLogFont;
    std::snprintf(c.font->lfFaceName, sizeof c.font->lfFaceName, "Face %s", c.list);
    cFontTable::Add(c.font);
    (view.*c.of)().Append(NewText2D(1, &at, c.list, 0, c.font));
  }
  auto *spare = new cLogFont;
  std::snprintf(spare->lfFaceName, sizeof spare->lfFaceName, "Face unused");
  cFontTable::Add(spare);
  for (cLogFont *f = cFontTable::head; f; f = f->next)
    f->unused = 1;
  view.CollectColors();
  for (const Case &c : cases)
    EXPECT_EQ(c.font->unused, 0) << "the text of the " << c.list << " list";
  EXPECT_EQ(spare->unused, 1) << "a font no element uses";
  // The texts go with their lists first, then the fonts leave the table.
  for (const Case &c : cases)
    (view.*c.of)().DeleteAll();
  for (cLogFont *gone : {spare, cases[0].font, cases[1].font, cases[2].font, cases[3].font}) {
    cLogFont *previous = nullptr;
    for (cLogFont *f = cFontTable::head; f && f != gone; f = f->next)
      previous = f;
    delete cFontTable::RemoveAfter(previous);
  }
}

// New 2D elements were grey on grey: the first view of a run starts them with black lines and
// white fills, and the colours the colour dialog stored replace those.
TEST_F(View2D, TheFirstViewStartsNewElementsBlackOnWhiteUnlessColoursWereStored)
{
  auto store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("view2d-style") / "settings.reg");
  Registry.UseStore(store.get());
  const bool wasRead = cView2D::settingsRead;
  const c2DStyle style = Current2DStyle;
  const uint8_t red[4] = {200, 0, 0, 255};
  for (const bool stored : {false, true}) {
    if (stored)
      RegWriteBinary("2d_linecolor", red, 4);
    cView2D::settingsRead = false;
    auto other = std::make_unique<cView2D>(cPageSetupDlg::NoDefault{});
    ASSERT_TRUE(other->CreatePageWindow(desk));
    EXPECT_EQ(static_cast<const cRGBA &>(Current2DStyle.lineColor), stored ? (cRGBA{200, 0, 0, 255}) : (cRGBA{0, 0, 0, 255}));
    EXPECT_EQ(static_cast<const cRGBA &>(Current2DStyle.fillColor), (cRGBA{255, 255, 255, 255}));
    DestroyWindow(other->hWnd);
  }
  Current2DStyle = style;
  cView2D::settingsRead = wasRead;
  Registry.UseStore(nullptr);
}

// ---- print setup, menus and the palette ------------------------------------------------------------

TEST_F(View2D, PrintSetupFromTheViewSetsTheScaleAndSheetAndTheStatusLineShowsIt)
{
  cPrinterDouble printers;
  printers.printers["Atelier"] = cPrinterDouble::A4Metrics(5);
  printers.defaultName = "Atelier";
  view.PushZoomHistory2D();
  const float centre = view.view.centre[0];
  // Cancel: nothing changes.
  mdlt::testing::WhenDialogShows([](HWND dialog) {
    SetDlgItemText(PrintParametersPanel(), kIdScaleDenominator, "50");
    mdlt::testing::Press(dialog, IDCANCEL);
  });
  view.OnCommand(40037, 0, nullptr);
  EXPECT_EQ(view.pageSetup.scaleDenominator, 25);
  EXPECT_EQ(view.view.centre[0], centre);
  EXPECT_EQ(view.zoomHistory.Size(), 1u);
  // OK with the scale 1/50.
  mdlt::testing::WhenDialogShows([](HWND dialog) {
    SetDlgItemText(PrintParametersPanel(), kIdScaleNumerator, "1");
    SetDlgItemText(PrintParametersPanel(), kIdScaleDenominator, "50");
    mdlt::testing::Press(dialog, IDOK);
  });
  // Line widths are widths on paper: a width of 8 tenths covers 0.8 / scale units, 4 at 1/50
  // (they covered 0.8 at every scale).
  const double pixel = PixelWorldSize;
  const auto drawnWidth = [] {
    PixelWorldSize = 0.01; // a pixel smaller than the widths: thick lines
    SetLineStyle2D(0, 8);
    return 2 * HalfLineWidth;
  };
  view.ApplyView(); // as the page on screen draws
  EXPECT_FLOAT_EQ(drawnWidth(), 0.8f / view.GetScale()) << "at the fixture's scale";
  view.OnCommand(40037, 0, nullptr);
  EXPECT_EQ(view.pageSetup.scaleDenominator, 50);
  EXPECT_FLOAT_EQ(view.GetScale(), 0.2f);
  EXPECT_FLOAT_EQ(drawnWidth(), 4.0f) << "at 1/50";
  PixelWorldSize = pixel;
  EXPECT_NEAR(view.view.sheet[0], 210, 0.1) << "the printer's A4 paper";
  EXPECT_NEAR(view.view.centre[0], view.view.sheet[0] / 0.2f / 2, 1e-3) << "the sheet centred";
  EXPECT_TRUE(view.zoomHistory.Empty());
  EXPECT_EQ(view.statusTexts[7], "1/50");
}

TEST_F(View2D, LibraryItemsFollowTheLibraryWindows)
{
  struct cLibraries : cPageLibraryWindows {
    void ToggleLibraryPanel(cGraphPage &) override {}
    void ToggleLibraryBrowser(cGraphPage &) override {}
    bool PanelOpen(cGraphPage &) override { return panel; }
    bool BrowserOpen(cGraphPage &) override { return browser; }
    bool panel = false, browser = false;
  } libraries;
  cPageLibraryWindows *previous = SetPageLibraryWindows(&libraries);
  HMENU menu = CreatePopupMenu();
  for (int id : {40179, 40070, 40073, 32795})
    AppendMenu(menu, MF_STRING, UINT_PTR(id), "item");
  struct Case {
    bool panel, browser;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  const auto greyed = [&](int id) { return (GetMenuState(menu, UINT(id), MF_BYCOMMAND) & MF_GRAYED) != 0; };
  const auto ticked = [&](int id) { return (GetMenuState(menu, UINT(id), MF_BYCOMMAND) & MF_CHECKED) != 0; };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "panel " << c.panel << ", browser " << c.browser);
    libraries.panel = c.panel;
    libraries.browser = c.browser;
    view.UpdateMenuState(menu, 0);
    EXPECT_EQ(greyed(40179), c.browser);
    EXPECT_EQ(ticked(40179), c.panel);
    EXPECT_EQ(greyed(40070), c.panel);
    EXPECT_EQ(ticked(40070), c.browser);
    EXPECT_EQ(greyed(40073), c.browser);
    EXPECT_EQ(greyed(32795), c.browser);
  }
  DestroyMenu(menu);
  SetPageLibraryWindows(previous);
}

TEST_F(View2D, ThePalettesButtonsFollowTheGraphicMenu)
{
  cPageMainWindowDouble main;
  HMENU bar = CreateMenu();
  for (int i = 0; i < 9; ++i)
    AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(CreatePopupMenu()), "popup");
  SetMenu(main.MainWindow(), bar);
  view.OnActivatePage(); // menu 138 at popup 5
  if (!view.toolbars[1].bar.hWnd)
    view.ToggleToolbars(1);
  HWND palette = view.toolbars[1].bar.hWnd;
  ASSERT_NE(palette, nullptr);
  const auto disabled = [&](int id) {
    HWND button = GetDlgItem(palette, id);
    EXPECT_NE(button, nullptr) << id;
    return button && (GetWindowLongPtr(button, GWLP_USERDATA) & kButtonDisabled) != 0;
  };
  struct Case {
    int points;
    bool line, polygon, table;
  } cases[] = {{0, false, false, false}, {1, false, false, true}, {2, true, false, false}, {3, true, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.points);
    view.points.count = 0;
    for (int i = 0; i < c.points; ++i)
      view.points.AddVertex({float(i), float(i * i), 0, 0});
    view.UpdateToolbarState();
    EXPECT_EQ(disabled(40149), !c.line);
    EXPECT_EQ(disabled(40010), !c.polygon);
    EXPECT_EQ(disabled(40183), !c.table);
  }
  if (view.toolbars[1].bar.hWnd)
    view.ToggleToolbars(1);
  SetMenu(main.MainWindow(), nullptr);
  DestroyMenu(bar);
}

// The main toolbar's buttons follow the 2D view's rules while it is the page on show, whatever
// another page left them as; the back-to-previous-zoom button follows the zoom history at once.
TEST_F(View2D, TheMainToolbarFollowsTheSelectionThePointsAndTheZoomHistory)
{
  cMyToolBar bar;
  ASSERT_NE(bar.Create(desk, 3, kMainToolbarStrip, MainToolbarButtons), nullptr);
  MainToolbarSource previousSource = SetView2DMainToolbarSource([&bar] { return &bar; });
  const auto bits = [&bar](int id) { return GetWindowLongPtr(GetDlgItem(bar.hWnd, id), GWLP_USERDATA); };
  // As a 3D page or a note page may leave them.
  for (int id : {40019, 40041, 40036, 40017, 40016, 40076, 40075})
    bar.EnableButton(id, id != 40036 && id != 40017);
  bar.CheckButton(40251, false);
  view.technicalMode = true;
  view.ClearZoomHistory2D();
  view.UpdateStatus(true);
  EXPECT_TRUE(bits(40019) & kButtonDisabled) << "nothing selected to cut";
  EXPECT_TRUE(bits(40041) & kButtonDisabled) << "nor to copy";
  EXPECT_TRUE(bits(40016) & kButtonDisabled) << "no selection to zoom on";
  EXPECT_FALSE(bits(40036) & kButtonDisabled) << "a 2D page prints";
  EXPECT_FALSE(bits(40017) & kButtonDisabled);
  EXPECT_TRUE(bits(40076) & kButtonDisabled) << "no zoom to go back to";
  EXPECT_TRUE(bits(40251) & kButtonChecked) << "the technical display is on";
  Add(Square(0, 0, 10), true);
  AddPoints({{0, 0, 0, 0}, {20, 0, 0, 0}});
  view.UpdateStatus(true);
  EXPECT_FALSE(bits(40019) & kButtonDisabled);
  EXPECT_FALSE(bits(40016) & kButtonDisabled);
  EXPECT_FALSE(bits(40075) & kButtonDisabled) << "a selection and two points to duplicate";
  view.OnViewKey(VK_MULTIPLY);
  EXPECT_FALSE(bits(40076) & kButtonDisabled) << "a zoom to go back to";
  view.OnViewAltKey(VK_NUMPAD0);
  EXPECT_TRUE(bits(40076) & kButtonDisabled) << "the only one taken back";
  view.OnViewKey(VK_MULTIPLY);
  // A page behind another leaves the buttons to the page on show.
  ShowWindow(view.hWnd, SW_HIDE);
  view.MainList().First()->Select(false);
  view.ClearZoomHistory2D();
  view.UpdateStatus(true);
  EXPECT_FALSE(bits(40019) & kButtonDisabled);
  EXPECT_FALSE(bits(40076) & kButtonDisabled);
  ShowWindow(view.hWnd, SW_SHOW);
  SetView2DMainToolbarSource(previousSource);
}

// ---- snapping to the filtered lists, page requests -------------------------------------------------

TEST_F(View2D, RightClickSnapsToFilteredElementsOnlyWhileTheyAreShownAndWithoutAlt)
{
  Add(Square(30, -20, 8));
  // Filtered elements nearer to the pointer than any point of the main list.
  view.FilteredList().Append(NewPolyg2D(4, Square(50, -10, 2).data()));
  view.GroupFilteredList().Append(NewPolyg2D(4, Square(60, 5, 2).data()));
  struct Case {
    const char *what;
    bool filter, alt;
    cView2DPoint at, snapped;
  } cases[] = {
      {"filtered list", true, false, {50.3, -9.7}, {50, -10}},
      {"group-filtered list", true, false, {60.2, 5.1}, {60, 5}},
      {"filter display off", false, false, {50.3, -9.7}, {38, -12}},
      {"Alt: only the selected main-list elements", true, true, {50.3, -9.7}, {38, -12}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    view.filterDisplay = c.filter;
    view.MainList().First()->Select(c.alt);
    view.points.count = 0;
    now += 100;
    const POINT p = Pixel(c.at.x, c.at.y);
    SetKeyDown(VK_MENU, c.alt);
    RightClick(p.x, p.y);
    SetKeyDown(VK_MENU, false);
    ASSERT_EQ(view.points.count, 1);
    EXPECT_FLOAT_EQ(view.points.points[0].x, float(c.snapped.x));
    EXPECT_FLOAT_EQ(view.points.points[0].y, float(c.snapped.y));
  }
}

TEST_F(View2D, PointCursorAndFrameRequests)
{
  // Cursor.
  cPageRequest set;
  set.argument = cPageCursor2D{4.5f, -2};
  EXPECT_EQ(view.OnPageRequest(PageRequest::kSetCursor, &set), kPageRequestDone);
  EXPECT_EQ(view.cursor[0], 4.5f);
  cPageCursor2D read;
  cPageRequest get;
  get.argument = &read;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kGetCursor, &get), kPageRequestDone);
  EXPECT_EQ(read.y, -2);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kGetCursor, nullptr), 0) << "nowhere to write";
  EXPECT_EQ(view.OnPageRequest(PageRequest::kSetCursor, nullptr), 0);

  // Points: the three appending requests, the count, the 256 limit, clearing without undo.
  const cVertex2D p{7, 8, kVertexPenUp, 5};
  for (int code : {PageRequest::kAppendPoint, PageRequest::kAppendPointQuiet, PageRequest::kAppendPointQuiet2}) {
    cPageRequest append;
    append.argument = &p;
    EXPECT_EQ(view.OnPageRequest(code, &append), kPageRequestDone) << code;
  }
  EXPECT_EQ(view.OnPageRequest(PageRequest::kPointCount, nullptr), 3);
  EXPECT_EQ(view.points.points[2].flags, kVertexPenUp);
  EXPECT_EQ(view.points.points[2].id, 5);
  while (view.points.count < kMaxConstructPoints)
    view.points.AddVertex(p);
  cPageRequest full;
  full.argument = &p;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kAppendPointQuiet2, &full), 0) << "256 points at most";
  EXPECT_EQ(view.points.count, kMaxConstructPoints);
  const int records = view.undo.Count();
  EXPECT_EQ(view.OnPageRequest(PageRequest::kClearPoints, nullptr), kPageRequestDone);
  EXPECT_EQ(view.points.count, 0);
  EXPECT_EQ(view.undo.Count(), records);

  // Frame: read, active state, switched on and off.
  view.points.axes = Rotation2D(0.4);
  cMatrix2D frame;
  cPageRequest getFrame;
  getFrame.argument = &frame;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kGetFrame, &getFrame), kPageRequestDone);
  EXPECT_EQ(frame, view.points.axes);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kGetFrame, nullptr), 0);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kFrameActive, nullptr), 0);
  cPageRequest on;
  on.argument = int32_t(1);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kActivateFrame, &on), kPageRequestDone);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kFrameActive, nullptr), kPageRequestDone);
  EXPECT_EQ(view.OnPageRequest(PageRequest::kActivateFrame, nullptr), kPageRequestDone);
  EXPECT_FALSE(view.points.frameSet) << "no argument switches it off";

  // Redraw of everything recomputes the selection box.
  cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
  element->vertices[1].x = 50;
  EXPECT_EQ(view.OnPageRequest(PageRequest::kRedrawAll, nullptr), kPageRequestDone);
  EXPECT_EQ(view.selectionBox.maxX, 50);
}

// A left click on a text picks it (the software renderer once crashed while picking a text).
TEST_F(View2D, ALeftClickOnATextPicksIt)
{
  cAtom *text = CreateAtom(ATOM_TEXT2D);
  ASSERT_NE(text, nullptr);
  view.MainList().Append(text);
  const POINT p = Pixel(0, 0);
  view.dragRect = RECT{p.x, p.y, p.x, p.y};
  view.PickAtPoint(0);
  EXPECT_NE(text->selectionNumber, 0);
}
// The colour dialog beside the view stays hidden when the page is activated (which shows the
// windows the page owns), until command 40026 shows it; an open one comes back with its page.
TEST_F(View2D, TheColourDialogStaysHiddenWhenThePageIsActivatedUntilItIsOpened)
{
  ViewColourDialogMaker previous =
      SetViewColourDialogMaker([](HWND v, bool) { return std::make_unique<cColourDialogDouble>(v); });
  view.colourDialog = MakeViewColourDialog(view.hWnd, false);
  ASSERT_NE(view.colourDialog, nullptr);
  HWND dialog = view.colourDialog->Window();
  view.OnDeactivatePage();
  view.OnActivatePage();
  EXPECT_FALSE(IsWindowVisible(dialog)) << "not opened yet";
  view.OnCommand(40026, 0, nullptr);
  EXPECT_TRUE(IsWindowVisible(dialog));
  view.OnDeactivatePage();
  EXPECT_FALSE(IsWindowVisible(dialog)) << "hidden with its page";
  view.OnActivatePage();
  EXPECT_TRUE(IsWindowVisible(dialog)) << "back with its page";
  view.OnCommand(40026, 0, nullptr);
  EXPECT_FALSE(IsWindowVisible(dialog));
  view.colourDialog.reset();
  SetViewColourDialogMaker(previous);
}
// A right drag carries the selection when it starts on the box's centre handle (as if Ctrl were
// held) or with Shift; elsewhere without a key it only moves the cursor. With the local frame on,
// the drag keeps to the frame's x axis through the cursor; a drag that ends where it began leaves
// no undo record.
TEST_F(View2D, RightDragsCarryTheSelectionFromTheCentreHandleOrWithShiftAlongTheFrame)
{
  struct Case {
    const char *what;
    cView2DPoint press;
    uint32_t keys;
    bool frame;     // the frame turned a quarter: its x axis is the model's y axis
    double dx, dy;  // pixels of the drag's end from its start (its start is 30 pixels right of the press)
    bool moves;
  } cases[] = {
      {"from the centre handle", {34, -16}, 0, false, 20, -25, true},
      {"with Shift away from the box", {20, -30}, MK_SHIFT, false, 20, -25, true},
      {"without a key away from the box", {20, -30}, 0, false, 20, -25, false},
      {"along the frame's axis", {34, -16}, 0, true, 20, -25, true},
      {"back where it began", {34, -16}, 0, false, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    view.MainList().DeleteAll();
    cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
    view.points.frameSet = c.frame;
    view.points.axes = Rotation2D(kPi / 2);
    view.points.placement = Rotation2D(-kPi / 2);
    const int records = view.undo.Count();
    const POINT from = Pixel(c.press.x, c.press.y);
    const POINT start{from.x + 30, from.y};
    const POINT to{start.x + LONG(c.dx), start.y + LONG(c.dy)};
    now += 1000;
    SendMessage(view.hWnd, WM_RBUTTONDOWN, MK_RBUTTON | c.keys, MAKELPARAM(from.x, from.y));
    now += 300; // past the drag time
    SetKeyDown(VK_SHIFT, (c.keys & MK_SHIFT) != 0);
    SendMessage(view.hWnd, WM_MOUSEMOVE, MK_RBUTTON | c.keys, MAKELPARAM(start.x, start.y));
    SendMessage(view.hWnd, WM_MOUSEMOVE, MK_RBUTTON | c.keys, MAKELPARAM(to.x, to.y));
    SetKeyDown(VK_SHIFT, false);
    const float cursorY = view.cursor[1];
    SendMessage(view.hWnd, WM_RBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    EXPECT_EQ(SimulatedModifierKey, 0) << "the simulated Ctrl lasts one drag";
    EXPECT_FALSE(view.selectionDrag);
    EXPECT_EQ(view.undo.Count(), records + (c.moves ? 1 : 0));
    const double movedX = element->vertices[0].x - 30.0, movedY = element->vertices[0].y + 20.0;
    if (!c.moves) {
      EXPECT_EQ(movedX, 0);
      EXPECT_EQ(movedY, 0);
      EXPECT_FLOAT_EQ(view.selectionBox.minX, 30) << "the box as it was";
      continue;
    }
    if (c.frame) {
      EXPECT_NEAR(movedX, 0, 1e-3) << "only along the frame's axis";
      EXPECT_GT(std::fabs(movedY), 1);
      EXPECT_NE(cursorY, 0);
    } else {
      EXPECT_GT(movedX, 1);
      EXPECT_GT(movedY, 1);
    }
  }
}
// Command 40028 edits the single selected element with the process-wide editing flag raised, which
// keeps the command offered while the edit runs; a non-zero answer consumes the points.
TEST_F(View2D, EditCommandRaisesTheEditingFlagAndConsumesThePointsOnItsAnswer)
{
  struct cEditable : cAtomPolyg2D {
    bool CanModify(int32_t, intptr_t) override { return modifiable; }
    int32_t Edit(void *, void *) override
    {
      ++edits;
      modifiable = false; // the element refuses a second edit while this one runs
      editingSeen = cGraphPage::EditInProgress;
      if (owner)
        owner->UpdateMenuState(menu, 0);
      offered = !(GetMenuState(menu, 40028, MF_BYCOMMAND) & MF_GRAYED);
      modifiable = true;
      return answer;
    }
    cView2D *owner = nullptr;
    HMENU menu = nullptr;
    bool modifiable = true, editingSeen = false, offered = false;
    int32_t answer = 0;
    int edits = 0;
  };
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 40028, "edit");
  struct Case {
    int32_t answer;
    int pointsAfter;
  } cases[] = {{0, 2}, {1, 0}, {2, 0}, {-1, 0}}; // 2: a bitmap whose options were confirmed
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    view.MainList().DeleteAll();
    auto *element = new cEditable;
    element->owner = &view;
    element->menu = menu;
    element->answer = c.answer;
    view.MainList().Append(element);
    element->Select(true);
    view.points.count = 0;
    AddPoints({{1, 1, 0, 0}, {2, 2, 0, 0}});
    view.OnCommand(40028, 0, nullptr);
    EXPECT_EQ(element->edits, 1);
    EXPECT_TRUE(element->editingSeen);
    EXPECT_TRUE(element->offered) << "offered while the edit runs";
    EXPECT_FALSE(cGraphPage::EditInProgress) << "lowered afterwards";
    EXPECT_EQ(view.points.count, c.pointsAfter);
  }
  // Not offered, and not run, for an element that refuses modification.
  auto *refusing = static_cast<cEditable *>(view.MainList().First());
  refusing->modifiable = false;
  view.UpdateMenuState(menu, 0);
  EXPECT_TRUE(GetMenuState(menu, 40028, MF_BYCOMMAND) & MF_GRAYED);
  view.OnCommand(40028, 0, nullptr);
  EXPECT_EQ(refusing->edits, 1);
  DestroyMenu(menu);
}
// Adding an element draws the page in its own context and mode and gives the caller's back.
TEST_F(View2D, AddingAnElementGivesTheCallersContextAndDrawingModeBack)
{
  std::string error;
  std::unique_ptr<mdlt::cGlRenderContext> other = CreateBitmapGlContext(16, 16, &error);
  ASSERT_NE(other, nullptr) << error;
  ASSERT_TRUE(other->MakeCurrent());
  SetDrawMode(0);
  const mdlt::GlBinding before = mdlt::GlBackend().Current();
  view.AddAtom(NewPolyg2D(4, Square(30, -20, 8).data()));
  EXPECT_EQ(view.MainList().Count(), 1);
  const mdlt::GlBinding after = mdlt::GlBackend().Current();
  EXPECT_EQ(after.context, before.context);
  EXPECT_EQ(after.drawSurface, before.drawSurface);
  EXPECT_EQ(CurrentDrawMode, 0);
  other->DoneCurrent();
}
// Shift and the wheel scale the selection about the cursor (up by 1.1 turned away from the user,
// down towards); without a selection the wheel zooms as without Shift.
TEST_F(View2D, ShiftWheelScalesTheSelectionAboutTheCursorOrZoomsWithoutOne)
{
  const auto wheel = [&](int delta) {
    POINT p{100, 50};
    ClientToScreen(view.hWnd, &p);
    SendMessage(view.hWnd, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, static_cast<uint16_t>(static_cast<int16_t>(delta))),
                MAKELPARAM(p.x, p.y));
  };
  cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
  view.cursor[0] = 30;
  view.cursor[1] = -20;
  const float zoom = view.view.viewHeight;
  struct Case {
    int delta;
    float right; // x of the square's second corner afterwards
  } cases[] = {{120, 30 + 8 * 1.1f}, {-120, 30 + 8.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.delta);
    const int records = view.undo.Count();
    wheel(c.delta);
    EXPECT_NEAR(element->vertices[1].x, c.right, 1e-3);
    EXPECT_EQ(element->vertices[0].x, 30) << "about the cursor";
    EXPECT_EQ(view.view.viewHeight, zoom) << "no zoom";
    EXPECT_EQ(view.undo.Count(), records + 1);
  }
  view.OnEditKey(VK_ESCAPE);
  wheel(120);
  EXPECT_NEAR(view.view.viewHeight, zoom * 0.9f, 1e-3) << "nothing selected: the wheel zooms";
}
} // namespace

// A group of 2D elements (the palette's grouping, a symbol or hidden-line drawing of a 3D page) has
// the extent of its elements, nested groups included: its selection box, the zoom to the whole
// drawing and the zoom to it as an element all take it in.
TEST_F(View2D, AGroupOfElementsHasTheirExtent)
{
  auto *inner = new cAtomList;
  inner->Append(NewPolyg2D(4, Square(80, 30, 5).data()));
  auto *group = new cAtomList;
  group->Append(NewPolyg2D(4, Square(10, -40, 4).data()));
  group->Append(inner);
  view.MainList().Append(group);
  group->Select(true);
  view.ComputeSelectionBox();
  ASSERT_FALSE(view.selectionBox.Empty()) << "the selected group has a selection box";
  EXPECT_EQ(view.selectionBox.minX, 10);
  EXPECT_EQ(view.selectionBox.minY, -40);
  EXPECT_EQ(view.selectionBox.maxX, 85);
  EXPECT_EQ(view.selectionBox.maxY, 35);

  view.cursor[0] = 47.5f; // the view's zoom to the drawing takes in the cursor too
  view.cursor[1] = -2.5f;
  view.ZoomExtents();
  EXPECT_NEAR(view.view.centre[0], 47.5f, 1e-3) << "the zoom to the drawing centres on the group";
  EXPECT_NEAR(view.view.centre[1], -2.5f, 1e-3);
  view.view.centre[0] = view.view.centre[1] = 500;
  EXPECT_TRUE(view.ShowAtom(group));
  EXPECT_NEAR(view.view.centre[0], 47.5f, 1e-3) << "and so does the zoom to it as an element";
}
