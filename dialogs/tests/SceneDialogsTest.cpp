// "Rendu Symbole 3D" driven through its controls over a main window of 3D pages, and the symbol
// it builds and places.
#include "SceneDialogs.h"

#include "../../pages/tests/PageMainWindowDouble.h"
#include "DialogDriver.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "QtTestFixture.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cAtomPolyg2D.h"
#include "cRegistry.h"
#include "cView3D.h"

#include "MessageBox.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

using mdlt::testing::Enabled;

class SceneDialogs : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    // Runs before each test body, so the draw modes and 3D elements are registered before a page
    // or a box is created.
    RegisterOglDrawModes();
    RegisterElements3D();
  }
  cView3D *AddPage(cPageMainWindowDouble &main, const std::string &name)
  {
    auto page = std::make_unique<cView3D>();
    // The pointer is taken before the move, which leaves `page` empty. The main window owns the
    // page from then on, so the result is valid only while `main` keeps that tab.
    cView3D *raw = page.get();
    main.AppendTab(std::move(page), name);
    return raw;
  }
  static cAtomBox *Box(cView3D &page, float size, float x)
  {
    auto *box = new cAtomBox;
    Matrix3DScale(box->m_matrix, size, size, size);
    // The offset goes into the fourth row and is written after the scale, so x stays in page
    // units: size 4 at x = 50 sits at 50, not at 200. The page's list receives the new box.
    box->m_matrix(3, 0) = x;
    page.MainList().Append(box);
    return box;
  }
};

TEST_F(SceneDialogs, WithoutPagesTheSymbolDialogSaysSoAndCancels)
{
  cPageMainWindowDouble main;
  // The message log is shared between tests, and the count of one below holds only if it starts
  // empty.
  mdlt::ClearMessageBoxLog();
  cSymbol2DChoice choice;
  EXPECT_FALSE(RunSymbol2DDialog(main.MainWindow(), choice));
  ASSERT_EQ(mdlt::MessageBoxLog().size(), 1u);
  EXPECT_EQ(mdlt::MessageBoxLog()[0].request.text, "Pas de scène 3D à traiter");
}

// The options follow the chosen page: its selection, its two construction points and whether it
// holds anything; OK keeps the choices and the two settings.
TEST_F(SceneDialogs, TheSymbolDialogsOptionsFollowTheChosenPage)
{
  cPageMainWindowDouble main;
  cView3D *empty = AddPage(main, "Vide");
  cView3D *full = AddPage(main, "Scène");
  (void)empty;
  // One selected box and exactly two construction points meet the conditions of both options,
  // while the other page meets none.
  Box(*full, 10, 0)->Select(true);
  full->points.count = 2;
  // The two settings start with opposite values, so a dialog that mixed them up would show the
  // wrong checks. The top view starts off so that OK has something to change.
  RegWriteBool("SYMBOL2D-TOP", false);
  RegWriteBool("SYMBOL2D-COLOR", true);
  cSymbol2DChoice choice;
  bool sawEmpty = false;
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(SendDlgItemMessage(d, 1068, LB_GETCOUNT, 0, 0), 2);
    // Read before any choice is made in the list, so it describes the first page, the empty one,
    // which is current on opening.
    sawEmpty = !Enabled(d, IDOK) && !Enabled(d, 1222) && !Enabled(d, 1223);
    EXPECT_EQ(IsDlgButtonChecked(d, 1221), BST_CHECKED) << "the view follows SYMBOL2D-TOP";
    EXPECT_EQ(IsDlgButtonChecked(d, 1224), BST_CHECKED);
    SendDlgItemMessage(d, 1068, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL sends no notification to the parent, so the change is announced by hand.
    // Without this message the dialog would not learn of the new page and the options would keep
    // their old state.
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1068, LBN_SELCHANGE), LPARAM(GetDlgItem(d, 1068)));
    EXPECT_TRUE(Enabled(d, IDOK));
    EXPECT_TRUE(Enabled(d, 1222));
    EXPECT_TRUE(Enabled(d, 1223)) << "exactly two construction points";
    CheckDlgButton(d, 1222, BST_CHECKED);
    // CheckDlgButton changes only the button it names, so the two view buttons are set one by one
    // to keep just one of them checked.
    CheckDlgButton(d, 1220, BST_CHECKED);
    CheckDlgButton(d, 1221, BST_UNCHECKED);
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunSymbol2DDialog(main.MainWindow(), choice));
  EXPECT_TRUE(sawEmpty) << "an empty page disables OK and both options";
  EXPECT_EQ(choice.page, full);
  EXPECT_TRUE(choice.selectionOnly);
  EXPECT_TRUE(choice.topView);
  EXPECT_TRUE(choice.colourise);
  // Starts false, as the stored setting did, so true can come only from the value written on OK.
  bool top = false;
  EXPECT_TRUE(RegReadBool("SYMBOL2D-TOP", top));
  EXPECT_TRUE(top);

  // The box is still selected and the page is not empty, so the point count is the only thing that
  // changed since the first run.
  full->points.count = 3;
  WhenDialogShows([&](HWND d) {
    SendDlgItemMessage(d, 1068, LB_SETCURSEL, 1, 0);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(1068, LBN_SELCHANGE), LPARAM(GetDlgItem(d, 1068)));
    EXPECT_FALSE(Enabled(d, 1223)) << "three construction points: no volume";
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunSymbol2DDialog(main.MainWindow(), choice));
}

// A box seen from above is one polygon (its top), centred on the target after the frame's
// placement; two boxes make a group.
TEST_F(SceneDialogs, TheSymbolIsCentredOnTheTargetAndOneResultIsReturnedItself)
{
  cPageMainWindowDouble main;
  cView3D *page = AddPage(main, "Scène");
  Box(*page, 10, 0);
  cSymbol2DChoice choice;
  // The page is set directly, without the dialog; the other choices keep their default values.
  choice.page = page;
  std::unique_ptr<cAtom> one(BuildSymbol2D(nullptr, choice, 100, 50, nullptr));
  auto *polygon = dynamic_cast<cAtomPolyg2D *>(one.get());
  ASSERT_NE(polygon, nullptr);
  EXPECT_NE(polygon->selectionNumber, 0) << "selected";
  cExtentBox2D box;
  polygon->ExtentPoints2D(nullptr, box);
  EXPECT_NEAR((box.minX + box.maxX) / 2, 100, 1e-3);
  EXPECT_NEAR((box.minY + box.maxY) / 2, 50, 1e-3);
  // The width equals the box's size of 10, so centring moves the outline without scaling it.
  EXPECT_NEAR(box.maxX - box.minX, 10, 1e-3);

  // The second box lies well clear of the first, with sizes 10 and 4 and offsets 0 and 50, so
  // their outlines cannot touch and two results remain.
  Box(*page, 4, 50);
  cMatrix2D frame;
  // The target is 0 and the frame moves by 1000 in x, so the expected centre is 0 + 1000.
  frame.tx = 1000;
  std::unique_ptr<cAtom> two(BuildSymbol2D(nullptr, choice, 0, 0, &frame));
  auto *group = dynamic_cast<cAtomList *>(two.get());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Count(), 2);
  cExtentBox2D both;
  group->ExtentPoints2D(nullptr, both);
  // The group is centred as a whole: this is the middle of the extent of both polygons together,
  // not of either one.
  EXPECT_NEAR((both.minX + both.maxX) / 2, 1000, 1e-3) << "the user frame's placement comes first";
}

} // namespace
