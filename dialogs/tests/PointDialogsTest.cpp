// The cursor and construction point dialogs, the attraction rules, the vertical camera and the
// group status, driven through their controls under the offscreen platform.
#include "PointDialogs.h"

#include "DialogDriver.h"
#include "MessageBox.h"
#include "QtTestFixture.h"
#include "cAtomList.h"
#include "cConstruct.h"
#include "cRegistry.h"
#include "cVertex.h"

#include "WinCommCtrl.h"
#include "WinQt.h"

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

using mdlt::testing::Checked;
using mdlt::testing::Enabled;
using mdlt::testing::Click;
using mdlt::testing::Type;
using mdlt::testing::Text;

cVertex3D V(float x, float y, float z = 0)
{
  cVertex3D v;
  v.x = x, v.y = y, v.z = z;
  return v;
}

// Gives a missing value a text of its own, so that a test can tell it from an empty one.
std::string Stored(const char *name)
{
  std::string out;
  return RegReadString(name, out, 64) ? out : std::string("<none>");
}

class PointDialogs : public mdlt::testing::QtTestFixture {
protected:
  // The dialogs keep their values in the registry, so leftovers of an earlier test would change
  // what they open with. Of the attraction sets, only 0 (ATTRACT) and 3 (ATTRACT3) are cleared,
  // the two that the tests use.
  void SetUp() override
  {
    for (const char *value : {"CAMERA_RADIUS3D", "CAMERA_H3D", "CAMERA_USEH3D", "DLG_GOPOS_3D.WINRECT"})
      RegDeleteValue(value);
    for (int i = 0; i < 32; ++i) {
      RegDeleteValue(("ATTRACT[" + std::to_string(i) + "]").c_str());
      RegDeleteValue(("ATTRACT3[" + std::to_string(i) + "]").c_str());
    }
    // Emptied so that the last logged message can only come from the running test.
    mdlt::ClearMessageBoxLog();
  }
};

// ---- point editor -----------------------------------------------------------------------------------

cConstruct3D FivePoints()
{
  // Point i is (i, 10i, 100i), so point 3 reads 3, 30, 300 and a coordinate tells which point and
  // axis it came from. The ids run from 41 to 45 to follow the points through edits.
  cConstruct3D points;
  for (int i = 1; i <= 5; ++i) {
    cVector3D p{float(i), float(10 * i), float(100 * i)};
    points.AddPoint(uint16_t(0), p, false, false);
    points.points[i - 1].id = uint16_t(40 + i);
  }
  return points;
}

TEST_F(PointDialogs, EditorShowsEditsDeletesAndInserts)
{
  cConstruct3D points = FivePoints();
  points.points[2].y = 0;
  const float cursor[3] = {7, 8, 9};
  // The editor works on the caller's points while it is open: the checks in here already see the
  // changes, and closing with IDCANCEL at the end does not take them back.
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(Text(d, 1472), "5") << "opens on the last point";
    EXPECT_EQ(Text(d, 1000), "5.0000");
    EXPECT_EQ(Text(d, 1002), "500.0000");
    Type(d, 1472, "3");
    EXPECT_EQ(Text(d, 1001), "0.0000") << "zero with its four decimals, as the other point forms show it";
    // Numbers are counted from 1, so with five points both 7 and 0 name none. The coordinate
    // fields and the buttons that act on a point are then disabled, and a valid number enables
    // them again.
    Type(d, 1472, "7");
    EXPECT_FALSE(Enabled(d, 1000));
    EXPECT_FALSE(Enabled(d, 1026));
    EXPECT_FALSE(Enabled(d, 1043));
    Type(d, 1472, "0");
    EXPECT_FALSE(Enabled(d, 1002));
    Type(d, 1472, "2");
    EXPECT_TRUE(Enabled(d, 1002));
    Click(d, 1043); // SHIFT
    EXPECT_EQ(points.points[1].flags, 0x8000);
    EXPECT_EQ(points.points[1].id, 0) << "a stored point loses its id";
    Type(d, 1001, "21");
    EXPECT_FLOAT_EQ(points.points[1].y, 21);
    // A number parser may well accept "nan", so the refusal is tested on its own: x keeps the 2 it
    // had.
    Type(d, 1000, "nan");
    EXPECT_FLOAT_EQ(points.points[1].x, 2) << "a value that is no number never reaches the point";
    // Point 3 moves up into place 2 while the number in the field stays, hence 3.0000 in the x
    // field.
    Press(d, 1026); // delete point 2
    EXPECT_EQ(points.count, 4);
    EXPECT_EQ(Text(d, 1000), "3.0000") << "the new point 2 shows";
    Type(d, 1472, "1");
    // Insertion puts the cursor's position before the chosen point. The list becomes the cursor,
    // then the former points 1, 3, 4 and 5, which makes five again.
    Press(d, 1027); // insert at 1
    Press(d, IDCANCEL);
  });
  RunPointEditor(nullptr, points, true, cursor);
  ASSERT_EQ(points.count, 5);
  EXPECT_EQ((std::vector<float>{points.points[0].x, points.points[0].y, points.points[0].z}), (std::vector<float>{7, 8, 9}));
  EXPECT_EQ(points.points[0].flags, 0);
  EXPECT_FLOAT_EQ(points.points[1].x, 1);
  EXPECT_FLOAT_EQ(points.points[2].x, 3);
  EXPECT_EQ(points.points[1].id, 41) << "untouched points keep their ids";
}

// With 256 points Insert wrote past the array; it is refused now.
TEST_F(PointDialogs, EditorInsertRefusedWhenFull)
{
  cConstruct2D points;
  // x equals the index, so the first and last points reveal a shift or an overwrite.
  for (int i = 0; i < kMaxConstructPoints; ++i)
    ASSERT_TRUE(points.AddPoint(0, cPoint2D{float(i), 0}));
  // No stored point has a negative x, so an inserted cursor would show at once in the first place.
  const float cursor[3] = {-1, -1, 0};
  WhenDialogShows([&](HWND d) {
    Type(d, 1472, "1");
    EXPECT_FALSE(Enabled(d, 1002)) << "no Z in 2D";
    Press(d, 1027);
    Press(d, IDCANCEL);
  });
  RunPointEditor(nullptr, points, false, cursor);
  EXPECT_EQ(points.count, kMaxConstructPoints);
  EXPECT_FLOAT_EQ(points.points[0].x, 0);
  EXPECT_FLOAT_EQ(points.points[255].x, 255);
}

// ---- go to position, intersection, polar ----------------------------------------------------------

TEST_F(PointDialogs, GoToPositionCodes)
{
  cGoToPositionArea area;
  area.is3D = true;
  // The box runs from 0 to 10, 4 and 6, so its centre is (5, 2, 3). That is what the code C must
  // give; y and z of the cursor lie there already, and x moves from 1 to 5.
  area.extentMax[0] = 10, area.extentMax[1] = 4, area.extentMax[2] = 6;
  for (int i = 0; i < 3; ++i)
    area.extentMin[i] = 0;
  const cVertex3D points[2] = {V(1, 1, 1), V(2, 2, 2)};
  float cursor[3] = {1, 2, 3};

  WhenDialogShows([](HWND d) {
    Type(d, 1000, "C");
    Press(d, IDOK);
  });
  EXPECT_TRUE(RunGoToPositionDialog(nullptr, area, points, 2, cursor));
  EXPECT_EQ((std::vector<float>{cursor[0], cursor[1], cursor[2]}), (std::vector<float>{5, 2, 3}));

  // A 2D view refuses F: message 40032 with the code up to it, the dialog stays open.
  area.is3D = false;
  WhenDialogShows([](HWND d) {
    // L is accepted in a 2D view and reading stops at F, so the message quotes "LF" without the 2.
    Type(d, 1000, "LF2");
    Press(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d)) << "the dialog stays open";
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunGoToPositionDialog(nullptr, area, points, 2, cursor));
  const auto log = mdlt::MessageBoxLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().request.text, "Erreur de syntaxe: LF <- ?");

  // A point beyond the count leaves the cursor.
  WhenDialogShows([](HWND d) {
    // Two points are given, so 3 names none. The cursor keeps the 5 from the first run.
    Type(d, 1000, "3");
    Press(d, IDOK);
  });
  EXPECT_FALSE(RunGoToPositionDialog(nullptr, area, points, 2, cursor));
  EXPECT_FLOAT_EQ(cursor[0], 5);
}

TEST_F(PointDialogs, IntersectionProposesAndRefuses)
{
  // Both points have y and z of 0, so the line through them runs along X.
  const cVertex3D points[2] = {V(0, 0, 0), V(1, 0, 0)};
  float cursor[3] = {7, 8, 3};
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(Text(d, 1288), "0");
    EXPECT_EQ(Text(d, 1001), "");
    EXPECT_EQ(Text(d, 1003), "2");
    Type(d, 1001, "-5"); // below -1: refused, never an index before the points
    Press(d, IDOK);
  });
  EXPECT_FALSE(RunIntersectionDialog(nullptr, true, points, 2, cursor));
  EXPECT_FLOAT_EQ(cursor[1], 8);
  // Accepting the proposed values keeps the cursor's x of 7, while y goes from 8 and z from 3 to
  // 0, the values the two points share.
  WhenDialogShows([](HWND d) { Press(d, IDOK); });
  EXPECT_TRUE(RunIntersectionDialog(nullptr, true, points, 2, cursor));
  EXPECT_EQ((std::vector<float>{cursor[0], cursor[1], cursor[2]}), (std::vector<float>{7, 0, 0}));
}

TEST_F(PointDialogs, PolarDialogModes)
{
  // An axis of -1 stands for a 2D view, where the turn about Z is chosen and the X choice is
  // disabled.
  int axis = -1;
  double angle = 0, length = 4;
  WhenDialogShows([](HWND d) {
    EXPECT_TRUE(Checked(d, 1055)) << "a 2D view turns about Z";
    EXPECT_FALSE(Enabled(d, 1052));
    EXPECT_TRUE(Checked(d, 1179));
    EXPECT_TRUE(Enabled(d, 1001));
    Click(d, 1001); // diagonal
    // With the diagonal chosen, this field takes the third side of a triangle whose other sides
    // are the reference length 3 and the length 4. As 3 + 4 = 7, a side of 9 cannot close it.
    Type(d, 1213, "9");
    Press(d, IDOK); // no triangle with sides 3, 4, 9: stays
    EXPECT_TRUE(IsWindowVisible(d));
    // Sides 3, 4 and 5 form a right angle, since 9 + 16 = 25. The minus sign is no part of the
    // length but turns the angle the other way, which gives -90 degrees.
    Type(d, 1213, "-5");
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunPolarMoveDialog(nullptr, 3, axis, angle, length));
  EXPECT_NEAR(angle, -std::numbers::pi / 2, 1e-6);
  EXPECT_EQ(length, 4);

  // An axis of 0 opens on X with the choice free. The reference length passed below is 0, so no
  // triangle can be formed.
  axis = 0;
  WhenDialogShows([](HWND d) {
    EXPECT_TRUE(Checked(d, 1052));
    EXPECT_FALSE(Enabled(d, 1001)) << "no reference length, no diagonal";
    Type(d, 1213, "90");
    Type(d, 1137, "0");
    Press(d, IDOK);
  });
  EXPECT_FALSE(RunPolarMoveDialog(nullptr, 0, axis, angle, length)) << "a zero length cancels";
}

// ---- attraction rules -------------------------------------------------------------------------------

TEST_F(PointDialogs, AttractionEntriesAndApplyTexts)
{
  // The number is rewritten with two decimals in seven columns and the label follows: 85 becomes
  // two blanks and 85.00, and -12.5 becomes one blank and -12.50.
  EXPECT_EQ(AttractionEntryText("85 plan de travail"), "  85.00 plan de travail");
  EXPECT_EQ(AttractionEntryText("-12.5 socle"), " -12.50 socle");
  EXPECT_EQ(AttractionEntryText("1e300 huge"), "") << "too long for the 32-character value";
  EXPECT_EQ(AttractionEntryText("inf"), "");
  EXPECT_EQ(AttractionEntryText("nan x"), "");
  // Seven columns, a blank and 40 letters would make 48 characters. A long label is cut to 32,
  // whereas a number that does not fit is refused altogether.
  EXPECT_EQ(AttractionEntryText("90 " + std::string(40, 'x')).size(), 32u);
  struct Case {
    const char *text;
    uint32_t axis, flags;
    float value;
  };
  // The flags are the axis bit plus 128, and 8 is added when a minus follows the number. In "-30 -
  // dessus" the first minus is the sign and the second sets the 8; "-30" alone does not set it.
  for (const Case &c : {Case{"215-", 2, 2 | 128 | 8, 215}, Case{"215", 2, 2 | 128, 215},
                        Case{"  85.00 plan de travail", 2, 2 | 128, 85}, Case{"-30 - dessus", 4, 4 | 128 | 8, -30},
                        Case{"-30", 1, 1 | 128, -30}}) {
    uint32_t flags = 0;
    float value = 0;
    ASSERT_TRUE(AttractionApplyText(c.text, c.axis, flags, value)) << c.text;
    EXPECT_EQ(flags, c.flags) << c.text;
    EXPECT_FLOAT_EQ(value, c.value) << c.text;
  }
  uint32_t flags = 0;
  float value = 0;
  // The largest float is about 3.4e38, so the text is a valid number that the value still cannot
  // hold.
  EXPECT_FALSE(AttractionApplyText("1e60", 2, flags, value)) << "beyond a float";
}

TEST_F(PointDialogs, AttractionSetsStoredAndApplied)
{
  // Set 0 holds five entries; the last is deleted and a set switch stores the rest.
  for (int i = 0; i < 5; ++i) {
    // The entries read "  10.00 e0" to "  14.00 e4" and are written without a closing zero.
    const std::string entry = "  " + std::to_string(10 + i) + ".00 e" + std::to_string(i);
    RegWriteBinary(("ATTRACT[" + std::to_string(i) + "]").c_str(), entry.data(), int(entry.size()));
  }
  // Axis bit 2 goes with the cursor's y. Its value of 12 matches the third entry, which is why
  // index 2 is expected to be chosen.
  uint32_t flags = 2;
  float cursor[3] = {1, 12, 3};
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(SendDlgItemMessage(d, 1231, CB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(SendDlgItemMessage(d, 1231, CB_GETCURSEL, 0, 0), 2) << "the entry of the value is chosen";
    EXPECT_EQ(Text(d, 1231), "12.00");
    // The value's text is selected, so that typing replaces it (typed 85 gave 12.0085), and the
    // apply button says so.
    QWidget *combo = WidgetOfWindow(GetDlgItem(d, 1231));
    QLineEdit *field = combo ? combo->findChild<QLineEdit *>() : nullptr;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->selectedText().toStdString(), "12.00");
    EXPECT_EQ(Text(d, IDOK), "Appliquer");
    SendDlgItemMessage(d, 1231, CB_SETCURSEL, 4, 0);
    Press(d, 1124);
    // Set C (3): empty; one entry added, then back to set 0.
    SendDlgItemMessage(d, 1418, LB_SETCURSEL, 3, 0);
    // Setting the list's selection by message sends no notification, unlike a user's click. The
    // test sends LBN_SELCHANGE itself, or the dialog would not learn of the switch.
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1418, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 1418)));
    EXPECT_EQ(SendDlgItemMessage(d, 1231, CB_GETCOUNT, 0, 0), 0);
    SetDlgItemText(d, 1231, "85 plan de travail");
    Press(d, 1123);
    SendDlgItemMessage(d, 1418, LB_SETCURSEL, 0, 0);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1418, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 1418)));
    EXPECT_EQ(SendDlgItemMessage(d, 1231, CB_GETCOUNT, 0, 0), 4);
    // The applied text need not be an entry of the set. The trailing minus adds the 8 to the
    // flags, and y becomes 215.
    SetDlgItemText(d, 1231, "215-");
    Press(d, IDOK);
  });
  ASSERT_EQ(RunAttractionRuleDialog(nullptr, flags, cursor), IDOK);
  EXPECT_EQ(flags, 2u | 128u | 8u);
  EXPECT_FLOAT_EQ(cursor[1], 215);
  EXPECT_EQ(Stored("ATTRACT3[0]"), "  85.00 plan de travail");
  // With the last of the five entries deleted, indexes 0 to 3 remain, and the value that was at
  // index 4 must be gone from the registry too.
  EXPECT_EQ(Stored("ATTRACT[3]"), "  13.00 e3");
  EXPECT_EQ(Stored("ATTRACT[4]"), "<none>") << "entries past the count are deleted";

  // The X axis disables the set controls and applies the cursor's x; "Désactiver" answers 3.
  WhenDialogShows([](HWND d) {
    Click(d, 1052);
    EXPECT_FALSE(Enabled(d, 1418));
    EXPECT_FALSE(Enabled(d, 1123));
    EXPECT_EQ(Text(d, 1231), "1.00");
    Press(d, IDOK);
  });
  // Set back to the bare Y axis, because the run before left 2 | 128 | 8 here. The click on X must
  // then replace the 2 by 1.
  flags = 2;
  ASSERT_EQ(RunAttractionRuleDialog(nullptr, flags, cursor), IDOK);
  EXPECT_EQ(flags, 1u | 128u);
  EXPECT_FLOAT_EQ(cursor[0], 1);
  // The dialog answers with the number of the button and leaves the flags as the last run set
  // them.
  WhenDialogShows([](HWND d) { Press(d, 3); });
  EXPECT_EQ(RunAttractionRuleDialog(nullptr, flags, cursor), 3);
  EXPECT_EQ(flags, 1u | 128u) << "the caller clears the active bit";
}

// ---- camera and group -------------------------------------------------------------------------------

TEST_F(PointDialogs, VerticalCameraStoresItsValues)
{
  // A marker unlike the height of 50 passed in: if the dialog stored the height although it is not
  // forced, 50 would be read back below.
  RegWriteDouble("CAMERA_H3D", 123);
  float radius = 20, height = 50;
  bool force = true;
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(Text(d, 1203), "20.00");
    EXPECT_TRUE(Checked(d, 1232));
    Click(d, 1232);
    Type(d, 1203, "300");
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunVerticalCameraDialog(nullptr, radius, force, height));
  EXPECT_EQ(radius, 300);
  EXPECT_FALSE(force);
  float stored = 0;
  ASSERT_TRUE(RegReadFloat("CAMERA_RADIUS3D", stored));
  EXPECT_EQ(stored, 300);
  ASSERT_TRUE(RegReadFloat("CAMERA_H3D", stored));
  EXPECT_EQ(stored, 123) << "an unforced height is not written";
  // Starts as the opposite of the expected value, so a false can only come from the registry.
  bool use = true;
  ASSERT_TRUE(RegReadBool("CAMERA_USEH3D", use));
  EXPECT_FALSE(use);

  // A radius of 0 frames nothing: refused, the dialog stays.
  WhenDialogShows([](HWND d) {
    Type(d, 1203, "0");
    Press(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d));
    Press(d, IDCANCEL);
  });
  // The refused 0 must not reach the caller, so the radius is still the 300 accepted before.
  EXPECT_FALSE(RunVerticalCameraDialog(nullptr, radius, force, height));
  EXPECT_EQ(radius, 300);
}

TEST_F(PointDialogs, GroupStatusThroughTheGroupsEdit)
{
  // Connects the dialog to the group's own Edit, which the test calls instead of running the
  // dialog directly.
  InstallPointDialogs();
  cAtomList group;
  // A bit that neither check box stands for. It survives Cancel, but OK replaces the flags as a
  // whole: the two boxes give 1 + 2 = 3 and 0x40 is dropped.
  group.flags = 0x40;
  WhenDialogShows([](HWND d) {
    EXPECT_FALSE(Checked(d, 1232));
    Click(d, 1232);
    Click(d, 1233);
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(group.Edit(nullptr, nullptr), 0);
  EXPECT_EQ(group.flags, 0x40);
  WhenDialogShows([](HWND d) {
    Click(d, 1232);
    Click(d, 1233);
    Press(d, IDOK);
  });
  EXPECT_EQ(group.Edit(nullptr, nullptr), 1);
  EXPECT_EQ(group.flags, 3) << "exactly the two bits";
  // Takes the dialog off the groups again, since the connection would otherwise outlast this test.
  SetGroupEditDialog({});
}

} // namespace
