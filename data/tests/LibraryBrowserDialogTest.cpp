// The library browser's window (offscreen): the list of the current library, the name filter and
// its title, a library change clearing the filter, deleting that keeps the list's place, and the
// modeless form's delivery to its page.
#include "DatabaseConnection.h"
#include "LibraryStorage.h"
#include "MessageBox.h"
#include "MessageBoxes.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "WinWindow.h"
#include "cAtom.h"
#include "cDB_sqlite.h"
#include "cDlgLoadArchive.h"
#include "cGraphPage.h"
#include "cRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The modeless form with the protected operations a test drives.
class cTestBrowser : public cDlgLoadArchiveModeless {
public:
  using cDlgLoadArchiveModeless::cDlgLoadArchiveModeless;
  using cDlgLoadArchive::DeleteSelected;
};

class LibraryBrowserDialog : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(db.Connect());
    previous = SetDatabaseConnection(&db);
    AddLibraryResources();
    for (const char *table : {"CHAIRS", "TABLES"}) {
      ASSERT_TRUE(db.CreateLibTable(table, true));
      for (const char *ref : {"ARMCHAIR", "CHAIR", "CHARLIE", "CHEST", "STOOL"})
        ASSERT_TRUE(db.ExecuteSQL(std::string("INSERT INTO ") + table + " (Ref, Data3D) VALUES (?, x'00000000')", {ref}));
    }
    RegWriteString("CURRENT_LIBRARY_3D", "CHAIRS");
    RegWriteBool("LoadObjDlg_Prev3D", false);
  }
  void TearDown() override
  {
    if (browser.hWnd)
      DestroyWindow(browser.hWnd);
    SetDatabaseConnection(previous);
  }

  std::vector<std::string> Items()
  {
    HWND list = GetDlgItem(browser.hWnd, kLibraryListId);
    std::vector<std::string> items;
    const int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[100] = {};
      SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      items.emplace_back(text);
    }
    return items;
  }
  int Selected() { return int(SendMessage(GetDlgItem(browser.hWnd, kLibraryListId), LB_GETCURSEL, 0, 0)); }
  std::string Title()
  {
    char text[100] = {};
    GetWindowText(browser.hWnd, text, 100);
    return text;
  }

  std::string file = (mdlt::testing::MakeTempDir("browser") / "lib.db3").string();
  cDB_sqlite db{file};
  cDB *previous = nullptr;
  cTestBrowser browser{true, nullptr};
  std::vector<std::string> boxes;
  mdlt::cScopedMessageBoxPresenter presenter{[this](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::IDYES;
  }};
};

TEST_F(LibraryBrowserDialog, NameFilterListsMatchesAndTheLibraryChangeClearsIt)
{
  ASSERT_NE(browser.CreateModeless(229, nullptr), nullptr);
  EXPECT_EQ(browser.Library(), "CHAIRS");
  EXPECT_EQ(Items(), (std::vector<std::string>{"ARMCHAIR", "CHAIR", "CHARLIE", "CHEST", "STOOL"}));
  EXPECT_EQ(Title(), "*.*");
  browser.SetNamePattern("CH*");
  EXPECT_EQ(Items(), (std::vector<std::string>{"CHAIR", "CHARLIE", "CHEST"}));
  EXPECT_EQ(Title(), "CH*");
  EXPECT_EQ(browser.Filter().TypedPattern(), "CH*");

  HWND combo = GetDlgItem(browser.hWnd, kLibraryComboId);
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  SendMessage(browser.hWnd, WM_COMMAND, MAKEWPARAM(kLibraryComboId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(browser.Library(), "TABLES");
  EXPECT_EQ(Title(), "*.*");
  EXPECT_EQ(browser.Filter().TypedPattern(), "");
  EXPECT_EQ(Items().size(), 5u);
}

TEST_F(LibraryBrowserDialog, DeletingKeepsThePlaceInTheList)
{
  ASSERT_NE(browser.CreateModeless(229, nullptr), nullptr);
  HWND list = GetDlgItem(browser.hWnd, kLibraryListId);
  SendMessage(list, LB_SETCURSEL, 1, 0);
  browser.DeleteSelected(true); // asked, answered yes
  EXPECT_EQ(Items(), (std::vector<std::string>{"ARMCHAIR", "CHARLIE", "CHEST", "STOOL"}));
  EXPECT_EQ(Selected(), 1);
  SendMessage(list, LB_SETCURSEL, 3, 0);
  browser.DeleteSelected(false);
  EXPECT_EQ(Selected(), 2) << "the last one deleted: the one before";
  ASSERT_TRUE(db.OpenRecordset("SELECT count(*) FROM CHAIRS"));
  EXPECT_EQ(db.GetColVal(0), "3");
  db.CloseRecordset();
}

TEST_F(LibraryBrowserDialog, ModelessOkWithoutAPageBeepsAndDeliversNothing)
{
  ASSERT_NE(browser.CreateModeless(229, nullptr), nullptr);
  SimulatedModifierKey = 17;
  SendMessage(browser.hWnd, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(SimulatedModifierKey, 0) << "a refused delivery clears the simulated key";
  EXPECT_TRUE(IsWindow(browser.hWnd));
}

} // namespace
