// "Murs & Ouvertures", "Ouverture" and "Schéma Murs" driven through their controls: the shown
// angle, lengths typed or left alone, the closing segment, openings created, refused and deleted,
// and outlines typed as rows.
#include "WallsDialogs.h"

#include "DialogDriver.h"
#include "MessageBox.h"
#include "MessageBoxes.h"
#include "QtTestFixture.h"
#include "cAtomWalls3D.h"
#include "cConstruct.h"
#include "cDlg.h"

#include "WinCommCtrl.h"
#include "WinQt.h"
#include "WinWindow.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

// Builds walls from x, z pairs. The outline is made of 2D vertices, so z is stored in each point's
// y, and the tests below read it back from there.
std::unique_ptr<cAtomWalls3D> Walls(std::initializer_list<std::pair<float, float>> xz, int32_t flags = 2)
{
  auto walls = std::make_unique<cAtomWalls3D>();
  for (const auto &[x, z] : xz)
    walls->outline.push_back(cVertex2D{x, z, 0, 0});
  walls->flags = flags;
  return walls;
}

// Types `text` into edit `id` as the user would: the control's modified flag is set.
void EnterText(HWND dialog, int id, const char *text)
{
  // The text goes in first, because setting an edit's text clears its modified flag. In the other
  // order the dialog would take the field as left alone.
  SetDlgItemText(dialog, id, text);
  SendMessage(GetDlgItem(dialog, id), EM_SETMODIFY, 1, 0);
}

// Sets the tick only; no command reaches the dialog. The tests follow it with Press on the same id
// so that the dialog acts on the new state.
void Check(HWND dialog, int id) { CheckDlgButton(dialog, id, BST_CHECKED); }
using mdlt::testing::Enabled;

// Runs the walls dialog over `walls`, hands it to `drive`, then closes it.
void RunWalls(cAtomWalls3D &walls, std::function<void(HWND)> drive, cConstruct3D *points = nullptr)
{
  // Armed before the dialog runs, since RunWallsDialog returns only after the dialog has closed.
  // Button 8 closes it, so the callers can check the walls as soon as this returns.
  WhenDialogShows([drive](HWND d) {
    drive(d);
    Press(d, 8);
  });
  RunWallsDialog(nullptr, walls, points);
}

// The opening dialog over the walls dialog, once it shows.
void WhenOpeningShows(std::function<void(HWND)> drive)
{
  // Must be called before the press that opens the dialog, because that press does not return
  // while the opening dialog is up. The walls dialog is a visible top-level window too, so the
  // title tells the two apart. If none matches, drive never runs and the test fails.
  RunLater([drive] {
    for (HWND h : GetTopLevelWindows())
      if (GetClassNameString(h) == "#32770" && IsWindowVisible(h) && GetWindowTextString(h) == "Ouverture") {
        drive(h);
        return;
      }
    ADD_FAILURE() << "no opening dialog";
  });
}

class WallsDialogs : public mdlt::testing::QtTestFixture {
protected:
  // The unit mode is a global, so it is put back even when a test stops half way; otherwise later
  // tests would read their lengths in feet and inches.
  void TearDown() override { FeetInchMode = false; }
};

} // namespace

TEST_F(WallsDialogs, AngleIsTheTurnInDegreesInEveryUnitMode)
{
  // Segment directions 0 and 90 degrees (GetSegmentAngle): the second shows 0 - 90 + 360.
  auto walls = Walls({{0, 0}, {100, 0}, {100, -100}});
  // Segment 1 runs from (100, 0) to (100, -100). Heading towards -z counts as +90 degrees, a sign
  // the expected coordinates of the other tests depend on too.
  ASSERT_NEAR(walls->GetSegmentAngle(1), std::numbers::pi / 2, 1e-6);
  for (bool feetInches : {false, true}) {
    FeetInchMode = feetInches;
    // The index counts from 0 and the caption from 1, so segment 1 reads "2 / 3". Three points
    // give three segments because the closing one is counted.
    walls->highlightedSegment = 1;
    std::string angle, length, caption;
    RunWalls(*walls, [&](HWND d) {
      angle = GetDlgItemTextString(d, 1213);
      length = GetDlgItemTextString(d, 1117);
      caption = GetDlgItemTextString(d, 1128);
    });
    EXPECT_EQ(angle, "270.00") << (feetInches ? "feet and inches" : "decimal");
    EXPECT_EQ(caption, "Murs : 2 / 3 ");
    // The length is compared in decimal mode only, as its text depends on the unit mode; the angle
    // must read the same in both.
    if (!feetInches) {
      EXPECT_EQ(length, "100.00");
    }
  }
}

TEST_F(WallsDialogs, ApplyMovesOnlyWhatWasTyped)
{
  struct Case {
    const char *what;
    int segment;
    const char *length; // null: untouched
    const char *angle;
    // The outline after Apply, as x, z. Lengthening segment 1 from 50.456 to 60 shifts point 2 by
    // 9.544 in z and takes point 3 along, so both end at 60. Turning segment 0 to 90 degrees
    // swings point 1 about point 0 to (0, -100.123) and leaves points 2 and 3 where they were.
    std::vector<std::pair<float, float>> expected;
  } cases[] = {
      {"untouched fields keep every point", 1, nullptr, nullptr, {{0, 0}, {100.123f, 0}, {100.123f, 50.456f}, {0, 50.456f}}},
      {"length 0 beeps and keeps the length", 0, "0", nullptr, {{0, 0}, {100.123f, 0}, {100.123f, 50.456f}, {0, 50.456f}}},
      {"segment 1 of 4 longer moves points 2 and 3", 1, "60", nullptr,
       {{0, 0}, {100.123f, 0}, {100.123f, 60}, {0, 60}}},
      {"segment 0 turned to 90 degrees", 0, nullptr, "90", {{0, 0}, {0, -100.123f}, {100.123f, 50.456f}, {0, 50.456f}}},
  };
  for (const Case &c : cases) {
    // The third decimals are deliberate: the field shows 100.12, so an Apply that read back an
    // untouched field would turn 100.123 into 100.12.
    auto walls = Walls({{0, 0}, {100.123f, 0}, {100.123f, 50.456f}, {0, 50.456f}}, 3);
    // A segment's gap flag sits on the point it starts from. Point 2 is among those moved by the
    // longer segment 1, so its flag must survive the move.
    walls->outline[2].flags = kWallGap;
    walls->highlightedSegment = c.segment;
    std::string shown;
    RunWalls(*walls, [&](HWND d) {
      if (c.length)
        EnterText(d, 1117, c.length);
      if (c.angle)
        EnterText(d, 1213, c.angle);
      Press(d, 6);
      // Read while the dialog is still open, since its controls are gone once RunWalls returns.
      shown = GetDlgItemTextString(d, 1117);
    });
    ASSERT_EQ(walls->outline.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(walls->outline[i].x, c.expected[i].first, 1e-3) << c.what << ", point " << i;
      EXPECT_NEAR(walls->outline[i].y, c.expected[i].second, 1e-3) << c.what << ", point " << i;
    }
    if (c.length && std::string(c.length) == "0") {
      EXPECT_EQ(shown, "100.12") << "the length is shown again";
    }
    EXPECT_EQ(walls->outline[2].flags, kWallGap) << c.what << ": segment 2 stays invisible";
    if (!c.length && !c.angle) {
      // An exact comparison, as the 1e-3 tolerance above is too loose to prove that the stored
      // value was not rewritten.
      EXPECT_EQ(walls->outline[1].x, 100.123f) << "full precision kept";
    }
  }
}

TEST_F(WallsDialogs, ClosingAndInvisibleTicksKeepThePoints)
{
  auto walls = Walls({{0, 0}, {100.123f, 0}, {100.123f, 50.456f}});
  // Starts as true so that the check below fails if the dialog never ran.
  bool closingEnabled = true;
  std::string caption;
  // Button 1127 steps to the next segment. The outline starts open and is closed first, so that
  // two steps from segment 0 reach the closing segment, which runs from point 2 back to point 0.
  RunWalls(*walls, [&](HWND d) {
    Check(d, 1115);
    Press(d, 1115);
    Press(d, 1127); // segment 1
    Check(d, 1116);
    Press(d, 1116);
    Press(d, 1127); // segment 2, the closing one
    closingEnabled = Enabled(d, 1117) || Enabled(d, 1213);
    caption = GetDlgItemTextString(d, 1128);
    // Text can be set in a disabled edit, so this puts a changed length in front of Apply. Taking
    // it would move an end of the closing segment, which both neighbouring walls share.
    EnterText(d, 1117, "10");
    Press(d, 6);
  });
  EXPECT_EQ(walls->flags & cAtomWalls3D::kClosed, cAtomWalls3D::kClosed);
  EXPECT_EQ(walls->outline[1].flags, kWallGap);
  EXPECT_FALSE(closingEnabled) << "the closing segment's length and angle are shown, not edited";
  EXPECT_EQ(caption, "Murs : 3 / 3 *");
  EXPECT_EQ(walls->outline[1].x, 100.123f);
  EXPECT_EQ(walls->outline[2].y, 50.456f) << "Apply never changes the closing segment";
}

TEST_F(WallsDialogs, OpeningsAreCreatedCheckedAndDeleted)
{
  auto walls = Walls({{0, 0}, {400, 0}, {400, 300}}, 2);
  walls->height = 250;
  struct Row {
    const char *width;
    bool kept;
  } rows[] = {{"90", true}, {"0", false}, {"120", true}};
  std::string x, xEnd, yTop, group;
  bool stepEnabled = false;
  RunWalls(*walls, [&](HWND d) {
    // Each pass arms the handler and then presses 1123, which opens the dialog. The row can be
    // captured by reference because the handler runs before that press returns.
    for (const Row &r : rows) {
      WhenOpeningShows([&r](HWND o) {
        EnterText(o, 1000, "50");
        EnterText(o, 1001, "90");
        EnterText(o, 1119, r.width);
        EnterText(o, 1120, "100");
        EXPECT_FALSE(Enabled(o, 1124)) << "nothing to remove without a dressing";
        Press(o, 1);
      });
      Press(d, 1123);
    }
    // These fields describe the current opening, which after the loop is the newest one, 120 wide,
    // at the front of the list. The distances to the far end and to the top come from the 400 long
    // segment and the height of 250.
    x = GetDlgItemTextString(d, 1000);
    xEnd = GetDlgItemTextString(d, 1002);
    yTop = GetDlgItemTextString(d, 1003);
    group = GetDlgItemTextString(d, 1129);
    stepEnabled = Enabled(d, 1121);
  });
  ASSERT_EQ(walls->openings.size(), 2u) << "a zero width is dropped";
  EXPECT_EQ(walls->openings[0].width, 120) << "new openings go to the front";
  EXPECT_EQ(walls->openings[0].segment, 0);
  EXPECT_EQ(walls->openings[1].sill, 90);
  EXPECT_EQ(x, "50.00");
  EXPECT_EQ(xEnd, "230.00") << "400 - 50 - 120";
  EXPECT_EQ(yTop, "60.00") << "250 - 90 - 100";
  EXPECT_EQ(group, "&Ouvertures : 1 / 2");
  EXPECT_TRUE(stepEnabled);

  // "Supp" asks first; No keeps the opening.
  int asked = 0;
  {
    // Answers No to the first question and Yes to the second, so two presses of 1124 remove one
    // opening. The front one, 120 wide, goes and the 90 wide one stays.
    mdlt::cScopedMessageBoxPresenter answers([&asked](const mdlt::cMessageBoxRequest &request) {
      EXPECT_EQ(request.text, "Confirmer la suppression.");
      EXPECT_EQ(mdlt::MessageBoxDefaultAnswer(request.style), mdlt::IDNO) << "No is the default";
      return ++asked > 1 ? mdlt::IDYES : mdlt::IDNO;
    });
    RunWalls(*walls, [&](HWND d) {
      Press(d, 1124);
      Press(d, 1124);
    });
  }
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(walls->openings.size(), 1u);
  EXPECT_EQ(walls->openings[0].width, 90);
}

TEST_F(WallsDialogs, TheThousandAndFirstOpeningIsRefused)
{
  auto walls = Walls({{0, 0}, {400, 0}});
  // Fills the list directly up to the limit. The opening typed below has valid sizes, so only the
  // limit can be the reason it is refused.
  for (size_t k = 0; k < cAtomWalls3D::kMaxOpenings; ++k) {
    WallOpening o;
    o.width = o.height = 1;
    o.segment = 1;
    walls->openings.push_back(std::move(o));
  }
  RunWalls(*walls, [&](HWND d) {
    // The opening dialog must still appear when the list is full, or this helper reports a
    // failure; the refusal shows only in the unchanged count.
    WhenOpeningShows([](HWND o) {
      EnterText(o, 1119, "10");
      EnterText(o, 1120, "10");
      Press(o, 1);
    });
    Press(d, 1123);
  });
  EXPECT_EQ(walls->openings.size(), cAtomWalls3D::kMaxOpenings);
}

TEST_F(WallsDialogs, SchemaRowsMakeTheOutline)
{
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, const char *>> rows;
    std::vector<std::pair<float, float>> expected; // x, z from the start point (10, 5, 20)
  } cases[] = {
      {"square by turns", {{"100", "0"}, {"100", "*90"}, {"100", "*90"}, {"100", "*90"}},
       {{10, 20}, {110, 20}, {110, -80}, {10, -80}, {10, 20}}},
      {"right angle by the diagonal", {{"100", "0"}, {"100", "/141.42"}}, {{10, 20}, {110, 20}, {110, 120}}},
      {"rows stop at the first empty length", {{"50", "180"}, {"", ""}, {"70", "0"}}, {{10, 20}, {-40, 20}}},
  };
  for (const Case &c : cases) {
    std::vector<cVertex3D> points;
    WhenDialogShows([&c](HWND d) {
      int row = 0;
      for (const auto &[length, angle] : c.rows) {
        // Each row takes two consecutive ids, length then angle: row 0 uses 1253 and 1254, row 1
        // uses 1255 and 1256.
        SetDlgItemText(d, 1253 + 2 * row, length);
        SetDlgItemText(d, 1254 + 2 * row, angle);
        ++row;
      }
      Press(d, 1);
    });
    cVertex3D start;
    start.x = 10, start.y = 5, start.z = 20;
    ASSERT_TRUE(RunWallsSchemaDialog(nullptr, &start, points)) << c.what;
    ASSERT_EQ(points.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < points.size(); ++i) {
      // The tolerance absorbs the rounded diagonal: 141.42 instead of 141.4214 turns the second
      // wall by about 0.00002 radians, some 0.002 at its far end.
      EXPECT_NEAR(points[i].x, c.expected[i].first, 0.05) << c.what << ", point " << i;
      EXPECT_NEAR(points[i].z, c.expected[i].second, 0.05) << c.what << ", point " << i;
      EXPECT_EQ(points[i].y, 5);
    }
  }
  // A first row of length 0 cannot be confirmed: OK leaves the dialog open.
  bool stillOpen = false;
  // Cancel (2) has to follow the refused OK, or the dialog would stay open and the run below would
  // never return.
  WhenDialogShows([&](HWND d) {
    SetDlgItemText(d, 1253, "0");
    Press(d, 1);
    stillOpen = IsWindowVisible(d);
    Press(d, 2);
  });
  std::vector<cVertex3D> none;
  EXPECT_FALSE(RunWallsSchemaDialog(nullptr, nullptr, none));
  EXPECT_TRUE(stillOpen);
}

TEST_F(WallsDialogs, SchemaPreviewDrawsTheRows)
{
  // Two rows: a corner from the start point; the preview shows the outline and a red X at its
  // start on its light background, and only the background once no row is valid.
  struct Look {
    int red = 0, dark = 0, background = 0;
  };
  // Counts the preview's pixels by colour; blended edge pixels fall in no class. Without a preview
  // widget all counts stay 0, which is why the empty picture is also required to have background
  // pixels.
  auto look = [](HWND d) {
    Look seen;
    QWidget *preview = WidgetOfWindow(GetDlgItem(d, 1317));
    if (!preview)
      return seen;
    const QImage image = preview->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() == 255 && c.green() == 0 && c.blue() == 0)
          ++seen.red;
        else if (c.red() < 80 && c.green() < 80 && c.blue() < 80)
          ++seen.dark;
        else if (c.red() == 250 && c.green() == 250 && c.blue() == 255)
          ++seen.background;
      }
    return seen;
  };
  Look drawn, empty;
  WhenDialogShows([&](HWND d) {
    SetDlgItemText(d, 1253, "100");
    SetDlgItemText(d, 1254, "0");
    SetDlgItemText(d, 1255, "100");
    SetDlgItemText(d, 1256, "*90");
    QtTestFixture::ProcessEvents();
    QtTestFixture::ProcessEvents();
    drawn = look(d);
    // Row 2 still holds a length of 100, but rows count only up to the first one without a length,
    // so nothing is left to draw.
    SetDlgItemText(d, 1253, "0");
    QtTestFixture::ProcessEvents();
    QtTestFixture::ProcessEvents();
    empty = look(d);
    Press(d, 2);
  });
  std::vector<cVertex3D> points;
  EXPECT_FALSE(RunWallsSchemaDialog(nullptr, nullptr, points));
  EXPECT_EQ(drawn.red, 5) << "the X at the start point";
  EXPECT_GT(drawn.dark, 100) << "the two walls";
  EXPECT_GT(drawn.background, 1000);
  EXPECT_EQ(empty.red + empty.dark, 0) << "no valid row: the background only";
  EXPECT_GT(empty.background, 1000);
}

TEST_F(WallsDialogs, SchemaAngleForms)
{
  struct Case {
    const char *text;
    // Headings are in radians, while typed angles are in degrees. "45" ignores the previous
    // heading of 1 and "*90" adds to it. The slash forms give the diagonal across both walls: with
    // 100, 100 and 141.42 the law of cosines gives a corner of about 90 degrees, added to the
    // reversed heading for "/" and subtracted for "\". A comma works as the decimal sign, and 500
    // exceeds the 200 that both walls span.
    double previous, previousLength, length, expected;
  } cases[] = {
      {"", 1, 100, 100, 0},
      {"45", 1, 100, 100, std::numbers::pi / 4},
      {"*90", 1, 100, 100, 1 + std::numbers::pi / 2},
      {"/141.42", 0, 100, 100, std::numbers::pi + std::acos((2e4 - 141.42 * 141.42) / 2e4)},
      {"\\141,42", 0, 100, 100, std::numbers::pi - std::acos((2e4 - 141.42 * 141.42) / 2e4)},
      {"/500", 0, 100, 100, 0}, // no triangle has that diagonal
      {"/10", 0, 0, 100, 0},    // the row before has no length
  };
  for (const Case &c : cases)
    EXPECT_NEAR(WallsSchemaRowAngle(2, c.text, c.previous, c.previousLength, c.length), c.expected, 1e-6) << c.text;
  EXPECT_NEAR(WallsSchemaRowAngle(1, "*90", 0, 0, 100), 0, 1e-9) << "row 1 is a plain number of degrees";
}

TEST_F(WallsDialogs, CapSegmentPlacesTheConstructionPoints)
{
  auto walls = Walls({{0, 0}, {100, 0}, {100, 100}});
  // Segment 1 runs from (100, 0) to (100, 100), so the frame's origin is expected at its start and
  // the first axis along +z.
  walls->highlightedSegment = 1;
  cConstruct3D points;
  RunWalls(
      *walls,
      [](HWND d) {
        Check(d, 1233);
        Press(d, 1233);
      },
      &points);
  ASSERT_TRUE(points.frameSet);
  EXPECT_FLOAT_EQ(points.origin[0], 100);
  EXPECT_FLOAT_EQ(points.origin[2], 0);
  // The matrix keeps each axis in three consecutive values: m[2] is the z part of the first axis
  // and m[5] the y part of the second.
  EXPECT_NEAR(points.axes.m[2], 1, 1e-6) << "the first axis runs along the wall (+z)";
  EXPECT_NEAR(points.axes.m[5], 1, 1e-6) << "the second axis up";
}
