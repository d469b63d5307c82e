// "Rendu Filaire Sélection 3D" driven through its controls over a main window of 3D pages: its
// refusals, the selection text and the options' states, a run to its result, and Cancel while
// the worker runs.
#include "SceneRenderDialogs.h"

#include "../../pages/tests/PageMainWindowDouble.h"
#include "DialogDriver.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "HiddenLines.h"
#include "QtTestFixture.h"
#include "cAtomBox.h"
#include "cAtomLine2D.h"
#include "cAtomList.h"
#include "cView3D.h"

#include "MessageBox.h"
#include "WinWindow.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)); }
std::string Text(HWND d, int id) { return GetDlgItemTextString(d, id); }

class SceneRenderDialogs : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    QtTestFixture::SetUp();
    RegisterOglDrawModes();
    RegisterElements3D();
    RenderLinesChoices() = {};
    HlrRun.deviceConfig = nullptr;
  }
  cView3D *AddPage(const std::string &name)
  {
    auto page = std::make_unique<cView3D>();
    cView3D *raw = page.get();
    main.AppendTab(std::move(page), name);
    return raw;
  }
  static cAtomBox *Box(cView3D &page, float size, float x, bool selected)
  {
    auto *box = new cAtomBox;
    Matrix3DScale(box->m_matrix, size, size, size);
    box->m_matrix(3, 0) = x;
    page.MainList().Append(box);
    box->Select(selected);
    return box;
  }
  cPageMainWindowDouble main;
};

TEST_F(SceneRenderDialogs, WithoutA3DPageOrASelectionTheDialogSaysSo)
{
  struct Case {
    bool page, selected;
    const char *message;
  };
  for (const Case &c : {Case{false, false, "Pas de scène 3D à traiter"}, Case{true, false, "Please select some 3D object"}}) {
    if (c.page && main.PageCount() == 0)
      Box(*AddPage("Scène"), 1, 0, c.selected);
    mdlt::ClearMessageBoxLog();
    EXPECT_EQ(RunRenderLinesDialog(main.MainWindow()), nullptr);
    ASSERT_EQ(mdlt::MessageBoxLog().size(), 1u) << c.message;
    EXPECT_EQ(mdlt::MessageBoxLog()[0].request.text, c.message);
  }
}

// One named element shows its name and leaves the separate box off; a run from the front gives
// its rectangle, centred on the selection.
TEST_F(SceneRenderDialogs, ARunFromTheFrontGivesTheSelectionsOutlineAboutItsCentre)
{
  cView3D *page = AddPage("Scène");
  Box(*page, 4, 10, true)->SetName("caisse", false);
  Box(*page, 1, 50, false);
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(Text(d, 1060), "caisse");
    EXPECT_FALSE(Enabled(d, 1044)) << "one element: nothing to separate";
    EXPECT_FALSE(Enabled(d, 1042)) << "no two construction points: no section";
    EXPECT_EQ(SendDlgItemMessage(d, 1016, CB_GETCURSEL, 0, 0), 1);
    char entry[64] = {};
    SendDlgItemMessage(d, 1016, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, "Face Avant");
    SendDlgItemMessage(d, 1016, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, "Dessus");
    Press(d, IDOK);
  });
  std::unique_ptr<cAtom> result(RunRenderLinesDialog(main.MainWindow()));
  auto *line = dynamic_cast<cAtomLine2D *>(result.get());
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line->Name(), "CAISSE");
  for (const cVertex2D &v : line->vertices) {
    EXPECT_LE(std::fabs(v.x), 2.001f);
    EXPECT_LE(std::fabs(v.y), 2.001f);
    EXPECT_TRUE(std::fabs(std::fabs(v.x) - 2) < 1e-3 || std::fabs(std::fabs(v.y) - 2) < 1e-3) << v.x << ", " << v.y;
  }
}

// Two selected elements with the separate box: a group of two; from above each polyline takes
// its element's rotation.
TEST_F(SceneRenderDialogs, SeparateElementsFromAboveGiveAGroupCarryingTheirRotations)
{
  cView3D *page = AddPage("Scène");
  Box(*page, 2, 0, true)->roty = 0.5;
  Box(*page, 2, 10, true)->roty = 0.5;
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(Text(d, 1060), "<selection>");
    EXPECT_TRUE(Enabled(d, 1044));
    CheckDlgButton(d, 1044, BST_CHECKED);
    SendDlgItemMessage(d, 1016, CB_SETCURSEL, 3, 0);
    Press(d, IDOK);
  });
  std::unique_ptr<cAtom> result(RunRenderLinesDialog(main.MainWindow()));
  auto *group = dynamic_cast<cAtomList *>(result.get());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Count(), 2);
  for (cAtom *e = group->First(); e; e = e->next)
    EXPECT_DOUBLE_EQ(e->roty, 0.5);
  EXPECT_EQ(RenderLinesChoices().orientation, 3) << "kept for the next run";
  EXPECT_TRUE(RenderLinesChoices().separate);
}

// Cancel while the worker runs raises the flag; the worker's notice ends the dialog empty.
TEST_F(SceneRenderDialogs, CancelWhileTheWorkerRunsEndsWithNothing)
{
  cView3D *page = AddPage("Scène");
  for (int k = 0; k < 400; ++k)
    Box(*page, 1, float(k) * 1.5f, true);
  WhenDialogShows([&](HWND d) {
    Press(d, IDOK);
    EXPECT_FALSE(Enabled(d, IDOK)) << "only Cancel while working";
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(RunRenderLinesDialog(main.MainWindow()), nullptr);
  EXPECT_TRUE(HlrRun.cancel);
}

TEST(HiddenLineJobMatrix, CavalierShearFollowsTheOrientation)
{
  cView3D page;
  auto *box = new cAtomBox;
  page.MainList().Append(box); // unit box: centre (0.5, 0.5, 0.5)
  box->Select(true);
  struct Case {
    int orientation, cavalier;
    cVector3D in, out;
  };
  const Case cases[] = {
      {1, 0, {1, 0.5f, 0.5f}, {0.5f, 0, 0}},
      {3, 0, {0.5f, 1, 0.5f}, {0, 0, 0.5f}},   // from above: up comes towards the viewer
      {1, 1, {0.5f, 0.5f, 1}, {-0.1f, -0.1f, 0.5f}},
      {1, 2, {0.5f, 0.5f, 1}, {0.1f, -0.1f, 0.5f}},
  };
  for (const Case &c : cases) {
    const cMatrix3D m = HiddenLineJobMatrix(page, box, c.orientation, c.cavalier);
    cVector3D p = c.in;
    Matrix3DTransformPoint(m, p);
    EXPECT_NEAR(p.x, c.out.x, 1e-5) << c.orientation << " " << c.cavalier;
    EXPECT_NEAR(p.y, c.out.y, 1e-5) << c.orientation << " " << c.cavalier;
    EXPECT_NEAR(p.z, c.out.z, 1e-5) << c.orientation << " " << c.cavalier;
  }
}

} // namespace
