// The element edit dialogs driven through their controls under the offscreen platform: what each
// stores after OK, what it refuses, and what an untouched field keeps.
#include "ElementEditDialogs.h"

#include "DialogDriver.h"
#include "MessageBox.h"
#include "QtTestFixture.h"
#include "cAtomDim3D.h"
#include "cAtomPolyg3D.h"
#include "cConstruct.h"

#include "WinCommCtrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

using mdlt::testing::Checked;
using mdlt::testing::Enabled;
// A click on a check box or radio as the user makes it: the state flips (radios: checked within
// their group), then the parent hears BN_CLICKED.
using mdlt::testing::Click;
// Text typed by the user: it replaces the field's whole text and sets its modified flag.
using mdlt::testing::Type;

// Sets the coordinates and leaves the other fields to the constructor, so tests that need flags or
// ids assign them afterwards.
cVertex3D V(float x, float y, float z)
{
  cVertex3D v;
  v.x = x, v.y = y, v.z = z;
  return v;
}

class ElementEditDialogs : public mdlt::testing::QtTestFixture {
protected:
  // The polygon and rectangle dialogs share a memory of sizes and orientation, and message boxes
  // are logged across tests. Both are cleared so that defaults and the last logged box belong to
  // the current test.
  void SetUp() override
  {
    PolygonDialogMemory() = {};
    mdlt::ClearMessageBoxLog();
  }
};

// ---- tube ------------------------------------------------------------------------------------------

struct TubeCase {
  // An empty edit means that OK is pressed on the dialog as it opened, which tests how flags are
  // shown and read back without a change.
  const char *name;
  int32_t flags;
  std::function<void(HWND)> edit; // changes made in the dialog before OK
  int32_t storedFlags;
};

TEST_F(ElementEditDialogs, TubeFlagsAreRebuiltFromTheControls)
{
  // The low bits hold the join, where 0 is shown as rounded and stored as 4. Bits known to no
  // control are lost, because the result is built from the controls: 3 | 0x20 | kTubeSmoothAll |
  // 0x40000000 comes back as 3 | kTubeSmoothAll.
  const TubeCase cases[] = {
      {"join 0 shows rounded and stores 4, no smoothing bit shows none", 0, nullptr, 4 | kTubeSmoothNone},
      {"every option survives", 2 | kTubeCaps | kTubeSmoothJoints | kTubeCloseSection | (1 << 16) | kTubeClosedPath,
       nullptr, 2 | kTubeCaps | kTubeSmoothJoints | kTubeCloseSection | (1 << 16) | kTubeClosedPath},
      {"unknown bits are cleared", 3 | 0x20 | kTubeSmoothAll | 0x40000000, nullptr, 3 | kTubeSmoothAll},
      {"joints visible wins over smooth all", 1 | kTubeSmoothJoints | kTubeSmoothAll, nullptr, 1 | kTubeSmoothJoints},
      {"no radio checked gives rounded joins and smooth all", 1 | kTubeSmoothNone,
       [](HWND d) {
         // The buttons are cleared directly because clicking a radio checks it and cannot leave
         // its group empty.
         for (int id : {1180, 1179, 1182, 1181, 1184, 1186, 1187})
           CheckDlgButton(d, id, BST_UNCHECKED);
       },
       4 | kTubeSmoothAll},
      {"choices clicked", 4 | kTubeSmoothNone,
       [](HWND d) {
         // The case starts from join 4 without smoothing and ends at join 3. List entry 1 of
         // control 1342 is stored as 1 << 16.
         Click(d, 1182);
         Click(d, 1183);
         Click(d, 1187);
         Click(d, 1185);
         SendDlgItemMessage(d, 1342, CB_SETCURSEL, 1, 0);
       },
       3 | kTubeCaps | kTubeSmoothAll | kTubeClosedPath | (1 << 16)},
  };
  for (const TubeCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The field shows two decimals, so reading this value back from its text would give 0.12. The
    // exact comparison below therefore proves that an untouched field is not read.
    float diameter = 0.123456789f;
    int32_t flags = c.flags;
    WhenDialogShows([&](HWND d) {
      if (c.edit)
        c.edit(d);
      Press(d, IDOK);
    });
    ASSERT_TRUE(RunTubeDialog(nullptr, diameter, flags));
    EXPECT_EQ(flags, c.storedFlags);
    EXPECT_EQ(diameter, 0.123456789f) << "an untouched diameter keeps its exact value";
  }
}

TEST_F(ElementEditDialogs, TubeDiameterIsReadOnlyWhenTypedAndRefusedBelowTheSmallestLength)
{
  float diameter = 2.0f / 3.0f;
  int32_t flags = 4;
  bool shown = false;
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(GetDlgItemTextString(d, 1001), "0.67");
    Type(d, 1001, "0");
    Press(d, IDOK);
    // The state is captured between the two presses of OK. The first must leave the dialog open
    // with the focus on the diameter, and the second, with 3, closes it.
    shown = IsWindowVisible(d);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 1001));
    Type(d, 1001, "3");
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunTubeDialog(nullptr, diameter, flags));
  EXPECT_TRUE(shown) << "a zero diameter keeps the dialog open";
  EXPECT_FLOAT_EQ(diameter, 3.0f);

  // The typed 9 must not reach the variable, which still holds the 3 accepted before.
  WhenDialogShows([](HWND d) {
    Type(d, 1001, "9");
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunTubeDialog(nullptr, diameter, flags));
  EXPECT_FLOAT_EQ(diameter, 3.0f);
}

// ---- grid ------------------------------------------------------------------------------------------

TEST_F(ElementEditDialogs, GridDialogSetsTheFaceFlagsAndTheIsolateChoice)
{
  // 0x80 is the face behind box 1251 and 0x40 the one behind 1250. The low bits 0x3 are not shown
  // in the dialog and must survive.
  int32_t flags = 0x80 | 0x3;
  bool isolate = false;
  WhenDialogShows([](HWND d) {
    EXPECT_FALSE(Checked(d, 1250));
    EXPECT_TRUE(Checked(d, 1251));
    // Both face boxes are flipped, which turns 0x83 into 0x43. Box 1232 is the isolate choice and
    // comes back through its own variable, not in the flags.
    Click(d, 1250);
    Click(d, 1251);
    Click(d, 1232);
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunGridDialog(nullptr, flags, isolate));
  EXPECT_EQ(flags, 0x40 | 0x3);
  EXPECT_TRUE(isolate);

  // After Cancel the flipped box must not change the flags stored by the first run.
  WhenDialogShows([](HWND d) {
    Click(d, 1250);
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunGridDialog(nullptr, flags, isolate));
  EXPECT_EQ(flags, 0x40 | 0x3);
}

// A grid in a list, as isolating sees it: the list's order after each insertion.
class cGridDouble : public cGridFaces {
public:
  explicit cGridDouble(int32_t flags, int rows) : flags(flags), rows(rows) {}
  int32_t Flags() override { return flags; }
  void SetFlags(int32_t f) override { flags = f; }
  // Fewer than three rows give no polygon, so the caller has to cope with null. The name records
  // which side was asked for, and the list is later checked by these names.
  cAtom *FacePolygon(bool lastColumn) override
  {
    if (rows < 3)
      return nullptr;
    made.push_back(std::make_unique<cAtomPolyg3D>());
    made.back()->SetName(lastColumn ? "TOP" : "BOTTOM", false);
    return made.back().get();
  }
  // Each polygon goes directly behind the grid and pushes earlier ones back. Inserting BOTTOM and
  // then TOP therefore gives GRID, TOP, BOTTOM.
  void InsertAfterGrid(cAtom *polygon) override { list.insert(list.begin() + 1, polygon->Name()); }
  int32_t flags;
  int rows;
  // The polygons are owned here, so the pointers handed out stay valid as long as the grid does.
  // The list keeps names, not pointers.
  std::vector<std::unique_ptr<cAtomPolyg3D>> made;
  std::vector<std::string> list{"GRID"};
};

TEST_F(ElementEditDialogs, IsolatedFacesFollowTheGridTopFirst)
{
  struct Case {
    int32_t flags;
    int rows;
    std::vector<std::string> list;
  };
  // The case with two rows asks for both faces and gets neither, yet its two face bits must still
  // be cleared.
  const Case cases[] = {
      {0xC0 | 1, 4, {"GRID", "TOP", "BOTTOM"}},
      {0x80, 4, {"GRID", "BOTTOM"}},
      {0x40, 4, {"GRID", "TOP"}},
      {0xC0 | 1, 2, {"GRID"}},
      {1, 4, {"GRID"}},
  };
  for (const Case &c : cases) {
    cGridDouble grid(c.flags, c.rows);
    IsolateGridFaces(grid);
    EXPECT_EQ(grid.list, c.list) << std::hex << c.flags << " rows " << c.rows;
    // Clearing 0xC0 means a second call would isolate nothing more. Bit 1 is outside the mask and
    // stays.
    EXPECT_EQ(grid.flags, c.flags & ~0xC0);
  }
}

// ---- spline ----------------------------------------------------------------------------------------

TEST_F(ElementEditDialogs, SplineModeFollowsTheRadios)
{
  // stored is optional because mode 0 is a valid answer and has to differ from a cancelled dialog.
  struct Case {
    int mode;
    int shown; // radio checked at opening (0: none)
    int click; // 0: none
    std::optional<int> stored;
  };
  // Radios 1372, 1373 and 1374 stand for modes 0, 1 and 2. Mode 7 matches none of them, so nothing
  // is checked at opening and OK returns 0.
  const Case cases[] = {{0, 1372, 0, 0}, {1, 1373, 0, 1}, {2, 1374, 1372, 0}, {0, 1372, 1374, 2}, {7, 0, 0, 0}};
  for (const Case &c : cases) {
    WhenDialogShows([&](HWND d) {
      for (int id : {1372, 1373, 1374})
        EXPECT_EQ(Checked(d, id), id == c.shown) << c.mode << " " << id;
      if (c.click)
        Click(d, c.click);
      Press(d, IDOK);
    });
    EXPECT_EQ(RunSplineDialog(nullptr, c.mode), c.stored) << c.mode;
  }
  WhenDialogShows([](HWND d) { Press(d, IDCANCEL); });
  EXPECT_EQ(RunSplineDialog(nullptr, 1), std::nullopt);
}

// ---- curve resolution, polygon texture, dimension --------------------------------------------------

TEST_F(ElementEditDialogs, CurveResolutionOpensAt16BelowEightAndKeepsAtMost64)
{
  // shown is the text expected at opening and typed the replacement; a null typed leaves the field
  // alone.
  struct Case {
    int stored;
    const char *shown;
    const char *typed;
    int result;
  };
  // The lower limit of eight applies to the stored value at opening and not to what is typed: 7
  // opens as 16, but a typed 5 is accepted. The upper limit does apply to typing, so 100 becomes
  // 64.
  const Case cases[] = {{0, "16", "100", 64}, {7, "16", "5", 5}, {12, "12", nullptr, 12}, {64, "64", "64", 64}};
  cElementEditDialogs dialogs;
  for (const Case &c : cases) {
    WhenDialogShows([&](HWND d) {
      EXPECT_EQ(GetDlgItemTextString(d, 1000), c.shown);
      if (c.typed)
        Type(d, 1000, c.typed);
      Press(d, IDOK);
    });
    EXPECT_EQ(dialogs.EditCurveResolution(c.stored, nullptr), c.result) << c.stored;
  }
}

TEST_F(ElementEditDialogs, CurveResolutionReachesTheVertexUnderTheConstructionPoint)
{
  // The dialogs are installed here because this test goes through the element's own Edit and not
  // through the dialog class.
  InstallElementEditDialogs();
  cVertex3D v[4] = {V(0, 0, 0), V(1, 0, 0), V(2, 1, 0), V(3, 0, 0)};
  v[1].flags = 0x2000 | 0x0300; // Bezier start, high byte kept
  std::unique_ptr<cAtomLine3D> line(cAtomLine3D::Create(4, v));
  // The construction point has the same coordinates as v[1], and that is how Edit finds the vertex
  // to change.
  cConstruct3D points;
  cVector3D at{1, 0, 0};
  points.AddPoint(0, at, false, false);
  WhenDialogShows([](HWND d) {
    Type(d, 1000, "100");
    Press(d, IDOK);
  });
  EXPECT_EQ(line->Edit(nullptr, &points), 1);
  // The resolution goes into the low byte: 100 is held to 64, or 0x40, and the flags become
  // 0x2340. The Bezier bit and the rest of the high byte are kept.
  EXPECT_EQ(line->vertices[1].flags, 0x2000 | 0x0300 | 64);
  // A successful edit uses up the construction point, so the next part has to add its own.
  EXPECT_EQ(points.Count(), 0);

  // No vertex lies at this point. Edit must report no change and show a message without opening
  // the dialog, so no dialog steps are registered.
  cVector3D far{9, 9, 9};
  points.AddPoint(0, far, false, false);
  EXPECT_EQ(line->Edit(nullptr, &points), 0);
  const auto boxes = mdlt::MessageBoxLog();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().request.text.find("Pointer un sommet B"), std::string::npos);
  // The installed dialogs are shared by the elements, so they are taken out again before the next
  // test.
  SetPointElementDialogs(nullptr);
}

TEST_F(ElementEditDialogs, TextureRotationCyclesBackAndTheProportionalBitFollowsTheBox)
{
  // The first four vertices form the outer contour and the last two begin a second one. The ids
  // number the vertices so that their order can be followed through the rotations.
  cVertex3D v[6] = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0), V(0.2f, 0.2f, 0), V(0.4f, 0.2f, 0)};
  for (uint16_t i = 0; i < 6; ++i)
    v[i].id = i;
  // The same bit has two meanings: on vertex 0 it is the proportional option, on a later vertex it
  // starts a new contour.
  v[0].flags = 0x4000; // proportional
  v[4].flags = 0x4000; // second contour
  v[4].x = 0.2f;
  std::unique_ptr<cAtomPolyg3D> polygon(cAtomPolyg3D::Create(6, v));
  cElementEditDialogs dialogs;

  // Four rotations of the four-vertex first contour give back the starting order.
  std::vector<uint16_t> ids;
  WhenDialogShows([&](HWND d) {
    EXPECT_TRUE(Checked(d, 1232));
    Press(d, 1354);
    // The ids are copied after the first rotation, while the dialog is still open, because the
    // button changes the polygon at once.
    for (const cVertex3D &r : polygon->vertices)
      ids.push_back(r.id);
    // Three more presses make four, a full turn of the first contour.
    for (int i = 0; i < 3; ++i)
      Press(d, 1354);
    Press(d, IDOK);
  });
  EXPECT_EQ(dialogs.EditPolygon(*polygon, nullptr), 1);
  // One rotation moves vertex 0 to the end of its own contour. Vertices 4 and 5 keep their places,
  // since a rotation stops at the contour's limit.
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3, 0, 4, 5}));
  for (uint16_t i = 0; i < 6; ++i)
    EXPECT_EQ(polygon->vertices[i].id, i);
  // The proportional bit must be on vertex 0 and not on vertex 3. On any later vertex it would be
  // taken for the start of a contour.
  EXPECT_EQ(polygon->vertices[0].flags, 0x4000);
  EXPECT_EQ(polygon->vertices[3].flags, 0);
  EXPECT_EQ(polygon->vertices[4].flags, 0x4000);

  WhenDialogShows([](HWND d) {
    Click(d, 1232);
    Press(d, IDCANCEL);
  });
  // The result is 1 even after IDCANCEL, because the box had already changed the polygon when it
  // was clicked.
  EXPECT_EQ(dialogs.EditPolygon(*polygon, nullptr), 1) << "Escape keeps what was changed";
  EXPECT_EQ(polygon->vertices[0].flags, 0);

  WhenDialogShows([](HWND d) { Press(d, IDOK); });
  // With nothing pressed but OK the result is 0, so it reports a change to the polygon and not the
  // way the dialog was closed.
  EXPECT_EQ(dialogs.EditPolygon(*polygon, nullptr), 0);
}

// Counts the refresh requests (WM_USER+106, code 6) a page receives.
int gRefreshRequests = 0;
LRESULT PageProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  // The message is counted and still passed on to the default handler, so the window behaves
  // normally otherwise.
  if (m == WM_USER + 106 && w == 6)
    ++gRefreshRequests;
  return DefWindowProc(h, m, w, l);
}

TEST_F(ElementEditDialogs, EachImmediateTextureChangeAsksThePageToRefresh)
{
  // A real window is created because the dialog sends its requests to a window handle. The test
  // destroys it at the end.
  RegisterWindowClass("TexturePageDouble", &PageProc);
  HWND page = CreateWindowEx(0, "TexturePageDouble", "page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                             0, nullptr);
  ASSERT_NE(page, nullptr);
  cVertex3D v[3] = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
  std::unique_ptr<cAtomPolyg3D> polygon(cAtomPolyg3D::Create(3, v));
  // The counter is global, so it is set to zero before the dialog runs.
  gRefreshRequests = 0;
  WhenDialogShows([](HWND d) {
    Press(d, 1354);
    Click(d, 1232);
    Press(d, IDOK);
  });
  EXPECT_EQ(cElementEditDialogs().EditPolygon(*polygon, page), 1);
  // Requests may still be waiting in the message queue when EditPolygon returns, so the queue is
  // emptied before counting.
  ProcessEvents();
  // The two requests come from the rotation and the box. OK adds none, because it changes nothing
  // itself.
  EXPECT_EQ(gRefreshRequests, 2);
  EXPECT_EQ(polygon->vertices[0].flags, 0x4000);
  DestroyWindow(page);
}

TEST_F(ElementEditDialogs, DimensionFormStoresDecimalsModuloEightAndRepairsTheTextSize)
{
  InstallElementEditDialogs();
  cAtomDim3D dimension;
  // The decimals are stored from bit 4 upwards, so 2 << 4 opens the form with "2".
  dimension.flags = 1 | (2 << 4);
  dimension.unit = "mm";
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(GetDlgItemTextString(d, 100), "2");
    EXPECT_EQ(GetDlgItemTextString(d, 101), "mm");
    // 9 modulo 8 is 1, stored as 1 << 4. The size 0 is replaced by 6.2, and the click on box 104
    // adds bit 4 to the flags.
    SetDlgItemText(d, 100, "9");
    SetDlgItemText(d, 101, "cm");
    SetDlgItemText(d, 102, "0");
    Click(d, 104);
    Press(d, IDOK);
  });
  EXPECT_NE(dimension.Edit(nullptr, nullptr), 0);
  EXPECT_EQ(dimension.flags, 1 | (1 << 4) | 4);
  EXPECT_EQ(dimension.unit, "cm");
  EXPECT_FLOAT_EQ(dimension.size, 6.2f);

  WhenDialogShows([](HWND d) { Press(d, IDCANCEL); });
  EXPECT_EQ(dimension.Edit(nullptr, nullptr), 0);
  SetPointElementDialogs(nullptr);
}

// ---- rectangle and regular polygon -----------------------------------------------------------------

void ExpectCorners(const std::vector<cVertex3D> &got, const std::vector<cVertex3D> &want)
{
  // The sizes must agree before the loop indexes both lists. Corners are compared in order, so the
  // same shape started at another corner or wound the other way fails.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-5) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-5) << i;
    EXPECT_NEAR(got[i].z, want[i].z, 1e-5) << i;
  }
}

TEST_F(ElementEditDialogs, RectangleFromTwoPointsTakesThePlaneOfTheSharedCoordinate)
{
  // The radio and size fields describe the dialog at opening, before edit runs. corners is the
  // result after OK.
  struct Case {
    const char *name;
    cVertex3D p1, p2;
    int checked;                       // radio shown checked (0: none)
    std::vector<int> disabledRadios;
    bool sizesEnabled;
    std::function<void(HWND)> edit;
    std::vector<cVertex3D> corners;
  };
  // With equal z, the points (0,0,5) and (2,3,5) are opposite corners of a frontal rectangle. With
  // no shared coordinate, lateral keeps y upright and lets the other side run from (0,0) to (1,3)
  // in x and z, so both points remain corners. On a line along z the points span no area, so the
  // second point is ignored and the sizes 2 and 3 are used from the first.
  const Case cases[] = {
      {"equal z: frontal without sizes", V(0, 0, 5), V(2, 3, 5), 1201, {1202, 1203}, false, nullptr,
       {V(0, 0, 5), V(2, 0, 5), V(2, 3, 5), V(0, 3, 5)}},
      {"equal x: lateral", V(1, 0, 0), V(1, 3, 2), 1202, {1201, 1203}, false, nullptr,
       {V(1, 0, 0), V(1, 0, 2), V(1, 3, 2), V(1, 3, 0)}},
      {"equal y: horizontal", V(0, 4, 0), V(2, 4, 3), 1203, {1201, 1202}, false, nullptr,
       {V(0, 4, 0), V(2, 4, 0), V(2, 4, 3), V(0, 4, 3)}},
      {"no shared coordinate: the user picks lateral", V(0, 0, 0), V(1, 2, 3), 0, {}, false,
       [](HWND d) { Click(d, 1202); }, {V(0, 0, 0), V(1, 0, 3), V(1, 2, 3), V(0, 2, 0)}},
      {"a line along z falls back to sizes, horizontal last checked", V(1, 1, 0), V(1, 1, 4), 1203, {1202, 1203},
       true,
       [](HWND d) {
         SetDlgItemText(d, 1119, "2");
         SetDlgItemText(d, 1120, "3");
       },
       {V(1, 1, 0), V(3, 1, 0), V(3, 1, 3), V(1, 1, 3)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WhenDialogShows([&](HWND d) {
      // The opening state is checked before the case makes its edit, since a click on a radio
      // would hide a wrong preselection.
      for (int id : {1201, 1202, 1203}) {
        EXPECT_EQ(Checked(d, id), id == c.checked) << id;
        const bool disabled = std::count(c.disabledRadios.begin(), c.disabledRadios.end(), id) != 0;
        EXPECT_EQ(Enabled(d, id), !disabled) << id;
      }
      EXPECT_EQ(Enabled(d, 1119), c.sizesEnabled);
      EXPECT_EQ(Enabled(d, 1120), c.sizesEnabled);
      if (c.edit)
        c.edit(d);
      Press(d, IDOK);
    });
    // The second point is passed by address because null selects the form with one point and typed
    // sizes.
    const auto corners = RunRectangleDialog(nullptr, c.p1, &c.p2, nullptr);
    ASSERT_TRUE(corners);
    ExpectCorners(*corners, c.corners);
  }
}

TEST_F(ElementEditDialogs, RectangleFromOnePointAsksSizesAndRemembersThem)
{
  bool stayedOpen = false;
  WhenDialogShows([&](HWND d) {
    EXPECT_TRUE(Checked(d, 1201)) << "frontal by default";
    EXPECT_EQ(GetDlgItemTextString(d, 1119), "0");
    Click(d, 1203);
    SetDlgItemText(d, 1119, "2");
    // A size of 0 is refused and takes the focus. A negative size is valid and draws towards the
    // other side: from z = 1 with -1 the far corners lie at z = 0.
    SetDlgItemText(d, 1120, "0");
    Press(d, IDOK);
    stayedOpen = IsWindowVisible(d);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, 1120));
    SetDlgItemText(d, 1120, "-1");
    Press(d, IDOK);
  });
  auto corners = RunRectangleDialog(nullptr, V(1, 1, 1), nullptr, nullptr);
  EXPECT_TRUE(stayedOpen);
  ASSERT_TRUE(corners);
  ExpectCorners(*corners, {V(1, 1, 1), V(3, 1, 1), V(3, 1, 0), V(1, 1, 0)});

  // The next rectangle opens on the remembered choice; a placement takes the corners to the world.
  cMatrix3D placement;
  // The placement moves by 10 along x after the corners are built, so the remembered sizes 2 and
  // -1 turn (0,0,0) into corners with x from 10 to 12.
  Matrix3DTranslate(placement, 10, 0, 0);
  WhenDialogShows([](HWND d) {
    EXPECT_TRUE(Checked(d, 1203));
    EXPECT_EQ(GetDlgItemTextString(d, 1119), "2.00");
    EXPECT_EQ(GetDlgItemTextString(d, 1120), "-1.00");
    Press(d, IDOK);
  });
  corners = RunRectangleDialog(nullptr, V(0, 0, 0), nullptr, &placement);
  ASSERT_TRUE(corners);
  ExpectCorners(*corners, {V(10, 0, 0), V(12, 0, 0), V(12, 0, -1), V(10, 0, -1)});

  // No radio checked: OK does nothing.
  WhenDialogShows([](HWND d) {
    // The remembered radio is preselected at opening, so it has to be unchecked to reach the state
    // without an orientation.
    CheckDlgButton(d, 1203, BST_UNCHECKED);
    Press(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d));
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunRectangleDialog(nullptr, V(0, 0, 0), nullptr, nullptr));
}

TEST_F(ElementEditDialogs, RegularPolygonCornersByOrientation)
{
  const cMatrix3D identity;
  struct Case {
    int orientation;
    std::vector<cVertex3D> corners;
  };
  const float h = 0.8660254f;
  // The corners start on the x axis and follow at equal angles, here 120 degrees. The second is
  // (cos 120, sin 120) = (-0.5, 0.866), which the lateral mapping turns into (0, 0.866, 0.5) and
  // the horizontal one into (-0.5, 0, 0.866).
  const Case cases[] = {
      {1201, {V(1, 0, 0), V(-0.5f, h, 0), V(-0.5f, -h, 0)}},
      {1202, {V(0, 0, -1), V(0, h, 0.5f), V(0, -h, 0.5f)}},  // (x, y, z) to (z, y, -x)
      {1204, {V(1, 0, 0), V(-0.5f, 0, h), V(-0.5f, 0, -h)}}, // (x, y, z) to (x, -z, y)
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.orientation);
    ExpectCorners(RegularPolygonCorners(V(0, 0, 0), identity, c.orientation, 1, 3), c.corners);
  }
  cMatrix3D placement;
  Matrix3DTranslate(placement, 0, 0, 2);
  // A radius of 2 around (1,0,0) puts the first corner at x = 3, and four sides step by 90
  // degrees. The placement then lifts the corners to z = 2.
  ExpectCorners(RegularPolygonCorners(V(1, 0, 0), placement, 1201, 2, 4),
                {V(3, 0, 2), V(1, 2, 2), V(-1, 0, 2), V(1, -2, 2)});
}

TEST_F(ElementEditDialogs, RegularPolygonDialogRefusesBadValuesAndSharesTheOrientationMemory)
{
  cElementEditDialogs dialogs;
  const cMatrix3D identity;
  // An attempt is counted when the dialog is still open and the focus is on the offending field,
  // so the expected 3 covers both conditions for each bad value.
  int refusals = 0;
  WhenDialogShows([&](HWND d) {
    EXPECT_TRUE(Checked(d, 1201));
    EXPECT_EQ(GetDlgItemTextString(d, 1203), "1.50") << "the distance of the first two points";
    // 2 and 256 sides are refused and 3 is accepted. The radius is tested with a valid side count,
    // so the focus can be on it for its own sake.
    SetDlgItemText(d, 1205, "2");
    Press(d, IDOK);
    refusals += IsWindowVisible(d) && GetFocus() == GetDlgItem(d, 1205);
    SetDlgItemText(d, 1205, "256");
    Press(d, IDOK);
    refusals += IsWindowVisible(d) && GetFocus() == GetDlgItem(d, 1205);
    SetDlgItemText(d, 1205, "3");
    SetDlgItemText(d, 1203, "0");
    Press(d, IDOK);
    refusals += IsWindowVisible(d) && GetFocus() == GetDlgItem(d, 1203);
    SetDlgItemText(d, 1203, "1");
    Press(d, IDOK);
  });
  const auto corners = dialogs.RegularPolygon(V(0, 0, 0), identity, 1.5f, nullptr);
  EXPECT_EQ(refusals, 3);
  ASSERT_TRUE(corners);
  ExpectCorners(*corners, {V(1, 0, 0), V(-0.5f, 0.8660254f, 0), V(-0.5f, -0.8660254f, 0)});
  // The accepted values are remembered, and the second dialog below opens with them.
  EXPECT_EQ(PolygonDialogMemory().sides, 3);

  // The rectangle's horizontal radio (1203) is remembered: no radio of this dialog is preselected.
  PolygonDialogMemory().orientationId = kIdRectHorizontal;
  WhenDialogShows([](HWND d) {
    for (int id : {1201, 1202, 1204})
      EXPECT_FALSE(Checked(d, id)) << id;
    EXPECT_EQ(GetDlgItemTextString(d, 1203), "1.00") << "the last radius";
    EXPECT_EQ(GetDlgItemTextString(d, 1205), "3");
    Press(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d)) << "no orientation: OK does nothing";
    Click(d, 1204);
    Press(d, IDOK);
  });
  // Without a suggested radius the dialog falls back on the remembered one, which is 1 from the
  // first run and not the 1.5 it was offered then.
  ASSERT_TRUE(dialogs.RegularPolygon(V(0, 0, 0), identity, std::nullopt, nullptr));
  // The horizontal choice of this dialog now replaces the rectangle's id in the memory that both
  // share.
  EXPECT_EQ(PolygonDialogMemory().orientationId, kIdPolygonHorizontal);
}

} // namespace
