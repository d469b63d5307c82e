// The rotation form and the revolution of a selected outline, the factory's tube and revolution
// kinds as the studio installs them, and the Bezier surface dialog driven through its controls.
#include "RevolutionForms.h"

#include "CreationForms.h"
#include "DialogDriver.h"
#include "FormsDouble.h"
#include "QtTestFixture.h"
#include "cAtomLine3D.h"
#include "cAtomRota3D1.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomTube3D.h"

#include "WinWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

const double kPi = 3.14159265358979323846;

class RevolutionForms : public mdlt::testing::QtTestFixture {
protected:
  cFormsDouble forms;
};

// The form answers each round with the next values; false ends it as Cancel.
struct Answer {
  float degrees;
  int faces;
  bool invert;
  bool ok = true;
};
// The form double keeps its own copy of the answers, but only the address of `shown`, so that
// vector must outlive the last form run. The list needs at least one answer, since the index below
// is clamped to its last entry.
void AnswerWith(cFormsDouble &forms, std::vector<Answer> answers, std::vector<float> *shown = nullptr)
{
  // The counter lives behind a shared pointer because a lambda that captures by copy cannot change
  // its captures, and copies of the stored function must go on counting together.
  auto round = std::make_shared<size_t>(0);
  forms.form = [=](const std::string &title, const std::string &, const std::vector<DialogTarget> &t) {
    EXPECT_EQ(title, "Rotation génératrice");
    // Read before the answer overwrites it, so `shown` receives the angle the form proposes, not
    // the one entered.
    if (shown)
      shown->push_back(*FloatTarget(t, 0));
    // Rounds past the end repeat the last answer: with two answers, rounds 0, 1, 2 give entries 0,
    // 1, 1.
    const Answer &a = answers[std::min(*round, answers.size() - 1)];
    ++*round;
    *FloatTarget(t, 0) = a.degrees;
    *std::get<int *>(t[1]) = a.faces;
    *BoolTarget(t, 2) = a.invert;
    // The targets are written even for Cancel, so a test can tell whether the caller discards
    // values from a cancelled form.
    return a.ok;
  };
}

TEST_F(RevolutionForms, RotationFormRefusesOneDegreeAndFaceCountsOutside3To72)
{
  // Each limit is tried from both sides while the other value stays legal: 1 against 1.01 and 360
  // against 361 degrees with 18 faces, then 2 against 3 and 72 against 73 faces at 90 degrees.
  struct Case {
    float degrees;
    int faces;
    bool accepted;
  } cases[] = {{1, 18, false}, {1.01f, 18, true}, {360, 18, true}, {361, 18, false},
               {90, 2, false}, {90, 3, true},     {90, 72, true},  {90, 73, false}};
  for (const Case &c : cases) {
    // The second answer ends the loop after a refusal. Without it the refused entry would be
    // repeated as the last answer and the form would be asked again without end.
    AnswerWith(forms, {{c.degrees, c.faces, false}, {45, 5, true, false}});
    forms.asked.clear();
    float degrees = 360;
    int32_t faces = 18;
    bool invert = false;
    EXPECT_EQ(RunRotationForm(degrees, faces, invert), c.accepted) << c.degrees << "°, " << c.faces;
    // An accepted entry takes one round. A refused one takes two: the refusal, then the Cancel
    // answer.
    EXPECT_EQ(forms.asked.size(), c.accepted ? 1u : 2u) << "a refused entry is asked again";
    if (c.accepted) {
      EXPECT_EQ(degrees, c.degrees);
      EXPECT_EQ(faces, c.faces);
    } else {
      // The cancelled round wrote 45 into the form's target, so 360 here shows that the form works
      // on its own copy until an entry is accepted.
      EXPECT_EQ(degrees, 360) << "Cancel leaves the values";
    }
  }
}

TEST_F(RevolutionForms, SelectedLineOfTwoVerticesTurnsIntoASolidAboutTheTwoPoints)
{
  // The line stands parallel to the y axis at distance 2, and a and b below lie on that axis, so
  // the expected radius is simply x = 2.
  const cVertex3D line[2] = {{2, 0, 0, 0, 0}, {2, 3, 0, 0, 0}};
  std::unique_ptr<cAtomLine3D> profile(cAtomLine3D::Create(2, line));
  const cVertex3D a{0, 0, 0, 7, 0}, b{0, 1, 0, 7, 0};
  std::vector<float> shown;
  AnswerWith(forms, {{90, 6, false}}, &shown);
  std::unique_ptr<cAtom> made(CreateRotationSolid(*profile, a, b));
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], 360) << "the form starts at a full turn";
  // The cast to a reference throws on another element type, which fails the test without a
  // separate null check.
  auto &solid = dynamic_cast<cAtomRota3D1 &>(*made);
  EXPECT_EQ(solid.faces, 6);
  // The form takes degrees while the solid keeps radians: 90 degrees become pi/2, about 1.5708.
  EXPECT_NEAR(solid.sweep, kPi / 2, 1e-6);
  ASSERT_EQ(solid.VertexCount(), 2);
  cVertex3D v;
  // Vertex 1 comes back in page coordinates as the line's own end (2, 3), whatever frame the solid
  // keeps its profile in.
  solid.GetVertex(1, &v);
  EXPECT_NEAR(v.x, 2, 1e-6);
  EXPECT_NEAR(v.y, 3, 1e-6);
  EXPECT_EQ(profile->vertices.size(), 2u) << "the line is not changed";

  // Inverted on request; Cancel gives nothing; an axis along the line gives nothing.
  AnswerWith(forms, {{360, 18, true}});
  std::unique_ptr<cAtom> inverted(CreateRotationSolid(*profile, a, b));
  ASSERT_NE(inverted, nullptr);
  // Inverting flips the sign of the profile's x. The comparison reads the first solid, which
  // `made` must therefore still own.
  EXPECT_EQ(dynamic_cast<cAtomRota3D1 &>(*inverted).profile[0].x, -solid.profile[0].x);
  AnswerWith(forms, {{360, 18, false, false}});
  EXPECT_EQ(CreateRotationSolid(*profile, a, b), nullptr);
  AnswerWith(forms, {{360, 18, false}});
  // With the line's own ends as the axis, both vertices lie at distance zero from it, so there is
  // no surface to sweep even though the form was accepted.
  EXPECT_EQ(CreateRotationSolid(*profile, line[0], line[1]), nullptr);
}

TEST_F(RevolutionForms, InstalledFactoryKindsBuildTubesAndSolids)
{
  // A copy, not a reference: the kinds are shared by the whole program, and the last line of the
  // test puts them back for the tests that follow.
  const cPendingKinds saved = PendingKinds();
  InstallTubeRevolutionDialogs();
  const cVertex3D path[3] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}};
  std::unique_ptr<cAtom> tube(PendingKinds().tube(3, path, 0.5f, 0x10214));
  auto *t = dynamic_cast<cAtomTube3D *>(tube.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->radius, 0.5f);
  EXPECT_EQ(t->flags, 0x10214);
  // The path lies in the plane z = 0, so its normal runs along z. Either direction is accepted.
  EXPECT_NEAR(std::fabs(t->normal.z), 1, 1e-6);
  // Two pairs of points on parallel vertical lines one unit apart, so the profile's x has size 1
  // and its sign alone shows the inversion.
  const cVertex3D profile[4] = {{1, 0, 0, 0, 0}, {1, 2, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}};
  std::unique_ptr<cAtom> solid(PendingKinds().revolution(4, profile, 8, kPi, true));
  auto *s = dynamic_cast<cAtomRota3D1 *>(solid.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->faces, 8);
  EXPECT_EQ(s->profile[0].x, -1) << "inverted";
  // A count of 3 on the same points gives null, so callers of this kind must be ready for no
  // element.
  EXPECT_EQ(PendingKinds().revolution(3, profile, 8, kPi, false), nullptr);
  PendingKinds() = saved;
}

TEST_F(RevolutionForms, BezierSurfaceDialogRefusesStepsOutside1To64)
{
  cAtomSurfBezier3D surface;
  surface.uSteps = 12;
  surface.vSteps = 20;
  surface.flags = cAtomSurfBezier3D::kCapFirstRow | cAtomSurfBezier3D::kCapLastColumn;
  struct {
    bool stayedOnZero = false, stayedOn65 = false;
  } seen;
  // Registered before the dialog runs, because the run call returns only once the dialog has
  // closed.
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(GetDlgItemTextString(d, 1000), "12");
    EXPECT_EQ(GetDlgItemTextString(d, 1001), "20");
    EXPECT_EQ(IsDlgButtonChecked(d, 1232), UINT(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, 1233), UINT(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, 1235), UINT(BST_CHECKED));
    SetDlgItemText(d, 1000, "0");
    Press(d, IDOK);
    // A refused OK must leave the window open; the steps after it go on using the same controls.
    seen.stayedOnZero = IsWindowVisible(d);
    // The first field now holds its upper limit, so the next refusal can come only from the 65 in
    // the second.
    SetDlgItemText(d, 1000, "64");
    SetDlgItemText(d, 1001, "65");
    Press(d, IDOK);
    seen.stayedOn65 = IsWindowVisible(d);
    SetDlgItemText(d, 1001, "1");
    CheckDlgButton(d, 1232, BST_UNCHECKED);
    CheckDlgButton(d, 1234, BST_CHECKED);
    Press(d, IDOK);
  });
  EXPECT_EQ(RunBezierSurfaceDialog(surface, nullptr), 1);
  EXPECT_TRUE(seen.stayedOnZero);
  EXPECT_TRUE(seen.stayedOn65);
  EXPECT_EQ(surface.uSteps, 64);
  EXPECT_EQ(surface.vSteps, 1);
  // Clearing 1232 drops the first row's cap, checking 1234 adds the first column's, and the
  // untouched 1235 keeps the last column's.
  EXPECT_EQ(surface.flags, cAtomSurfBezier3D::kCapFirstColumn | cAtomSurfBezier3D::kCapLastColumn);

  WhenDialogShows([](HWND d) {
    SetDlgItemText(d, 1000, "5");
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunBezierSurfaceDialog(surface, nullptr), 0);
  // The 5 typed before Cancel is dropped and the 64 from the earlier OK remains.
  EXPECT_EQ(surface.uSteps, 64);
}

} // namespace
