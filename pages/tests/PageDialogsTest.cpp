// The new-page and rename dialogs driven through their controls: proposed names, the name rules
// (case, 31 characters, UTF-8), the kinds, and moving tabs.
#include "PageDialogs.h"

#include "DialogDriver.h"
#include "MessageBox.h"
#include "PageMainWindowDouble.h"
#include "QtTestFixture.h"
#include "ResIni.h"
#include "cPageWinBase.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Page double whose kind is fixed when it is built. SetUp makes every page factory build this
// type, so a test may cast a page that the dialog made back to it and read the number of toolbar
// builds.
class cKindPage : public cPageWinBase {
public:
  explicit cKindPage(int kind) : kind(kind) {}
  int GetKind() override { return kind; }
  void BuildScriptToolbar() override { ++toolbarBuilds; }
  int kind;
  int toolbarBuilds = 0;
};

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;

using mdlt::testing::Enabled;
using mdlt::testing::Checked;

// The page factories outlive a test, so the fixture swaps in its own for the three kinds and puts
// the earlier ones back afterwards. The main window double is a member, so each test gets its own
// tabs, selection and modified flag.
class PageDialogs : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    ResIniReset();
    for (int kind : {kPageKind2D, kPageKind3D, kPageKindNote})
      previous[kind] = InstallPageFactory(kind, [kind] { return std::make_unique<cKindPage>(kind); });
    // Boxes() returns the whole log, so it has to start empty for the counts in the tests to hold.
    mdlt::ClearMessageBoxLog();
  }
  void TearDown() override
  {
    // The earlier factories are moved out, which leaves the map of no further use; it ends with
    // the fixture.
    for (auto &[kind, factory] : previous)
      InstallPageFactory(kind, std::move(factory));
  }
  // Adds pages with windows named by `names` (kinds from `kinds`, 2D when shorter); `current` selected.
  void AddPages(std::vector<std::string> names, int current, std::vector<int> kinds = {})
  {
    for (size_t i = 0; i < names.size(); ++i) {
      auto page = std::make_unique<cKindPage>(i < kinds.size() ? kinds[i] : kPageKind2D);
      // The page needs a real window here because the tests compare its title with the tab text.
      // An ASSERT leaves only this helper, not the test that called it.
      ASSERT_NE(page->CreatePageWindow(main.Desk()), nullptr);
      // The title has to be set before the move on the next line, after which `page` is null.
      SetWindowText(page->hWnd, names[i].c_str());
      main.AppendTab(std::move(page), names[i]);
    }
    // Set directly and not through ActivatePage, so `activations` holds only what the dialog does.
    main.current = current;
  }
  std::vector<std::string> Boxes()
  {
    std::vector<std::string> texts;
    for (const auto &record : mdlt::MessageBoxLog())
      texts.push_back(record.request.text);
    return texts;
  }

  cPageMainWindowDouble main;
  std::map<int, cPageFactory> previous;
};

// The proposed number is one more than the page count: three pages give "Page 4". The handler is
// registered first because RunNewPageDialog returns only once the dialog has closed.
TEST_F(PageDialogs, NewPageProposesTheNextNumberAndMakesThePage)
{
  AddPages({"A", "B", "C"}, 0);
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(GetDlgItemTextString(h, 1033), "Page 4");
    EXPECT_TRUE(Checked(h, 1035)) << "2D is proposed";
    EXPECT_FALSE(Enabled(h, 1026));
    EXPECT_FALSE(Enabled(h, 1027));
    // CheckDlgButton changes one button and leaves its neighbours alone, so 2D is cleared by hand
    // before 3D is checked.
    CheckDlgButton(h, 1035, BST_UNCHECKED);
    CheckDlgButton(h, 1034, BST_CHECKED);
    SetDlgItemText(h, 1033, "Plan");
    Press(h, IDOK);
  });
  ASSERT_TRUE(RunNewPageDialog(main));
  ASSERT_EQ(main.PageCount(), 4);
  auto *page = static_cast<cKindPage *>(main.PageAt(3));
  EXPECT_EQ(page->GetKind(), kPageKind3D);
  EXPECT_EQ(main.TabText(3), "Plan");
  EXPECT_EQ(GetWindowTextString(page->hWnd), "Plan");
  EXPECT_EQ(page->toolbarBuilds, 1);
  EXPECT_EQ(main.CurrentTab(), 3);
  // The page in front is hidden before the new one is shown, and nothing else is activated.
  EXPECT_EQ(main.activations, (std::vector<std::string>{"-A", "+Plan"}));
  EXPECT_TRUE(Boxes().empty());
}

struct cNameCase {
  const char *name;
  std::string typed;
  bool accepted;
  std::string kept; // the name the page gets when accepted
};

class NewPageNameTest : public PageDialogs, public ::testing::WithParamInterface<cNameCase> {};

// Two pages exist beforehand, so an accepted name makes a third and a refused one leaves two. One
// of them starts with an accented capital to show that the comparison ignores case beyond ASCII
// too.
TEST_P(NewPageNameTest, RefusesTakenAndEmptyNamesAndCutsLongOnes)
{
  const cNameCase &c = GetParam();
  AddPages({"Page 1", "Étage"}, 0);
  WhenDialogShows([&](HWND h) {
    SetDlgItemText(h, 1033, c.typed.c_str());
    Press(h, IDOK);
    if (!c.accepted) {
      EXPECT_TRUE(IsWindowVisible(h)) << "a refused name keeps the dialog open";
      // A refused name does not end the dialog, so without this Cancel the call below would not
      // return.
      Press(h, IDCANCEL);
    }
  });
  EXPECT_EQ(RunNewPageDialog(main), c.accepted);
  if (c.accepted) {
    ASSERT_EQ(main.PageCount(), 3);
    EXPECT_EQ(main.TabText(2), c.kept);
    EXPECT_TRUE(Boxes().empty());
  } else {
    EXPECT_EQ(main.PageCount(), 2);
    ASSERT_EQ(Boxes().size(), 1u);
    // The message starts with the name as typed, so for an empty name it begins with the colon.
    EXPECT_EQ(Boxes()[0], c.typed + ": Cette reférence est déja utilisée");
  }
}

// "page 1" and "éTAGE" collide with the existing pages in other letters. Forty letters are cut to
// 31; in the last case 32 characters lose only the final "z", as the limit counts characters and
// not bytes.
INSTANTIATE_TEST_SUITE_P(
    Names, NewPageNameTest,
    ::testing::Values(cNameCase{"otherCase", "page 1", false, ""}, cNameCase{"accentedOtherCase", "éTAGE", false, ""},
                      cNameCase{"empty", "", false, ""}, cNameCase{"free", "Page 2", true, "Page 2"},
                      cNameCase{"cutAt31", std::string(40, 'x'), true, std::string(31, 'x')},
                      // 30 letters and an accented one make 31 characters (32 bytes): kept whole.
                      cNameCase{"utf8Kept", std::string(30, 'a') + "éz", true, std::string(30, 'a') + "é"}),
    [](const auto &info) { return std::string(info.param.name); });

struct cMoveCase {
  const char *name;
  int current;
  std::vector<int> presses; // 1026 "<", 1027 ">"
  std::string order;
  int selected;
};

class RenameMoveTest : public PageDialogs, public ::testing::WithParamInterface<cMoveCase> {};

// Each arrow press changes the tab order at once, and Cancel does not undo it. The result is still
// false and the modified flag stays clear, because no name was changed.
TEST_P(RenameMoveTest, MovesTheTabAndKeepsMovesAfterCancel)
{
  const cMoveCase &c = GetParam();
  AddPages({"A", "B", "C", "D"}, c.current);
  WhenDialogShows([&](HWND h) {
    for (int id : c.presses)
      Press(h, id);
    Press(h, IDCANCEL);
  });
  EXPECT_FALSE(RunRenamePageDialog(main));
  EXPECT_EQ(main.Order(), c.order);
  EXPECT_EQ(main.CurrentTab(), c.selected);
  EXPECT_FALSE(main.modified);
}

// The two ends wrap differently. Left from the first place exchanges the first and last tabs, A B
// C D giving D B C A; right from the last place brings D to the front and shifts the others,
// giving D A B C. The selection follows the moved tab in both.
INSTANTIATE_TEST_SUITE_P(Moves, RenameMoveTest,
                         ::testing::Values(cMoveCase{"firstLeftWraps", 0, {1026}, "D B C A", 3},
                                           cMoveCase{"lastRightToFront", 3, {1027}, "D A B C", 0},
                                           cMoveCase{"middleLeft", 2, {1026}, "A C B D", 1},
                                           cMoveCase{"middleRightTwice", 1, {1027, 1027}, "A C D B", 3},
                                           cMoveCase{"roundTrip", 1, {1026, 1027}, "A B C D", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The name check skips the page being renamed, so "PLAN" is accepted for "Plan" while "COUPE"
// collides with another tab. The kind is shown but cannot be changed here.
TEST_F(PageDialogs, RenameTakesANewNameOrItsOwnAndRefusesAnother)
{
  AddPages({"Plan", "Coupe", "Notes"}, 0, {kPageKind3D, kPageKind2D, kPageKindNote});
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(GetWindowTextString(h), "Renommer Vue");
    EXPECT_EQ(GetDlgItemTextString(h, 1033), "Plan");
    EXPECT_TRUE(Checked(h, 1034));
    EXPECT_FALSE(Enabled(h, 1034));
    EXPECT_FALSE(Enabled(h, 1035));
    EXPECT_TRUE(Enabled(h, 1026));
    SetDlgItemText(h, 1033, "COUPE");
    Press(h, IDOK); // taken by another page: refused
    // The refused name must leave the dialog alive, since the next steps type into the same
    // window.
    ASSERT_TRUE(IsWindow(h));
    SetDlgItemText(h, 1033, "PLAN");
    Press(h, IDOK); // its own name in other letters: accepted
  });
  EXPECT_TRUE(RunRenamePageDialog(main));
  EXPECT_EQ(main.Order(), "PLAN Coupe Notes");
  // The double's RenameTab changes the tab text and the window title together, so both carry the
  // new letters.
  EXPECT_EQ(GetWindowTextString(main.PageAt(0)->hWnd), "PLAN");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"COUPE: Cette reférence est déja utilisée"});

  main.current = 2; // a note page shows no kind
  WhenDialogShows([](HWND h) {
    EXPECT_FALSE(Checked(h, 1034));
    EXPECT_FALSE(Checked(h, 1035));
    EXPECT_FALSE(Checked(h, 1036));
    EXPECT_FALSE(Enabled(h, 1036));
    Press(h, IDCANCEL);
  });
  EXPECT_FALSE(RunRenamePageDialog(main));
  EXPECT_EQ(main.Order(), "PLAN Coupe Notes");
}

// With one tab there is no place to move to, so both arrows are disabled.
TEST_F(PageDialogs, RenameOfASinglePageHasNoArrows)
{
  AddPages({"Seule"}, 0);
  WhenDialogShows([](HWND h) {
    EXPECT_FALSE(Enabled(h, 1026));
    EXPECT_FALSE(Enabled(h, 1027));
    Press(h, IDCANCEL);
  });
  EXPECT_FALSE(RunRenamePageDialog(main));
}

} // namespace

namespace {

// A folder browser that writes down what it was asked to do.
class cBrowserLog : public cFolderBrowser {
public:
  // Every call adds an entry ending in a semicolon, so comparing one string checks the calls,
  // their arguments and their order.
  void SelectFolder(const std::string &folder) override { log += "select " + folder + ";"; }
  void ExpandSelection() override { log += "expand;"; }
  void SetStatusText(const std::string &text) override { log += "status " + text + ";"; }
  std::string log;
};

// Creation selects the folder and then expands it; a later selection change only sets the status
// text. An empty or null start folder makes no call at all.
TEST(FolderBrowserStart, SelectsAndOpensTheStartFolderThenShowsItAsStatus)
{
  struct {
    FolderBrowserEvent event;
    const char *start;
    const char *log;
  } const cases[] = {
      {FolderBrowserEvent::Created, "/home/ann/Textures", "select /home/ann/Textures;expand;"},
      {FolderBrowserEvent::SelectionChanged, "/home/ann/Textures", "status /home/ann/Textures;"},
      {FolderBrowserEvent::Created, "", ""},
      {FolderBrowserEvent::Created, nullptr, ""},
      {FolderBrowserEvent::SelectionChanged, nullptr, ""},
  };
  for (const auto &c : cases) {
    cBrowserLog browser;
    FolderBrowserStart(browser, c.event, c.start);
    EXPECT_EQ(browser.log, c.log) << (c.start ? c.start : "(none)");
  }
}

} // namespace
