// Popup menus from lists and command texts of the main window's menu.
#include "MenuUtils.h"
#include "MenuBitmap.h"
#include "ResIni.h"

#include "MessageLoop.h"
#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "ResourceCatalogue.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Checks the popup menu helpers with nobody at the mouse: a presenter installed with
// SetPopupMenuPresenter receives the finished menu, records its items and answers with the command
// that counts as chosen. The other tests build a menu by hand or from resource text and ask for
// the text or the path of a command in it. Each test starts with a fresh program folder and a
// reset resource INI. The presenter, the main window in MessageLoopState and MenuSkin outlive a
// test body, so the tests that change them set them again before they end.
class MenuUtils : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    SetProgramFolder(mdlt::testing::MakeTempDir("h9-menus").string());
    ResIniReset();
  }
};

TEST_F(MenuUtils, ListMenuNumbersItemsAndGreysByMask)
{
  std::vector<mdlt::win::cMenuItem> seen;
  mdlt::win::PopupMenuPresenter old = SetPopupMenuPresenter([&](HMENU m, POINT) -> UINT {
    seen.clear();
    for (int i = 0; i < GetMenuItemCount(m); ++i)
      seen.push_back(*GetMenuItem(m, static_cast<UINT>(i), MF_BYPOSITION));
    return 5;
  });
  // A separator takes no number, while "5 B" brings its own id 5 but still uses up number 2, so
  // "C" gets 3. The mask counts the same way: 2 is bit 1, the second real item, which greys "B".
  // The null pointer ends the list before "never".
  EXPECT_EQ(PopupMenuFromList(2, "Liste", {"A", "-", "5 B", "C", nullptr, "never"}), 5);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].id, 1u);
  EXPECT_EQ(seen[0].text, "A");
  EXPECT_TRUE(seen[1].flags & MF_SEPARATOR);
  EXPECT_EQ(seen[2].id, 5u);
  EXPECT_EQ(seen[2].text, "B");
  EXPECT_TRUE(seen[2].flags & MF_GRAYED);
  EXPECT_EQ(seen[3].id, 3u);
  EXPECT_FALSE(seen[3].flags & MF_GRAYED);
  EXPECT_FALSE(seen[0].flags & MF_GRAYED);
  // The presenter would still answer 5, so this 0 is the empty list's own answer.
  EXPECT_EQ(PopupMenuFromList(0, "Liste", {}), 0);
  // The presenter holds references to locals of this test and must not stay installed after it.
  SetPopupMenuPresenter(std::move(old));
}

TEST_F(MenuUtils, CommandTextComesFromTheMainWindowsMenu)
{
  ASSERT_TRUE(mdlt::win::AddResourceText(
      "MENU 9101\n POPUP \"&Fichier\"\n  ITEM 200 \"&Enregistrer sous...\\tCtrl+S\"\n END\nEND\n", "test"));
  HWND main = CreateWindowEx(0, "#32770", "main", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr);
  HMENU menu = mdlt::win::LoadMenu(9101);
  SetMenu(main, menu);
  // GetMenuCommandText looks in this window's menu, so the menu is attached and the window
  // published before the first question.
  MessageLoopState().mainWindow = main;
  EXPECT_STREQ(GetMenuCommandText(200), "Enregistrer sous");
  // An unknown id gives a text that can be shown, not a null pointer.
  EXPECT_STREQ(GetMenuCommandText(201), "?");
  std::string path;
  EXPECT_TRUE(MenuPathOfCommand(menu, 200, path, false));
  EXPECT_EQ(path, "Fichier - Enregistrer sous [Ctrl+S]");
  MessageLoopState().mainWindow = nullptr;
  DestroyWindow(main);
  DestroyMenu(menu);
}

// Each level cleans its own text and what follows it: the dots of a command's text go even when
// a submenu above it has a dot in its title.
TEST_F(MenuUtils, MenuPathCleansEachLevelFromItsOwnText)
{
  HMENU bar = CreateMenu();
  HMENU version = CreatePopupMenu();
  HMENU tools = CreatePopupMenu();
  AppendMenu(tools, MF_STRING, 300, "&Exporter...\tCtrl+E");
  AppendMenu(version, MF_POPUP, reinterpret_cast<uintptr_t>(tools), "&Outils");
  AppendMenu(bar, MF_STRING, 299, "Autre");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(version), "V&ue 1.2");
  struct {
    bool shortForm;
    const char *path;
  } cases[] = {{false, "Vue 1.2 - Outils - Exporter [Ctrl+E]"}, {true, "Vue 1.2 - Outils - Exporter"}};
  for (const auto &c : cases) {
    std::string path;
    EXPECT_TRUE(MenuPathOfCommand(bar, 300, path, c.shortForm));
    EXPECT_EQ(path, c.path) << "short form " << c.shortForm;
  }
  std::string path;
  EXPECT_TRUE(MenuPathOfCommand(bar, 299, path, false));
  EXPECT_EQ(path, "Autre");
  EXPECT_FALSE(MenuPathOfCommand(bar, 301, path, false));
  DestroyMenu(bar);
}

// Owner drawing needs both the skin and the icons; either one alone leaves the standard drawing.
// Separators follow the same rule and keep their separator flag.
TEST_F(MenuUtils, PopupsWithIconsAreOwnerDrawnWhenTheMenuSkinIsOn)
{
  struct {
    bool skin, icons, ownerDrawn;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const auto &c : cases) {
    MenuSkin = c.skin;
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 7, "Sept");
    AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
    std::vector<UINT> flags;
    mdlt::win::PopupMenuPresenter old = SetPopupMenuPresenter([&](HMENU m, POINT) -> UINT {
      for (int i = 0; i < GetMenuItemCount(m); ++i)
        flags.push_back(GetMenuItem(m, static_cast<UINT>(i), MF_BYPOSITION)->flags);
      return 7;
    });
    const POINT at{4, 4};
    EXPECT_EQ(PopupMenuAtButton(popup, &at, false, c.icons), 7u);
    SetPopupMenuPresenter(std::move(old));
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(bool(flags[0] & MF_OWNERDRAW), c.ownerDrawn) << c.skin << c.icons;
    EXPECT_EQ(bool(flags[1] & MF_OWNERDRAW), c.ownerDrawn) << c.skin << c.icons;
    EXPECT_TRUE(flags[1] & MF_SEPARATOR);
    DestroyMenu(popup);
  }
  MenuSkin = true;
}

} // namespace
