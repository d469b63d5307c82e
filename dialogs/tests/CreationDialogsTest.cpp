// The creation dialogs driven by messages under the offscreen platform: the disc and cone
// dialogs, the 2D arc, rectangle, regular polygon and angle dialogs, and the generated
// forms of the cylinder and the sphere.
#include "Create3D.h"
#include "CreationDialogs.h"
#include "DialogDriver.h"
#include "FormsDouble.h"
#include "Elements3D.h"
#include "cAtomArc2D.h"

#include "QtTestFixture.h"
#include "WinMessages.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using namespace mdlt::win;
using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;

// Types into a field as the user does: the field's text replaced, its modified flag set.
using mdlt::testing::Type;
using mdlt::testing::Text;
using mdlt::testing::Checked;
using mdlt::testing::Enabled;

// Opens the studio's forms directly through forms, or through an element's Edit after
// InstallCreationDialogs. The forms are modal, so each test first hands WhenDialogShows the steps
// to perform, then makes the call that opens the dialog, and checks the values once it has
// returned.
class CreationDialogs : public mdlt::testing::QtTestFixture {
protected:
  // A reference, so the tests share the studio's own object instead of working on a copy.
  cCreationForms &forms = StudioCreationForms();
};

// ---- disc ----------------------------------------------------------------------------------------------

struct cDiscCase {
  const char *name;
  cDiscValues start;
  // A script that left the dialog open would keep the call in the test from returning.
  std::function<void(HWND)> drive; // ends with OK or Cancel
  // What Disc must return. The two fields below are the values expected afterwards, in the
  // cancelled case too.
  bool accepted;
  float angle;
  bool fullCircle;
};

class DiscDialog : public CreationDialogs, public ::testing::WithParamInterface<cDiscCase> {};

// Runs one row. The script runs inside the call to Disc, so the checks below see the values after
// the dialog has closed.
TEST_P(DiscDialog, Rows)
{
  const cDiscCase &c = GetParam();
  cDiscValues values = c.start;
  WhenDialogShows([&](HWND h) { c.drive(h); });
  EXPECT_EQ(forms.Disc(values, nullptr), c.accepted);
  EXPECT_FLOAT_EQ(values.angle, c.angle);
  EXPECT_EQ(values.fullCircle, c.fullCircle);
}

// A starting point away from the default full circle, so that a change of the check box or of the
// angle can be seen.
cDiscValues Quarter()
{
  cDiscValues v;
  v.angle = 90;
  v.fullCircle = false;
  return v;
}

// Rows are named by index, because test names in GoogleTest may not contain the spaces of the
// descriptions.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscDialog,
    ::testing::Values(
        cDiscCase{"angle 400 shows 360 and checks the full circle", Quarter(),
                  [](HWND h) {
                    EXPECT_EQ(Text(h, 1213), "90.00");
                    EXPECT_FALSE(Checked(h, 1247));
                    // The correction happens while typing: the field is rewritten to 360 and the
                    // box is ticked before OK is pressed.
                    Type(h, 1213, "400");
                    EXPECT_EQ(Text(h, 1213), "360.00");
                    EXPECT_TRUE(Checked(h, 1247));
                    Press(h, IDOK);
                  },
                  true, 360, true},
        cDiscCase{"full circle off and angle 0 refuse OK", cDiscValues{},
                  [](HWND h) {
                    // The default values describe a full circle, so the box starts ticked and the
                    // click below clears it.
                    EXPECT_TRUE(Checked(h, 1247));
                    SendMessage(GetDlgItem(h, 1247), BM_CLICK, 0, 0);
                    Type(h, 1213, "0");
                    Press(h, IDOK);
                    EXPECT_TRUE(IsWindowVisible(h)) << "an angle of 0 keeps the dialog open";
                    // The dialog stayed open after the refusal, so the same script can correct the
                    // field and press OK again.
                    Type(h, 1213, "45");
                    EXPECT_FALSE(Checked(h, 1247));
                    Press(h, IDOK);
                  },
                  true, 45, false},
        cDiscCase{"checking the full circle shows 360", Quarter(),
                  [](HWND h) {
                    SendMessage(GetDlgItem(h, 1247), BM_CLICK, 0, 0);
                    EXPECT_EQ(Text(h, 1213), "360.00");
                    Press(h, IDOK);
                  },
                  true, 360, true},
        cDiscCase{"cancel changes nothing", Quarter(),
                  [](HWND h) {
                    // The typed 30 must not reach the caller: the row expects the 90 it started
                    // with.
                    Type(h, 1213, "30");
                    Press(h, IDCANCEL);
                  },
                  false, 90, false}),
    [](const auto &info) { return "row" + std::to_string(info.index); });

TEST_F(CreationDialogs, DiscRadiusIsReadBackOnlyWhenTyped)
{
  cDiscValues values;
  // More digits than the two decimals shown. Reading "1.23" back from the field would lose them,
  // which the exact comparison below would catch.
  values.radius = 1.23456789f;
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(Text(h, 1135), "1.23");
    EXPECT_TRUE(Enabled(h, 1135));
    Press(h, IDOK);
  });
  ASSERT_TRUE(forms.Disc(values, nullptr));
  EXPECT_EQ(values.radius, 1.23456789f) << "an untouched field keeps the exact value";

  // The same values object is used again, so this round opens on the exact radius kept by the
  // first.
  WhenDialogShows([](HWND h) {
    Type(h, 1135, "0");
    Press(h, IDOK);
    EXPECT_TRUE(IsWindowVisible(h)) << "a radius of 0 is refused";
    Type(h, 1135, "2.5");
    Press(h, IDOK);
  });
  ASSERT_TRUE(forms.Disc(values, nullptr));
  EXPECT_EQ(values.radius, 2.5f);

  // Turns the radius field off; the first round showed it enabled by default.
  values.editable = false;
  WhenDialogShows([](HWND h) {
    EXPECT_FALSE(Enabled(h, 1135));
    Press(h, IDCANCEL);
  });
  EXPECT_FALSE(forms.Disc(values, nullptr));
}

// ---- cone ----------------------------------------------------------------------------------------------

TEST_F(CreationDialogs, ConeTopRadiusFollowsTheBaseUntilTyped)
{
  cConeValues values;
  values.height = 5;
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(Text(h, 1137), "5.00");
    EXPECT_EQ(Text(h, 1135), "1.00");
    EXPECT_EQ(Text(h, 1136), "1.00");
    // Typing the base radius copies it to the top field, until the user types in the top field
    // itself.
    Type(h, 1135, "2");
    EXPECT_EQ(Text(h, 1136), "2.00");
    Type(h, 1135, "3");
    EXPECT_EQ(Text(h, 1136), "3.00") << "still following";
    Type(h, 1136, "0.5");
    Type(h, 1135, "4");
    // The text is still "0.5", not "0.50": the dialog has not rewritten what the user typed.
    EXPECT_EQ(Text(h, 1136), "0.5") << "typed once, it stays";
    // A click on the top face box, which was ticked, so topFace comes back false while bottomFace
    // is left alone.
    SendMessage(GetDlgItem(h, 1175), BM_CLICK, 0, 0);
    Press(h, IDOK);
  });
  ASSERT_TRUE(forms.Cone(values, nullptr));
  EXPECT_FLOAT_EQ(values.radius, 4);
  EXPECT_FLOAT_EQ(values.topRadius, 0.5f);
  EXPECT_FLOAT_EQ(values.height, 5);
  EXPECT_FALSE(values.topFace);
  EXPECT_TRUE(values.bottomFace);
}

TEST_F(CreationDialogs, ConeRefusesAFlatConeAndANegativeTop)
{
  cConeValues values;
  WhenDialogShows([](HWND h) {
    // The default height is 0, so OK is refused before anything has been typed.
    Press(h, IDOK);
    EXPECT_TRUE(IsWindowVisible(h)) << "height 0";
    Type(h, 1137, "2");
    Type(h, 1136, "-1");
    Press(h, IDOK);
    EXPECT_TRUE(IsWindowVisible(h)) << "negative top radius";
    // A top radius of 0 is valid and gives a pointed cone; it is negative values that are refused.
    Type(h, 1136, "0");
    Press(h, IDOK);
  });
  ASSERT_TRUE(forms.Cone(values, nullptr));
  EXPECT_FLOAT_EQ(values.height, 2);
  EXPECT_FLOAT_EQ(values.topRadius, 0);
}

TEST_F(CreationDialogs, ConeEditShowsTheSizesDisabled)
{
  cConeValues values;
  // The case of an existing cone: sizes are shown disabled, while the angle and the faces can
  // still be changed.
  values.editable = false;
  values.angle = 180;
  values.fullCircle = false;
  values.bottomFace = false;
  WhenDialogShows([](HWND h) {
    for (int id : {1135, 1136, 1137})
      EXPECT_FALSE(Enabled(h, id)) << id;
    EXPECT_EQ(Text(h, 1137), "") << "no height shown";
    EXPECT_TRUE(Checked(h, 1175));
    EXPECT_FALSE(Checked(h, 1174));
    EXPECT_EQ(Text(h, 1213), "180.00");
    // The height is still 0 here, yet OK is accepted, so the size checks of a new cone do not
    // apply to this case.
    Press(h, IDOK);
  });
  ASSERT_TRUE(forms.Cone(values, nullptr));
  EXPECT_FLOAT_EQ(values.angle, 180);
  EXPECT_FALSE(values.bottomFace);
}

// ---- the 2D arc --------------------------------------------------------------------------------------

TEST_F(CreationDialogs, Arc2DClampsAFullTurnAndRefusesZero)
{
  // Connects the elements to the studio's forms, so that arc.Edit opens the dialog.
  InstallCreationDialogs();
  cAtomArc2D arc;
  // The element keeps its sweep in radians and the dialog shows degrees: 1 radian is 57.30.
  arc.sweep = 1.0f;
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(Text(h, 1213), "57.30");
    EXPECT_FALSE(Enabled(h, 1135)) << "the element's radius is fixed";
    Type(h, 1213, "0");
    Press(h, IDOK);
    EXPECT_TRUE(IsWindowVisible(h));
    // Cut to 360 degrees, which comes back as 2 pi, 6.2831853, in the element.
    Type(h, 1213, "400");
    SendMessage(GetDlgItem(h, 1212), BM_CLICK, 0, 0);
    Press(h, IDOK);
  });
  EXPECT_EQ(arc.Edit(nullptr, nullptr), 1);
  EXPECT_FLOAT_EQ(arc.sweep, float(6.28318530718));
  EXPECT_EQ(arc.status, cAtomArc2D::kSector);
}

// ---- 2D forms: rectangle, regular polygon, pointer, angle ----------------------------------------

TEST_F(CreationDialogs, RectangleReadsOnlyTheTypedSide)
{
  // A width with more digits than a field shows, to prove that a side the user leaves alone is not
  // read back from its text.
  float width = 1.23456789f, height = 2;
  WhenDialogShows([](HWND h) {
    // 1120 is the height; the width's field is not touched in this test.
    Type(h, 1120, "0");
    Press(h, IDOK);
    EXPECT_TRUE(IsWindowVisible(h)) << "a flat rectangle is refused";
    Type(h, 1120, "7");
    Press(h, IDOK);
  });
  ASSERT_TRUE(forms.Rectangle2D(width, height, nullptr));
  EXPECT_EQ(width, 1.23456789f);
  EXPECT_EQ(height, 7.0f);
}

TEST_F(CreationDialogs, RegularPolygonChecksRadiusThenSides)
{
  float radius = 0;
  int sides = 3;
  WhenDialogShows([](HWND h) {
    for (int id : {1201, 1202, 1204}) {
      EXPECT_FALSE(Enabled(h, id));
      EXPECT_FALSE(Checked(h, id)) << "no orientation is preselected";
    }
    // Radius and sides are checked in that order, and the focus goes to the field that was
    // refused. The radius starts at 0, so the first refusal lands on 1203.
    Press(h, IDOK);
    EXPECT_TRUE(IsWindowVisible(h)) << "radius 0";
    EXPECT_EQ(GetFocus(), GetDlgItem(h, 1203));
    Type(h, 1203, "2");
    // 256 is refused even though the radius is now valid, so the second refusal must land on 1205.
    Type(h, 1205, "256");
    Press(h, IDOK);
    EXPECT_TRUE(IsWindowVisible(h)) << "256 sides";
    EXPECT_EQ(GetFocus(), GetDlgItem(h, 1205));
    Type(h, 1205, "8");
    Press(h, IDOK);
  });
  ASSERT_TRUE(forms.RegularPolygon2D(radius, sides));
  EXPECT_FLOAT_EQ(radius, 2);
  EXPECT_EQ(sides, 8);
}

TEST_F(CreationDialogs, AxisAngle)
{
  double angle = 0;
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(GetWindowTextString(h), "Orienter les Axes");
    // A plain "0", without the two decimals of the disc's and cone's angle fields.
    EXPECT_EQ(Text(h, 1000), "0");
    Type(h, 1000, "37.5");
    Press(h, IDOK);
  });
  ASSERT_TRUE(forms.AxisAngle(angle, true));
  EXPECT_DOUBLE_EQ(angle, 37.5);
}

// ---- generated forms -------------------------------------------------------------------------------

TEST_F(CreationDialogs, CylinderFromThreePointsShowsBothFieldsDisabled)
{
  cConstruct3D set;
  // The first two points give the axis, 3 long. The third lies 2 away from it, so the radius is 2
  // and the diameter 4.
  SetPoints(set, {{0, 0, 0}, {0, 3, 0}, {2, 1, 0}});
  float length = 0, diameter = 0;
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(GetWindowTextString(h), "Cylindre");
    int edits = 0;
    // The form is generated, so the test finds its fields by window class instead of by fixed ids.
    // Both spellings of the class name are accepted.
    for (HWND child : GetChildWindows(h))
      if (GetClassNameString(child) == "Edit" || GetClassNameString(child) == "EDIT") {
        ++edits;
        EXPECT_FALSE(IsWindowEnabled(child));
      }
    EXPECT_EQ(edits, 2);
    Press(h, IDOK);
  });
  ASSERT_TRUE(AskCylinderSize(length, diameter, set));
  EXPECT_FLOAT_EQ(length, 3);
  EXPECT_FLOAT_EQ(diameter, 4);
}

TEST_F(CreationDialogs, SphereRadiusIsAPlainNumber)
{
  float radius = 0;
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(GetWindowTextString(h), "Sphere");
    EXPECT_EQ(Text(h, 1063), "Rayon");
    // The number is read as far as it goes: "2.5abc" gives 2.5 and the letters are ignored.
    Type(h, 1000, "2.5abc");
    Press(h, IDOK);
  });
  ASSERT_TRUE(AskSphereRadius(radius));
  EXPECT_FLOAT_EQ(radius, 2.5f);
}

} // namespace

// ---- pictures ---------------------------------------------------------------------------------------

// Each main creation dialog as it opens, saved as a picture: into MODELITH_DIALOG_SHOTS when set
// (for a person to look at), else into a temporary folder. The picture must hold the dialog.
TEST_F(CreationDialogs, PicturesOfTheMainDialogs)
{
  const char *folder = std::getenv("MODELITH_DIALOG_SHOTS");
  const std::string dir = folder ? folder : ::testing::TempDir();
  std::vector<std::string> saved;
  // Does not open anything: it registers what to do with the next dialog, so each call must stand
  // right before the one that opens the form.
  auto shoot = [&](const char *name) {
    // The name is captured by value because the callback runs after shoot has returned; the folder
    // and the list belong to the test and outlive it.
    WhenDialogShows([&, name](HWND h) {
      const std::string path = dir + "/" + name + ".png";
      EXPECT_TRUE(SaveWindowImage(h, path)) << path;
      saved.push_back(path);
      // Cancel closes the form, so the values below are not changed by taking the picture.
      Press(h, IDCANCEL);
    });
  };
  cDiscValues disc;
  shoot("disc");
  forms.Disc(disc, nullptr);
  cConeValues cone; // as the cone from two points 5 apart opens
  cone.height = 5;
  cone.sector = false;
  shoot("cone");
  forms.Cone(cone, nullptr);
  double angle = 0;
  shoot("orient-axes");
  forms.AxisAngle(angle, true);
  float w = 3, h = 2;
  shoot("rectangle-2d");
  forms.Rectangle2D(w, h, nullptr);
  cConstruct3D set;
  SetPoints(set, {{0, 0, 0}, {0, 3, 0}});
  float length = 0, diameter = 1;
  shoot("cylinder");
  AskCylinderSize(length, diameter, set);
  cAtomArc2D arc;
  // Needed before arc.Edit, which otherwise has no form to open; the calls above go to the forms
  // directly.
  InstallCreationDialogs();
  shoot("arc-2d");
  arc.Edit(nullptr, nullptr);
  // A path is added when a dialog shows, so a form that did not open leaves the list short.
  ASSERT_EQ(saved.size(), 6u);
  for (const std::string &path : saved) {
    // Reads the file back from disk, so an empty or unreadable picture fails, not just a missing
    // one.
    QImage image(QString::fromStdString(path));
    EXPECT_GT(image.width(), 100) << path;
    EXPECT_GT(image.height(), 40) << path;
  }
}

// Every generated form of the factories as the studio shows it: the format parses, each field has
// a variable of its kind, and OK gives what the points and the kept values say.
TEST_F(CreationDialogs, GeneratedFormsOpenWithTheirFields)
{
  struct cRow {
    const char *title;
    int32_t id;
    std::initializer_list<cVertex3D> points;
    bool built; // an element after OK on the offered values
  };
  // Kept sizes are shared by the whole program. Setting them here makes the offered values
  // independent of the tests that ran before.
  ShapeDefaults() = {};
  ShapeDefaults().box[0] = ShapeDefaults().box[1] = ShapeDefaults().box[2] = 2;
  BoxFactoryHeight = 1;
  const cRow rows[] = {
      {"Parallélépipède", ATOM_BOX3D, {{0, 0, 0}}, true},
      {"Parallélépipède", ATOM_BOX3D, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}}, true},
      {"Cylindre", ATOM_CYLINDER3D, {{0, 0, 0}, {0, 3, 0}, {1, 1, 0}}, true},
      {"Primitive Booléenne", ATOM_BOOL3D, {{0, 0, 0}, {1, 1, 1}}, false},          // no mesh builder here
      {"Primitive Booléenne", ATOM_BOOL3D, {{0, 0, 0}, {0, 0, 2}, {1, 0, 1}}, false}, // likewise
      {"Primitive Booléenne", ATOM_BOOL3D, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}}, false},
      {"Rotation génératrice", ATOM_ROT3D, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, false},
  };
  for (const cRow &row : rows) {
    SCOPED_TRACE(std::string(row.title) + " from " + std::to_string(row.points.size()) + " points");
    // Cleared for each row, so a box from an earlier row is not blamed on this one.
    mdlt::ClearMessageBoxLog();
    cConstruct3D set;
    SetPoints(set, row.points);
    // Rows that expect no element would also pass if the form never opened; this flag tells the
    // two apart.
    bool shown = false;
    WhenDialogShows([&](HWND h) {
      shown = true;
      EXPECT_EQ(GetWindowTextString(h), row.title);
      // Accepts the offered values as they are, so the result depends on the points and the kept
      // sizes alone.
      Press(h, IDOK);
    });
    // The test owns the element made by the factory; null is a normal outcome for the rows marked
    // false.
    std::unique_ptr<cAtom> element(CreateAtom3DFromPoints(set, nullptr, row.id, 0));
    EXPECT_TRUE(shown);
    EXPECT_EQ(element != nullptr, row.built);
    const auto boxes = BoxTexts();
    // The boolean outline without a mesh builder says so; nothing else shows a box.
    if (row.points.size() > 3 && row.id == ATOM_BOOL3D)
      EXPECT_EQ(boxes, std::vector<std::string>{"Please check construction points"});
    else
      EXPECT_TRUE(boxes.empty()) << boxes.front();
  }
  // The last form edits an existing box instead of making one, and so has its own title.
  cAtomBox box;
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(GetWindowTextString(h), "Modification Parallélépipède");
    Press(h, IDOK);
  });
  InstallCreationDialogs();
  EXPECT_EQ(box.Edit(nullptr, nullptr), 1);
  EXPECT_TRUE(BoxTexts().empty());
}
