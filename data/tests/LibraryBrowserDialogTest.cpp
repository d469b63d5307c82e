// The library browser's window (offscreen): the list of the current library, the name filter and
// its title, a library change clearing the filter, deleting that keeps the list's place, and the
// modeless form's delivery to its page.
#include "DatabaseConnection.h"
#include "ForwardingGlBackend.h"
#include "LibraryStorage.h"
#include "MessageBox.h"
#include "cWin.h"
#include "MessageLoop.h"
#include "MessageBoxes.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "WinWindow.h"
#include "cAtom.h"
#include "cDB_sqlite.h"
#include "cDlgLoadArchive.h"
#include "cGraphPage.h"
#include "cRegistry.h"
#include "Elements3D.h"
#include "DrawModes.h"
#include "LibraryBrowserWindows.h"
#include "LibraryManagement.h"
#include "OffscreenRender.h"
#include "ProgramSettings.h"
#include "WinGdi.h"
#include "WinQt.h"
#include "AtomStream.h"
#include "UserMessages.h"
#include "cAtomBox.h"
#include "cMemArc.h"
#include "cDIBDC.h"
#include "cGraphPageLibraryPreview.h"
#include "cMatrix3D.h"
#include "cPBuffer.h"
#include "GlBackend.h"
#include "HeadlessGl.h"
#include "../../pages/tests/TestGraphPage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The modeless form with the protected operations a test drives.
class cTestBrowser : public cDlgLoadArchiveModeless {
public:
  using cDlgLoadArchiveModeless::cDlgLoadArchiveModeless;
  using cDlgLoadArchive::DeleteSelected;
  using cDlgLoadArchive::colourFlag;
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

  std::vector<std::string> Items() { return Items(browser); }
  static std::vector<std::string> Items(cDlgLoadArchive &form)
  {
    HWND list = GetDlgItem(form.hWnd, kLibraryListId);
    std::vector<std::string> items;
    const int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[200] = {};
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

// A filter rebuilds the list with its first object selected, and the info field (and the preview)
// show that object, not the one selected before (which the filter may have left out).
TEST_F(LibraryBrowserDialog, AFilterShowsTheFirstObjectOfItsList)
{
  ASSERT_NE(browser.CreateModeless(229, nullptr), nullptr);
  HWND list = GetDlgItem(browser.hWnd, kLibraryListId);
  const auto shown = [&] {
    char text[100] = {};
    GetWindowText(GetDlgItem(browser.hWnd, 1458), text, sizeof text);
    return std::string(text);
  };
  const auto select = [&](int index) {
    SendMessage(list, LB_SETCURSEL, WPARAM(index), 0);
    SendMessage(browser.hWnd, WM_COMMAND, MAKEWPARAM(kLibraryListId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  };
  select(4);
  EXPECT_EQ(shown(), "STOOL");
  browser.SetNamePattern("CH*");
  EXPECT_EQ(browser.SelectedObject(), "CHAIR");
  EXPECT_EQ(shown(), "CHAIR");

  // A category of the menu: its clause lists CHEST and STOOL.
  cCategoryMenu menu;
  menu.base = kCategoryTopId;
  menu.items.push_back({kCategoryTopId, "*.*", {}, nullptr});
  menu.items.push_back({2, "Rangement", "Ref IN ('CHEST', 'STOOL')", nullptr});
  browser.ChooseCategory(menu, 2);
  EXPECT_EQ(Title(), "Rangement");
  EXPECT_EQ(Items(), (std::vector<std::string>{"CHEST", "STOOL"}));
  EXPECT_EQ(shown(), "CHEST");
  select(1);
  browser.ChooseCategory(menu, kCategoryTopId);
  EXPECT_EQ(Items().size(), 5u);
  EXPECT_EQ(shown(), "ARMCHAIR");
}

// A category whose clause the database refuses lists nothing under its title and says so once,
// from its choice; going back to every object tells nothing more.
TEST_F(LibraryBrowserDialog, ARefusedCategoryListsNothingAndSaysSoOnce)
{
  ASSERT_NE(browser.CreateModeless(229, nullptr), nullptr);
  cCategoryMenu menu;
  menu.base = kCategoryTopId;
  menu.items.push_back({kCategoryTopId, "*.*", {}, nullptr});
  menu.items.push_back({2, "Piege", "Ref = 'X'; DROP TABLE CHAIRS", nullptr});
  boxes.clear();
  browser.ChooseCategory(menu, 2);
  EXPECT_EQ(Title(), "Piege");
  EXPECT_TRUE(Items().empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("[Piege]"), std::string::npos) << boxes[0];
  EXPECT_EQ(db.ExecuteSQL("SELECT count(*) FROM CHAIRS"), 1) << "the library is still there";
  browser.ChooseCategory(menu, kCategoryTopId); // (its first object, a stand-in blob, says it does not read)
  EXPECT_EQ(Items().size(), 5u);
  EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                          [](const std::string &text) { return text.find("Piege") != std::string::npos; }),
            1);
}

// A long list is read in two steps (the names a first screen shows with the count, the others at
// the first row asked for past them): it lists what the library holds when the others are read,
// in the order and with the cut names of the list read at once (the oracle), under no filter or a
// name pattern. A change past the first names shows when those rows are asked for; one that moves
// the first names or the count fills the list again, its selection kept by name.
TEST_F(LibraryBrowserDialog, ALongListListsWhatTheLibraryHoldsWhenItsRowsAreRead)
{
  ASSERT_TRUE(db.CreateLibTable("MANY", true));
  std::vector<std::string> refs{"m010", std::string(70, 'L') + "\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(20, 'x')};
  for (int i = 0; i < 260; ++i) {
    char ref[16];
    std::snprintf(ref, sizeof ref, "M%03d", i);
    refs.emplace_back(ref);
  }
  ASSERT_TRUE(db.ExecuteSQL("BEGIN"));
  for (const std::string &ref : refs)
    ASSERT_TRUE(db.ExecuteSQL("INSERT INTO MANY (Ref, Data3D) VALUES (?, x'00000000')", {ref}));
  ASSERT_TRUE(db.ExecuteSQL("COMMIT"));
  RegWriteString("CURRENT_LIBRARY_3D", "MANY");
  cDB_sqlite other{file};
  ASSERT_TRUE(other.Connect());
  const auto listedAtOnce = [&](const cLibraryFilter &filter) {
    std::vector<std::string> names;
    EXPECT_EQ(ReadLibraryObjectNames(db, "MANY", filter, names), ObjectListResult::Listed);
    return names;
  };
  struct Case {
    const char *what;
    const char *pattern; // the name filter, none when null
    const char *change;  // by another connection once the form is open
    bool listedAgain;    // the change moved the first names or the count
  };
  const Case cases[] = {
      {"unchanged", nullptr, nullptr, false},
      {"a row renamed past the first names", nullptr, "UPDATE MANY SET Ref = 'M200X' WHERE Ref = 'M200'", false},
      {"one row added and one deleted past the first names", nullptr,
       "INSERT INTO MANY (Ref) VALUES ('M250A'); DELETE FROM MANY WHERE Ref = 'M251'", false},
      {"a row added before the first names", nullptr, "INSERT INTO MANY (Ref) VALUES ('A000')", true},
      {"a row deleted past the first names", nullptr, "DELETE FROM MANY WHERE Ref = 'M240'", true},
      {"a name pattern", "M*", nullptr, false},
      {"a name pattern, a matching row renamed past its first names", "M*",
       "UPDATE MANY SET Ref = 'M230X' WHERE Ref = 'M230'", false},
      {"a name pattern, a matching row added before its first names", "M*", "INSERT INTO MANY (Ref) VALUES ('M000A')",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cDlgLoadArchive::ForgetKeptThumbnails(); // (a list kept from the last opening is not read)
    cTestBrowser shown(true, nullptr);
    ASSERT_NE(shown.CreateModeless(229, nullptr), nullptr);
    cLibraryFilter filter;
    if (c.pattern) {
      shown.SetNamePattern(c.pattern);
      filter = shown.Filter();
    }
    HWND list = GetDlgItem(shown.hWnd, kLibraryListId);
    SendMessage(list, LB_SETCURSEL, 5, 0);
    SendMessage(shown.hWnd, WM_COMMAND, MAKEWPARAM(kLibraryListId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    const std::string selected = shown.SelectedObject();
    if (c.change) {
      ASSERT_TRUE(other.ExecuteSQL("BEGIN"));
      for (std::string_view rest = c.change; !rest.empty();) {
        const size_t end = std::min(rest.find("; "), rest.size());
        ASSERT_TRUE(other.ExecuteSQL(std::string(rest.substr(0, end))));
        rest.remove_prefix(std::min(rest.size(), end + 2));
      }
      ASSERT_TRUE(other.ExecuteSQL("COMMIT"));
    }
    const std::vector<std::string> expected = listedAtOnce(filter);
    ASSERT_GT(expected.size(), 200u);
    // Every row asked for: those past the first names are read now.
    const std::vector<std::string> items = Items(shown);
    if (!c.listedAgain) {
      EXPECT_EQ(items, expected);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(Items(shown), expected);
    EXPECT_EQ(shown.SelectedObject(), selected);
    EXPECT_EQ(shown.Filter().TypedPattern(), c.pattern ? c.pattern : "");
    DestroyWindow(shown.hWnd);
    // The library as it was.
    ASSERT_TRUE(other.ExecuteSQL("DELETE FROM MANY WHERE Ref IN ('A000', 'M250A', 'M000A', 'M200X', 'M230X')"));
    for (const char *ref : {"M200", "M230", "M240", "M251"})
      ASSERT_TRUE(other.ExecuteSQL("INSERT OR IGNORE INTO MANY (Ref, Data3D) VALUES (?, x'00000000')", {ref}));
  }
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

// A library's list is read again only when the database changed: every change made between two
// openings shows at the next one, whoever made it (this connection, another one, the form itself)
// and whatever it was (a row added, deleted or renamed, the library replaced by another table of
// its name); an opening of the database as it was reads no list.
TEST_F(LibraryBrowserDialog, EveryChangeBetweenTwoOpeningsShowsAtTheNext)
{
  cDB_sqlite other{file};
  ASSERT_TRUE(other.Connect());
  uint64_t queries = 0;
  const auto opening = [&](const std::function<void(cTestBrowser &)> &inside = {}) {
    cTestBrowser shown(true, nullptr);
    const uint64_t before = db.RecordsetSerial();
    EXPECT_NE(shown.CreateModeless(229, nullptr), nullptr);
    queries = db.RecordsetSerial() - before;
    HWND list = GetDlgItem(shown.hWnd, kLibraryListId);
    std::vector<std::string> items;
    for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
      char text[100] = {};
      SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      items.emplace_back(text);
    }
    if (inside)
      inside(shown);
    DestroyWindow(shown.hWnd);
    return items;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(opening(), (Names{"ARMCHAIR", "CHAIR", "CHARLIE", "CHEST", "STOOL"}));
  const uint64_t readingQueries = queries;
  struct Case {
    const char *what;
    std::function<void()> change;
    Names listed;
  };
  const Case cases[] = {
      {"nothing", [] {}, {"ARMCHAIR", "CHAIR", "CHARLIE", "CHEST", "STOOL"}},
      {"a row added", [&] { ASSERT_TRUE(db.ExecuteSQL("INSERT INTO CHAIRS (Ref) VALUES ('BENCH')")); },
       {"ARMCHAIR", "BENCH", "CHAIR", "CHARLIE", "CHEST", "STOOL"}},
      {"a row deleted", [&] { ASSERT_TRUE(db.ExecuteSQL("DELETE FROM CHAIRS WHERE Ref = 'CHEST'")); },
       {"ARMCHAIR", "BENCH", "CHAIR", "CHARLIE", "STOOL"}},
      {"a row renamed by another connection",
       [&] { ASSERT_TRUE(other.ExecuteSQL("UPDATE CHAIRS SET Ref = 'ZEBRA' WHERE Ref = 'STOOL'")); },
       {"ARMCHAIR", "BENCH", "CHAIR", "CHARLIE", "ZEBRA"}},
      {"a row deleted by the form", [&] {
         opening([](cTestBrowser &shown) { shown.DeleteSelected(false); });
       }, {"BENCH", "CHAIR", "CHARLIE", "ZEBRA"}},
      {"a row added to another library", [&] { ASSERT_TRUE(db.ExecuteSQL("INSERT INTO TABLES (Ref) VALUES ('DESK')")); },
       {"BENCH", "CHAIR", "CHARLIE", "ZEBRA"}},
      {"the library replaced by another table of its name", [&] {
         ASSERT_TRUE(other.ExecuteSQL("ALTER TABLE CHAIRS RENAME TO OLD"));
         ASSERT_TRUE(other.ExecuteSQL("ALTER TABLE TABLES RENAME TO CHAIRS"));
       }, {"ARMCHAIR", "CHAIR", "CHARLIE", "CHEST", "DESK", "STOOL"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(opening(), c.listed);
    if (std::string(c.what) == "nothing") {
      EXPECT_LT(queries, readingQueries) << "the list of an unchanged library is read again";
    }
  }
}

// Each form's class name, which also names its stored rectangle: the delete form is the modal
// form's; the modeless form keeps its rectangle under its own name when it closes.
TEST_F(LibraryBrowserDialog, TheFormsAreNamedByTheirClassAndDimension)
{
  for (const bool is3D : {false, true}) {
    cDlgLoadArchive modal(is3D);
    cDlgLoadArchiveModeless modeless(is3D, nullptr);
    cDlgDeleteArchive deleting(is3D);
    const std::string d = is3D ? "3D" : "2D";
    EXPECT_EQ(std::string(modal.GetClassName()), "cDlgLoadArchive " + d);
    EXPECT_EQ(std::string(modeless.GetClassName()), "cDlgLoadArchiveModeless " + d);
    EXPECT_EQ(std::string(deleting.GetClassName()), "cDlgLoadArchive " + d);
  }
  const int32_t stale = 0;
  ASSERT_TRUE(RegWriteBinary("cDlgLoadArchiveModeless 3D.WINRECT", &stale, sizeof stale));
  ASSERT_NE(browser.CreateModeless(229, nullptr), nullptr);
  DestroyWindow(browser.hWnd);
  EXPECT_EQ(RegValueSize("cDlgLoadArchiveModeless 3D.WINRECT"), 16);
}

TEST_F(LibraryBrowserDialog, ModelessOkWithoutAPageBeepsAndDeliversNothing)
{
  ASSERT_NE(browser.CreateModeless(229, nullptr), nullptr);
  SimulatedModifierKey = 17;
  SendMessage(browser.hWnd, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(SimulatedModifierKey, 0) << "a refused delivery clears the simulated key";
  EXPECT_TRUE(IsWindow(browser.hWnd));
}

// A library of real boxes (SHAPES: BOX of 10, CUBE of 4, RENAME_ME) chosen in the browser.
// Draws item `item` of the browser's list as the list does, into a new 200 x 80 picture (the
// caller deletes it).
HBITMAP DrawListItem(HWND browser, int item)
{
  HBITMAP picture = CreateCompatibleBitmap(nullptr, 200, 80);
  DRAWITEMSTRUCT draw;
  draw.CtlType = ODT_LISTBOX;
  draw.CtlID = kLibraryListId;
  draw.itemID = UINT(item);
  draw.itemAction = ODA_DRAWENTIRE;
  draw.hwndItem = GetDlgItem(browser, kLibraryListId);
  draw.rcItem = RECT{0, 0, 200, 80};
  SendDrawItem(browser, picture, &draw);
  return picture;
}

// The main window double that records the help it is asked for.
class cHelpRecorder : public cWin {
public:
  std::vector<std::pair<int, int>> asked; // context type, control or command id
  bool OnHelp(HELPINFO *info) override
  {
    asked.emplace_back(info->iContextType, info->iCtrlId);
    return true;
  }
};

// F1 in the browser (help asked for the control with the focus) and the caption's help button both
// show the help of the command that opens the form: 40070, the delete form's 40113.
TEST_F(LibraryBrowserDialog, HelpIsTheHelpOfTheCommandThatOpensTheForm)
{
  RegisterWindowClass("LibraryHelpRecorder", &WndProcCommon);
  cHelpRecorder main;
  WinMapCreating = &main;
  ASSERT_NE(CreateWindowEx(0, "LibraryHelpRecorder", "main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr),
            nullptr);
  const HWND saved = std::exchange(MessageLoopState().mainWindow, main.hWnd);
  cDlgLoadArchiveModeless modeless(true, nullptr);
  cDlgDeleteArchive deleting(true);
  const std::vector<std::pair<cDlgLoadArchive *, int>> forms{{&modeless, 40070}, {&deleting, 40113}};
  for (const auto &[form, command] : forms) {
    SCOPED_TRACE(command);
    ASSERT_NE(form->CreateModeless(form == &modeless ? 229 : 174, nullptr), nullptr);
    main.asked.clear();
    HWND list = GetDlgItem(form->hWnd, kLibraryListId);
    HELPINFO f1{};
    f1.cbSize = 40;
    f1.iContextType = HELPINFO_WINDOW;
    f1.iCtrlId = kLibraryListId;
    f1.hItemHandle = list;
    SendMessage(list, WM_HELP, 0, reinterpret_cast<LPARAM>(&f1));
    SendMessage(form->hWnd, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
    EXPECT_EQ(main.asked, (std::vector<std::pair<int, int>>{{HELPINFO_MENUITEM, command}, {HELPINFO_MENUITEM, command}}));
    DestroyWindow(form->hWnd);
  }
  MessageLoopState().mainWindow = saved;
  DestroyWindow(main.hWnd);
}

class LibraryBrowserPreview : public LibraryBrowserDialog {
protected:
  void SetUp() override
  {
    LibraryBrowserDialog::SetUp();
    RegisterOglDrawModes();
    RegisterElements3D();
    ASSERT_TRUE(db.CreateLibTable("SHAPES", true));
    for (const auto &[name, size] : {std::pair{"BOX", 10.0f}, std::pair{"CUBE", 4.0f}, std::pair{"RENAME_ME", 2.0f}}) {
      cAtomBox box;
      cMatrix3D m;
      Matrix3DIdentity(m);
      Matrix3DScale(m, size, size, size);
      box.Transform3D(m);
      float scale = 0;
      ASSERT_EQ(SaveArchiveObject(box, true, "SHAPES", name, scale, false), ArchiveSaveOutcome::Stored);
    }
    RegWriteString("CURRENT_LIBRARY_3D", "SHAPES");
    cDlgLoadArchive::ForgetKeptThumbnails(); // kept for the whole process otherwise
  }
  // SHAPES gains BAD, a row that does not read, and BAR, a picture unlike the cubes'.
  void AddBadRowAndBar()
  {
    ASSERT_TRUE(db.ExecuteSQL("INSERT INTO SHAPES (Ref, Data3D) VALUES ('BAD', x'0300000001000000ffffffffffffffff')"));
    cAtomBox bar;
    cMatrix3D m;
    Matrix3DIdentity(m);
    Matrix3DScale(m, 20, 2, 5);
    bar.Transform3D(m);
    float scale = 0;
    ASSERT_EQ(SaveArchiveObject(bar, true, "SHAPES", "BAR", scale, false), ArchiveSaveOutcome::Stored);
  }
  // SHAPES as AddBadRowAndBar leaves it, and ROW00 to ROW79 after it (boxes and bars in turn):
  // more rows than a browser keeps pictures of. The thumbnails on, the default renderer.
  void AddEightyRows()
  {
    ASSERT_NO_FATAL_FAILURE(AddBadRowAndBar());
    for (int row = 0; row < 80; ++row) {
      char sql[160];
      std::snprintf(sql, sizeof sql,
                    "INSERT INTO SHAPES (Ref, Data3D) SELECT 'ROW%02d', Data3D FROM SHAPES WHERE Ref = '%s'", row,
                    row % 2 ? "BAR" : "BOX");
      ASSERT_TRUE(db.ExecuteSQL(sql));
    }
    RegWriteBool("LoadObjDlg_Prev3D", true);
    ProgramSettings().technoMask = 96;
  }
  cGraphPage3D_la &Page3() { return static_cast<cGraphPage3D_la &>(browser.Preview().Page()); }
  void Select(int index)
  {
    HWND list = GetDlgItem(browser.hWnd, kLibraryListId);
    SendMessage(list, LB_SETCURSEL, WPARAM(index), 0);
    SendMessage(browser.hWnd, WM_COMMAND, MAKEWPARAM(kLibraryListId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  float PreviewSize()
  {
    cBoundBox3D box;
    browser.Preview().Element()->ExtentPoints(nullptr, box);
    return box.maxX - box.minX;
  }
};

// The program's TECHNO_MASK setting as it was, back after the scope.
struct cTechnoMaskKept {
  uint32_t saved = ProgramSettings().technoMask;
  ~cTechnoMaskKept() { ProgramSettings().technoMask = saved; }
};

// The installed back end with what it is asked to make ahead recorded (and passed on).
class cAheadRecorder : public mdlt::testing::cForwardingGlBackend {
public:
  const char *Name() const override { return "ahead recorder"; }
  void MakeContextsAhead(int count) override
  {
    asked.push_back(count);
    real.MakeContextsAhead(count);
  }
  void MakeContextsAheadFor(int count, const mdlt::GlContextRequest &request) override
  {
    asked.push_back(count + 1); // and the one of the request, with its framebuffer
    framebuffers.emplace_back(request.width, request.height);
    last.width = request.width;
    last.height = request.height;
    last.samples = request.samples;
    last.stencil = request.stencil;
    last.auxBuffers = request.auxBuffers;
    real.MakeContextsAheadFor(count, request);
  }
  mdlt::HeadlessGlOptions last; // the last request with its framebuffer
  std::vector<int> asked;
  std::vector<std::pair<int, int>> framebuffers; // the sizes asked for with their framebuffer
};

// The opening asks the back end ahead for the preview's context, and for the thumbnails' tile
// buffer too while the process has none and the thumbnails are drawn in it (not with the pixel
// buffer flag). The first case runs in a process that has made no tile buffer yet (this file's
// earlier cases draw no thumbnail).
TEST_F(LibraryBrowserPreview, TheOpeningAsksAheadForThePreviewsContextAndTheTileBufferWhileThereIsNone)
{
  cTechnoMaskKept keepMask;
  auto opening = [&](bool thumbnails, uint32_t mask) {
    RegWriteBool("LoadObjDlg_Prev3D", thumbnails);
    ProgramSettings().technoMask = mask;
    cTestBrowser shown(true, nullptr);
    cAheadRecorder recorder;
    bool opened = false;
    {
      struct cBackendKept {
        mdlt::cGlBackend *previous;
        ~cBackendKept() { mdlt::SetGlBackend(previous); }
      } kept{mdlt::SetGlBackend(&recorder)};
      opened = shown.CreateModeless(229, nullptr) != nullptr;
    }
    recorder.real.WaitForContextsAhead();
    EXPECT_TRUE(opened);
    // The preview's context is the one asked for with its framebuffer, at the size it has.
    const auto &preview = shown.Preview().Page().glContext;
    EXPECT_TRUE(preview);
    if (preview) {
      EXPECT_EQ(recorder.framebuffers, (std::vector<std::pair<int, int>>{{preview->Width(), preview->Height()}}));
    }
    if (shown.hWnd)
      DestroyWindow(shown.hWnd);
    RegWriteBool("LoadObjDlg_Prev3D", false);
    return recorder.asked;
  };
  const bool madeBefore = ViewsBufferMade();
  if (madeBefore)
    std::printf("[   NOTE   ] a tile buffer was made before this test in this process: the opening "
                "that asks for two contexts is not seen here (it is where the test runs alone)\n");
  struct Case {
    const char *what;
    bool thumbnails;
    uint32_t mask;
    int asked;
  };
  for (const Case c : {Case{"thumbnails", true, 96u, madeBefore ? 1 : 2}, Case{"no thumbnails", false, 96u, 1},
                       Case{"pixel buffer", true, 96u | 0x100u, 1}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(opening(c.thumbnails, c.mask), std::vector<int>{c.asked});
  }
  EXPECT_EQ(ViewsBufferMade(), madeBefore) << "the opening draws no thumbnail itself";

  // Once the tile buffer is made (by the thumbnails drawn together), the preview's context only.
  std::unique_ptr<cAtom> box(LoadLibraryObject(true, "SHAPES", "BOX", false));
  ASSERT_NE(box, nullptr);
  cDIBDC picture;
  ASSERT_TRUE(picture.Create(64, 64));
  ASSERT_EQ(RenderViewsToDIBs(true, {box.get()}, {&picture}), std::vector<bool>{true});
  ASSERT_TRUE(ViewsBufferMade());
  EXPECT_EQ(opening(true, 96u), std::vector<int>{1});
}

TEST_F(LibraryBrowserPreview, ThePreviewPageTakesThePlaceholderAndFollowsTheSelection)
{
  RegWriteBool("LoadObjDlg_RendColor3D", true);
  RegWriteBool("AttractVolMode3D", true);
  ASSERT_NE(browser.CreateModeless(229, nullptr), nullptr);
  EXPECT_EQ(GetDlgItem(browser.hWnd, 1101), nullptr) << "the placeholder is gone";
  HWND page = browser.Preview().Page().hWnd;
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(GetParent(page), browser.hWnd);
  EXPECT_TRUE(GetWindowLongPtr(page, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(LibraryPreviewOf(page), &browser.Preview());
  EXPECT_EQ(Page3().renderStyle, 0) << "the render-colour flag";
  EXPECT_TRUE(browser.Preview().attractionVolume);
  ASSERT_NE(browser.Preview().Element(), nullptr);
  EXPECT_FLOAT_EQ(PreviewSize(), 10);
  Select(1);
  EXPECT_FLOAT_EQ(PreviewSize(), 4) << "the selection's object";

  // The options act on the preview and are kept.
  browser.RunOption(40218);
  EXPECT_EQ(Page3().renderStyle, 6);
  bool colour = true;
  EXPECT_TRUE(RegReadBool("LoadObjDlg_RendColor3D", colour) && !colour);
  browser.RunOption(40267);
  EXPECT_EQ(Page3().Projection(), kPreviewProjectionRight);
  browser.RunOption(40267);
  EXPECT_EQ(Page3().Projection(), kPreviewProjectionLeft);
  browser.RunOption(40221);
  bool attraction = true;
  EXPECT_FALSE(browser.Preview().attractionVolume);
  EXPECT_TRUE(RegReadBool("AttractVolMode3D", attraction) && !attraction);

  // The modeless form's layout moves the preview with the window.
  MoveWindow(browser.hWnd, 0, 0, 900, 500, true);
  RECT list = ChildRectInParent(browser.hWnd, GetDlgItem(browser.hWnd, kLibraryListId));
  RECT preview = ChildRectInParent(browser.hWnd, page);
  EXPECT_LT(list.right, preview.left) << "two columns";
  RegWriteBool("LoadObjDlg_RendColor3D", false);
  RegWriteBool("AttractVolMode3D", false);
}

TEST(LibraryBrowserLayoutTest, OneColumnOrTwoWithTheListTwentyTwoUnitsWide)
{
  struct Case {
    int width, height;
    bool two;
    int listWidth;
  };
  // margin 9, unit 18, rows and buttons 21, scroll bars 16.
  for (const Case c : {Case{300, 600, false, 282}, Case{900, 500, true, 396}, Case{500, 400, true, 236},
                       Case{160, 260, false, 142}}) {
    const cBrowserLayout layout = LibraryBrowserLayout(c.width, c.height, 9, 18, 21, 21, 16);
    SCOPED_TRACE(c.width);
    EXPECT_EQ(layout.twoColumns, c.two);
    EXPECT_EQ(layout.list.width, c.listWidth);
    EXPECT_EQ(layout.ok.width, layout.mode.width);
    EXPECT_EQ(layout.mode.x, layout.preview.x) << "the buttons under the preview";
    EXPECT_EQ(layout.ok.y, layout.preview.y + layout.preview.height + 9);
    if (!c.two) {
      EXPECT_GT(layout.info.y, layout.list.y + layout.list.height);
    }
  }
}

TEST_F(LibraryBrowserPreview, AFilterPreviewsTheFirstObjectOfItsList)
{
  ASSERT_NE(browser.CreateModeless(229, nullptr), nullptr);
  Select(1); // CUBE
  EXPECT_FLOAT_EQ(PreviewSize(), 4);
  browser.SetNamePattern("B*");
  EXPECT_EQ(browser.SelectedObject(), "BOX");
  EXPECT_FLOAT_EQ(PreviewSize(), 10);
}

TEST_F(LibraryBrowserPreview, RenameAndAliasSelectTheObjectAfterwards)
{
  ASSERT_NE(browser.CreateModeless(229, nullptr), nullptr);
  std::vector<int> commands;
  const cLibraryArchiveCommand previous =
      SetLibraryArchiveCommand([&](int command, bool, const std::string &library, std::string &object, HWND) {
        commands.push_back(command);
        if (command == 40072) {
          db.ExecuteSQL("UPDATE " + library + " SET Ref = 'A_RENAMED' WHERE Ref = ?", {object});
          object = "A_RENAMED";
        } else {
          db.ExecuteSQL("INSERT INTO " + library + " (Ref, Data3D) SELECT 'AN_ALIAS', Data3D FROM " + library +
                        " WHERE Ref = ?", {object});
        }
        return true;
      });
  Select(2); // RENAME_ME
  browser.RunArchiveCommand(40072);
  EXPECT_EQ(browser.SelectedObject(), "A_RENAMED");
  EXPECT_EQ(Selected(), 0) << "sorted first";
  Select(2); // CUBE
  browser.RunArchiveCommand(40071);
  EXPECT_EQ(browser.SelectedObject(), "CUBE") << "the aliased object, not the first item";
  EXPECT_FLOAT_EQ(PreviewSize(), 4);
  SetLibraryArchiveCommand(previous);
  EXPECT_EQ(commands, (std::vector<int>{40072, 40071}));
}

// The thumbnail drawn into an item is the element's off-screen picture, through the preview's
// context by default and through the pixel buffer with TECHNO_MASK bit 0x100 (the program's
// setting, as the settings dialog sets it).
TEST_F(LibraryBrowserPreview, ThumbnailPixelsAreTheOffscreenRenderOfTheObject)
{
  RegWriteBool("LoadObjDlg_Prev3D", true); // read when the form is made
  cTestBrowser shown(true, nullptr);
  ASSERT_NE(shown.CreateModeless(229, nullptr), nullptr);
  std::unique_ptr<cAtom> box(LoadLibraryObject(true, "SHAPES", "BOX", false));
  ASSERT_NE(box, nullptr);
  cTechnoMaskKept keepMask;
  for (const uint32_t mask : {96u, 96u | 0x100u}) {
    SCOPED_TRACE(mask);
    ProgramSettings().technoMask = mask;
    LastThumbnail() = {};
    HBITMAP picture = DrawListItem(shown.hWnd, 0);
    const cThumbnailLayout layout = ThumbnailLayout(0, 0, 80);
    ASSERT_EQ(layout.pictureSize, 64);
    cDIBDC expected;
    ASSERT_TRUE(expected.Create(64, 64));
    cPBuffer own;
    ASSERT_TRUE(RenderViewToDIB(true, box.get(), expected, &own));
    int differing = 0, drawn = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint8_t *bgr = expected.Pixels() + size_t(63 - y) * expected.Stride() + 3 * size_t(x);
        const COLORREF got = GetBitmapPixel(picture, layout.pictureX + x, layout.pictureY + y);
        // COLORREF: red in the low byte, then green and blue.
        const int d = std::abs(int(got & 0xFF) - bgr[2]) + std::abs(int((got >> 8) & 0xFF) - bgr[1]) +
                      std::abs(int((got >> 16) & 0xFF) - bgr[0]);
        differing += d > 24;
        drawn += bgr[0] + bgr[1] + bgr[2] < 3 * 250;
      }
    EXPECT_GT(drawn, 200) << "the box shows in the picture";
    EXPECT_LT(differing, drawn / 4) << "the item shows the off-screen picture";
    DeleteObject(picture);
  }
  RegWriteBool("LoadObjDlg_Prev3D", false);
  DestroyWindow(shown.hWnd);
}

// An item drawn again (copied as it was drawn while its picture stays) is the same pixel for
// pixel as its first drawing, in each of its states, whichever state was drawn last.
TEST_F(LibraryBrowserPreview, AnItemDrawnAgainIsItsFirstDrawingInEachState)
{
  RegWriteBool("LoadObjDlg_Prev3D", true);
  cTechnoMaskKept keepMask;
  ProgramSettings().technoMask = 96;
  cTestBrowser shown(true, nullptr);
  ASSERT_NE(shown.CreateModeless(229, nullptr), nullptr);
  const auto draw = [&](bool selected, int width) {
    HBITMAP picture = CreateCompatibleBitmap(nullptr, width, 80);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_LISTBOX;
    item.CtlID = kLibraryListId;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = selected ? ODS_SELECTED : 0;
    item.hwndItem = GetDlgItem(shown.hWnd, kLibraryListId);
    item.rcItem = RECT{0, 0, width, 80};
    SendDrawItem(shown.hWnd, picture, &item);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < width; ++x)
        pixels.push_back(GetBitmapPixel(picture, x, y));
    DeleteObject(picture);
    return pixels;
  };
  const std::vector<COLORREF> plain = draw(false, 200), selected = draw(true, 200);
  EXPECT_NE(plain, selected) << "the selected item's band";
  EXPECT_EQ(selected[size_t(2 * 200 + 100)], GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF);
  // The same item in a narrower list too (a docked pane beside a floating browser).
  const std::vector<COLORREF> narrow = draw(false, 150), narrowSelected = draw(true, 150);
  // Each state drawn once by the form: each drawing after is its first, copied as it was.
  const uint64_t drawn = cDlgLoadArchive::ThumbnailWork().itemsDrawn;
  for (const auto &[state, width] : {std::pair{false, 200}, {true, 200}, {false, 150}, {true, 150}, {false, 200},
                                     {true, 150}, {true, 200}, {false, 150}}) {
    SCOPED_TRACE(testing::Message() << state << ", " << width);
    EXPECT_EQ(draw(state, width), width == 200 ? (state ? selected : plain) : (state ? narrowSelected : narrow));
  }
  EXPECT_EQ(cDlgLoadArchive::ThumbnailWork().itemsDrawn, drawn) << "drawn again rather than copied";
  RegWriteBool("LoadObjDlg_Prev3D", false);
  DestroyWindow(shown.hWnd);
}

// The default renderer draws the pictures of the items after the one asked for in the same pass,
// each the same as the off-screen render of its own object; an object that does not read keeps
// its name band only and leaves the others drawn.
TEST_F(LibraryBrowserPreview, PicturesDrawnTogetherAreEachTheOffscreenRenderOfTheirObject)
{
  ASSERT_NO_FATAL_FAILURE(AddBadRowAndBar());
  RegWriteBool("LoadObjDlg_Prev3D", true);
  cTestBrowser shown(true, nullptr);
  ASSERT_NE(shown.CreateModeless(229, nullptr), nullptr);
  HWND list = GetDlgItem(shown.hWnd, kLibraryListId);
  ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 5);
  const cThumbnailLayout layout = ThumbnailLayout(0, 0, 80);
  for (int item = 0; item < 5; ++item) {
    const std::string ref = std::vector<std::string>{"BAD", "BAR", "BOX", "CUBE", "RENAME_ME"}[size_t(item)];
    SCOPED_TRACE(ref);
    HBITMAP picture = DrawListItem(shown.hWnd, item);
    cDIBDC expected;
    ASSERT_TRUE(expected.Create(64, 64));
    std::unique_ptr<cAtom> object(LoadLibraryObject(true, "SHAPES", ref, false));
    if (ref == "BAD") {
      EXPECT_EQ(object, nullptr);
      // The placeholder: a grey frame and its diagonals on white.
      int white = 0, grey = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const COLORREF got = GetBitmapPixel(picture, layout.pictureX + x, layout.pictureY + y);
          white += got == 0xFFFFFF;
          grey += got == 0xA0A0A0;
        }
      EXPECT_EQ(white + grey, 64 * 64) << "no picture for an object that does not read";
      EXPECT_GE(grey, 3 * 64) << "its placeholder shows";
      EXPECT_EQ(GetBitmapPixel(picture, layout.pictureX + 32, layout.pictureY + 32), COLORREF(0xA0A0A0)) << "crossed";
      DeleteObject(picture);
      continue;
    }
    ASSERT_NE(object, nullptr);
    cPBuffer own;
    ASSERT_TRUE(RenderViewToDIB(true, object.get(), expected, &own));
    int differing = 0, drawn = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint8_t *bgr = expected.Pixels() + size_t(63 - y) * expected.Stride() + 3 * size_t(x);
        const COLORREF got = GetBitmapPixel(picture, layout.pictureX + x, layout.pictureY + y);
        // A line that only touches the picture's outer edge can fall on either side of it when drawn
        // in a larger buffer: those pixels are left out, every other one must be the same.
        const bool edge = x == 0 || y == 0 || x == 63 || y == 63;
        differing += !edge && ((got & 0xFF) != bgr[2] || ((got >> 8) & 0xFF) != bgr[1] || ((got >> 16) & 0xFF) != bgr[0]);
        drawn += bgr[0] + bgr[1] + bgr[2] < 3 * 250;
      }
    EXPECT_GT(drawn, 150) << "the box shows in the picture";
    EXPECT_EQ(differing, 0) << "the item shows its object's off-screen picture";
    DeleteObject(picture);
  }
  RegWriteBool("LoadObjDlg_Prev3D", false);
  DestroyWindow(shown.hWnd);
}

// The 64 x 64 picture of a drawn item, as COLORREFs.
std::vector<COLORREF> ItemPicture(HBITMAP item)
{
  const cThumbnailLayout layout = ThumbnailLayout(0, 0, 80);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      pixels.push_back(GetBitmapPixel(item, layout.pictureX + x, layout.pictureY + y));
  return pixels;
}

// The pixels of a list item of `dialog` as the list draws it.
std::vector<COLORREF> ItemPixels(HWND dialog, int item)
{
  HBITMAP drawn = DrawListItem(dialog, item);
  std::vector<COLORREF> pixels = ItemPicture(drawn);
  DeleteObject(drawn);
  return pixels;
}

// Pixels (the outer edge left out, as above) where an item's picture and the off-screen render of
// the object differ.
int DifferingFromOwnRender(const std::vector<COLORREF> &item, cAtom &object)
{
  cDIBDC expected;
  cPBuffer own;
  if (!expected.Create(64, 64) || !RenderViewToDIB(true, &object, expected, &own))
    return -1;
  int differing = 0;
  for (int y = 1; y < 63; ++y)
    for (int x = 1; x < 63; ++x) {
      const uint8_t *bgr = expected.Pixels() + size_t(63 - y) * expected.Stride() + 3 * size_t(x);
      differing += item[size_t(y * 64 + x)] != RGB(bgr[2], bgr[1], bgr[0]);
    }
  return differing;
}

// Opens `shown` over the rows AddEightyRows leaves and draws its 85 items from the top down.
void DrawDown(cDlgLoadArchiveModeless &shown, std::vector<std::vector<COLORREF>> &down)
{
  ASSERT_NE(shown.CreateModeless(229, nullptr), nullptr);
  const int count = int(SendMessage(GetDlgItem(shown.hWnd, kLibraryListId), LB_GETCOUNT, 0, 0));
  ASSERT_EQ(count, 85);
  for (int item = 0; item < count; ++item)
    down.push_back(ItemPixels(shown.hWnd, item));
}

// A list longer than the pictures a browser keeps drawn, drawn down to its end and back up: each
// item shows its own picture again (the rows alternate between two shapes), those dropped on the
// way down drawn anew.
TEST_F(LibraryBrowserPreview, ItemsScrolledBackPastTheKeptPicturesShowTheirOwnPictures)
{
  cTechnoMaskKept keepMask;
  ASSERT_NO_FATAL_FAILURE(AddEightyRows());
  cTestBrowser shown(true, nullptr);
  std::vector<std::vector<COLORREF>> down;
  ASSERT_NO_FATAL_FAILURE(DrawDown(shown, down));
  const int count = int(down.size());
  const auto picture = [&](int item) { return ItemPixels(shown.hWnd, item); };
  // ROW00 (a box) and ROW01 (the bar) follow BAD, BAR, BOX, CUBE and RENAME_ME.
  ASSERT_NE(down[5], down[6]) << "the two shapes show apart";
  for (int item = count - 1; item >= 0; --item) {
    SCOPED_TRACE(item);
    EXPECT_EQ(picture(item), down[size_t(item)]);
    if (item >= 5) {
      EXPECT_EQ(down[size_t(item)], down[size_t(5 + (item - 5) % 2)]);
    }
  }
  RegWriteBool("LoadObjDlg_Prev3D", false);
  DestroyWindow(shown.hWnd);
}

// A row changed by another connection while the browser is open shows as what it is now when its
// item is scrolled back to: the change stamp a refill takes its kept pictures by is asked again at
// each refill, not kept from the one before.
TEST_F(LibraryBrowserPreview, ARowChangedBetweenTwoScrollsShowsAsItIsNow)
{
  cTechnoMaskKept keepMask;
  ASSERT_NO_FATAL_FAILURE(AddEightyRows());
  cTestBrowser shown(true, nullptr);
  std::vector<std::vector<COLORREF>> down;
  ASSERT_NO_FATAL_FAILURE(DrawDown(shown, down));
  const int count = int(down.size());
  const auto picture = [&](int item) { return ItemPixels(shown.hWnd, item); };
  // Items 5 and 6: ROW00 (a box) and ROW01 (the bar). ROW00 becomes the bar, elsewhere.
  ASSERT_NE(down[5], down[6]);
  cDB_sqlite other{file};
  ASSERT_TRUE(other.Connect());
  ASSERT_TRUE(
      other.ExecuteSQL("UPDATE SHAPES SET Data3D = (SELECT Data3D FROM SHAPES WHERE Ref = 'BAR') WHERE Ref = 'ROW00'"));
  for (int item = count - 1; item >= 0; --item) {
    SCOPED_TRACE(item);
    EXPECT_EQ(picture(item), item == 5 ? down[6] : down[size_t(item)]);
  }
  RegWriteBool("LoadObjDlg_Prev3D", false);
  DestroyWindow(shown.hWnd);
}

// Thumbnails are kept per object and version for the session: the next opening draws the same
// pixels (those of the uncached render) without reading or drawing an object again, an object
// whose row changed is drawn again; a row that does not read is not read again when its item is
// painted again (it once was, at every repaint), nor at the next opening.
TEST_F(LibraryBrowserPreview, ThumbnailsAreKeptPerObjectVersionAndFailingRowsAreNotReadAgain)
{
  ASSERT_NO_FATAL_FAILURE(AddBadRowAndBar());
  RegWriteBool("LoadObjDlg_Prev3D", true);
  cTechnoMaskKept keepMask;
  ProgramSettings().technoMask = 96; // the default renderer
  const std::vector<std::string> refs{"BAD", "BAR", "BOX", "CUBE", "RENAME_ME"};
  const auto open = [&](std::vector<std::vector<COLORREF>> &pictures) {
    cTestBrowser shown(true, nullptr);
    ASSERT_NE(shown.CreateModeless(229, nullptr), nullptr);
    ASSERT_EQ(SendMessage(GetDlgItem(shown.hWnd, kLibraryListId), LB_GETCOUNT, 0, 0), 5);
    pictures.clear();
    for (int item = 0; item < 5; ++item) {
      HBITMAP picture = DrawListItem(shown.hWnd, item);
      pictures.push_back(ItemPicture(picture));
      DeleteObject(picture);
    }
    // Painted again: nothing is read, the failing row included.
    const uint64_t queries = db.RecordsetSerial();
    const cDlgLoadArchive::cThumbnailWork work = cDlgLoadArchive::ThumbnailWork();
    for (int again = 0; again < 3; ++again)
      DeleteObject(DrawListItem(shown.hWnd, 0));
    EXPECT_EQ(db.RecordsetSerial(), queries) << "the failing row is read again";
    EXPECT_EQ(cDlgLoadArchive::ThumbnailWork().objectsRead, work.objectsRead);
    DestroyWindow(shown.hWnd);
  };
  std::vector<std::vector<COLORREF>> first, second, third;
  const cDlgLoadArchive::cThumbnailWork before = cDlgLoadArchive::ThumbnailWork();
  open(first);
  const cDlgLoadArchive::cThumbnailWork opened = cDlgLoadArchive::ThumbnailWork();
  EXPECT_EQ(opened.objectsRead - before.objectsRead, 5u);
  EXPECT_EQ(opened.picturesRendered - before.picturesRendered, 4u);
  open(second);
  EXPECT_EQ(cDlgLoadArchive::ThumbnailWork().objectsRead, opened.objectsRead) << "nothing read again";
  EXPECT_EQ(cDlgLoadArchive::ThumbnailWork().picturesRendered, opened.picturesRendered) << "nothing drawn again";
  EXPECT_EQ(second, first);
  for (size_t i = 1; i < refs.size(); ++i) {
    SCOPED_TRACE(refs[i]);
    std::unique_ptr<cAtom> object(LoadLibraryObject(true, "SHAPES", refs[i], false));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(DifferingFromOwnRender(second[i], *object), 0) << "the kept picture is the uncached one";
  }
  // CUBE becomes the bar: drawn again, as the bar; the others are kept.
  ASSERT_TRUE(db.ExecuteSQL("UPDATE SHAPES SET Data3D = (SELECT Data3D FROM SHAPES WHERE Ref = 'BAR') WHERE Ref = 'CUBE'"));
  open(third);
  EXPECT_EQ(cDlgLoadArchive::ThumbnailWork().objectsRead, opened.objectsRead + 1);
  EXPECT_EQ(cDlgLoadArchive::ThumbnailWork().picturesRendered, opened.picturesRendered + 1);
  EXPECT_NE(third[3], first[3]);
  EXPECT_EQ(third[3], first[1]) << "the changed object shows as what it is now";
  for (size_t i : {0u, 1u, 2u, 4u})
    EXPECT_EQ(third[i], first[i]) << refs[i];
  // Through the pixel buffer (each thumbnail's object read anew) the failing row is not read again
  // either.
  ProgramSettings().technoMask = 96 | 0x100;
  open(third);
  std::unique_ptr<cAtom> box(LoadLibraryObject(true, "SHAPES", "BOX", false));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(DifferingFromOwnRender(third[2], *box), 0);
  RegWriteBool("LoadObjDlg_Prev3D", false);
}

// A kept picture is taken without reading its row while the database is unchanged; a row changed
// through another connection in between is drawn again as what it is now.
TEST_F(LibraryBrowserPreview, AKeptPictureOfARowChangedElsewhereIsDrawnAgain)
{
  ASSERT_NO_FATAL_FAILURE(AddBadRowAndBar());
  RegWriteBool("LoadObjDlg_Prev3D", true);
  cTechnoMaskKept keepMask;
  ProgramSettings().technoMask = 96; // the default renderer
  uint64_t queries = 0;
  const auto open = [&](std::vector<std::vector<COLORREF>> &pictures, int items = 5) {
    cTestBrowser shown(true, nullptr);
    const uint64_t before = db.RecordsetSerial();
    ASSERT_NE(shown.CreateModeless(229, nullptr), nullptr);
    pictures.clear();
    for (int item = 0; item < items; ++item) {
      HBITMAP picture = DrawListItem(shown.hWnd, item);
      pictures.push_back(ItemPicture(picture));
      DeleteObject(picture);
    }
    queries = db.RecordsetSerial() - before;
    DestroyWindow(shown.hWnd);
  };
  std::vector<std::vector<COLORREF>> first, second, third;
  open(first);
  const uint64_t firstQueries = queries;
  open(second);
  EXPECT_EQ(second, first);
  EXPECT_LT(queries, firstQueries);
  const uint64_t unchangedQueries = queries;
  open(third, 0);
  EXPECT_EQ(queries, unchangedQueries) << "the items' kept pictures read their rows again";
  cDB_sqlite other{file};
  ASSERT_TRUE(other.Connect());
  ASSERT_TRUE(
      other.ExecuteSQL("UPDATE SHAPES SET Data3D = (SELECT Data3D FROM SHAPES WHERE Ref = 'BAR') WHERE Ref = 'CUBE'"));
  open(third);
  EXPECT_GT(queries, unchangedQueries);
  EXPECT_EQ(third[3], first[1]) << "the changed object shows as what it is now";
  for (size_t i : {0u, 1u, 2u, 4u})
    EXPECT_EQ(third[i], first[i]) << i;
  RegWriteBool("LoadObjDlg_Prev3D", false);
}

// The next opening pastes its items as the last one drew them (it draws no thumbnail), pixel for
// pixel what they are when drawn anew once the kept items are forgotten.
TEST_F(LibraryBrowserPreview, TheNextOpeningPastesItsItemsAsTheyWereDrawn)
{
  RegWriteBool("LoadObjDlg_Prev3D", true);
  cTechnoMaskKept keepMask;
  ProgramSettings().technoMask = 96; // the default renderer
  const auto open = [&](bool &drewAThumbnail) {
    cTestBrowser shown(true, nullptr);
    std::vector<std::vector<COLORREF>> pictures;
    EXPECT_NE(shown.CreateModeless(229, nullptr), nullptr);
    for (int item = 0; item < 3; ++item) {
      HBITMAP picture = DrawListItem(shown.hWnd, item);
      pictures.push_back(ItemPicture(picture));
      DeleteObject(picture);
    }
    drewAThumbnail = shown.Thumbnail() != nullptr;
    DestroyWindow(shown.hWnd);
    return pictures;
  };
  bool drew = false;
  const std::vector<std::vector<COLORREF>> first = open(drew);
  EXPECT_TRUE(drew);
  EXPECT_EQ(open(drew), first);
  EXPECT_FALSE(drew) << "the next opening drew its items again";
  cDlgLoadArchive::ForgetKeptThumbnails();
  EXPECT_EQ(open(drew), first);
  EXPECT_TRUE(drew);
  RegWriteBool("LoadObjDlg_Prev3D", false);
}

// An item pasted from those kept (scrolling back over it, or the next opening) is every byte of
// the picture it is drawn on what a fresh draw of it makes: selected or not, at another size, and
// on a picture larger than the item, whose own pixels stay around it.
TEST_F(LibraryBrowserPreview, APastedItemIsEveryByteOfAFreshDraw)
{
  RegWriteBool("LoadObjDlg_Prev3D", true);
  cTechnoMaskKept keepMask;
  ProgramSettings().technoMask = 96; // the default renderer
  struct cCase {
    const char *what;
    int width, height; // the picture
    RECT item;
    bool selected;
  };
  const cCase cases[] = {
      {"as the list draws it", 200, 80, {0, 0, 200, 80}, false},
      {"selected", 200, 80, {0, 0, 200, 80}, true},
      {"another size", 333, 97, {0, 0, 333, 97}, false},
      {"on a larger picture", 260, 200, {0, 0, 240, 60}, true},
  };
  const auto draw = [](HWND browser, const cCase &c, int item) {
    HBITMAP picture = CreateCompatibleBitmap(nullptr, c.width, c.height);
    if (QImage *own = const_cast<QImage *>(QImageOfBitmap(picture))) // the picture's own pixels, not one colour
      for (int y = 0; y < own->height(); ++y)
        for (int x = 0; x < own->width(); ++x)
          own->setPixel(x, y, 0xFF000000u | uint32_t(x * 7 + y * 13) * 2654435761u >> 8);
    DRAWITEMSTRUCT request;
    request.CtlType = ODT_LISTBOX;
    request.CtlID = kLibraryListId;
    request.itemID = UINT(item);
    request.itemAction = ODA_DRAWENTIRE;
    request.itemState = c.selected ? ODS_SELECTED : 0;
    request.hwndItem = GetDlgItem(browser, kLibraryListId);
    request.rcItem = c.item;
    SendDrawItem(browser, picture, &request);
    const QImage *image = QImageOfBitmap(picture);
    std::vector<uint32_t> bytes;
    for (int y = 0; image && y < image->height(); ++y) {
      const auto *row = reinterpret_cast<const uint32_t *>(image->constScanLine(y));
      bytes.insert(bytes.end(), row, row + image->width());
    }
    DeleteObject(picture);
    return bytes;
  };
  for (const cCase &c : cases) {
    for (int item = 0; item < 2; ++item) {
      cDlgLoadArchive::ForgetKeptThumbnails();
      cTestBrowser shown(true, nullptr);
      ASSERT_NE(shown.CreateModeless(229, nullptr), nullptr);
      const std::vector<uint32_t> fresh = draw(shown.hWnd, c, item);
      const std::vector<uint32_t> pasted = draw(shown.hWnd, c, item); // kept by the fresh draw
      ASSERT_EQ(pasted.size(), fresh.size()) << c.what;
      size_t differing = 0;
      for (size_t i = 0; i < fresh.size(); ++i)
        differing += pasted[i] != fresh[i];
      EXPECT_EQ(differing, 0u) << c.what << ", item " << item;
      DestroyWindow(shown.hWnd);
    }
  }
  RegWriteBool("LoadObjDlg_Prev3D", false);
}

// Items drawn one after another into the picture the list keeps for its items are each every byte
// of the item drawn in a new picture: pasted over another pasted item (the other shape, the same
// item again), over one drawn anew in the kept picture (a selection not drawn before), scrolled
// back and down.
TEST_F(LibraryBrowserPreview, ItemsPastedOneAfterAnotherIntoTheListsPictureAreEachAFreshDraw)
{
  cTechnoMaskKept keepMask;
  ASSERT_NO_FATAL_FAILURE(AddEightyRows());
  cTestBrowser shown(true, nullptr);
  ASSERT_NE(shown.CreateModeless(229, nullptr), nullptr);
  HWND list = GetDlgItem(shown.hWnd, kLibraryListId);
  const int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
  ASSERT_EQ(count, 85);
  const auto request = [&](int item, bool selected) {
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_LISTBOX;
    draw.CtlID = kLibraryListId;
    draw.itemID = UINT(item);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = selected ? ODS_SELECTED : 0;
    draw.hwndItem = list;
    draw.rcItem = RECT{0, 0, 200, 80};
    return draw;
  };
  const auto inNewPicture = [&](int item, bool selected) {
    HBITMAP picture = CreateCompatibleBitmap(nullptr, 200, 80);
    DRAWITEMSTRUCT draw = request(item, selected);
    SendDrawItem(shown.hWnd, picture, &draw);
    QImage drawn = QImageOfBitmap(picture)->copy();
    DeleteObject(picture);
    return drawn;
  };
  // Every item drawn once, not selected: each kept as drawn.
  std::vector<QImage> plain;
  for (int item = 0; item < count; ++item)
    plain.push_back(inNewPicture(item, false));
  ASSERT_NE(plain[5], plain[6]) << "the two shapes show apart";
  // Back up and down again through the list's picture; every seventh item selected (drawn anew
  // the first time), item 40 twice in turn.
  cItemPicture kept;
  std::vector<std::pair<int, bool>> order;
  for (int item = count - 1; item >= 0; --item)
    order.emplace_back(item, item % 7 == 3);
  order.emplace(order.begin() + 45, 40, false);
  for (int item = 0; item < count; ++item)
    order.emplace_back(item, item % 7 == 3);
  std::vector<std::pair<std::pair<int, bool>, QImage>> drawn;
  for (const auto &[item, selected] : order) {
    DRAWITEMSTRUCT draw = request(item, selected);
    kept.Draw(shown.hWnd, &draw, RGB(0, 0, 0));
    drawn.emplace_back(std::pair{item, selected}, QImageOfBitmap(kept.Picture())->copy());
  }
  int wrong = 0;
  for (const auto &[which, got] : drawn) {
    const QImage wanted = which.second ? inNewPicture(which.first, true) : plain[size_t(which.first)];
    if (got != wanted) {
      ADD_FAILURE() << "item " << which.first << (which.second ? ", selected" : "");
      if (++wrong > 5)
        break;
    }
  }
  RegWriteBool("LoadObjDlg_Prev3D", false);
  DestroyWindow(shown.hWnd);
}

// The form's end asks ahead for the context of the next opening's preview, with its framebuffer
// at the size of this one's.
TEST_F(LibraryBrowserPreview, TheClosingAsksAheadForTheNextPreviewsContext)
{
  cTestBrowser shown(true, nullptr);
  ASSERT_NE(shown.CreateModeless(229, nullptr), nullptr);
  const auto &preview = shown.Preview().Page().glContext;
  ASSERT_TRUE(preview);
  const std::pair<int, int> size{preview->Width(), preview->Height()};
  cAheadRecorder recorder;
  {
    struct cBackendKept {
      mdlt::cGlBackend *previous;
      ~cBackendKept() { mdlt::SetGlBackend(previous); }
    } kept{mdlt::SetGlBackend(&recorder)};
    DestroyWindow(shown.hWnd);
  }
  recorder.real.WaitForContextsAhead();
  EXPECT_EQ(recorder.asked, std::vector<int>{1});
  EXPECT_EQ(recorder.framebuffers, (std::vector<std::pair<int, int>>{size}));
  EXPECT_TRUE(mdlt::cHeadlessGl::FramebufferWaiting(recorder.last));
  // The next opening takes it: its preview's context is made by then, nothing waits.
  cTestBrowser next(true, nullptr);
  ASSERT_NE(next.CreateModeless(229, nullptr), nullptr);
  ASSERT_TRUE(next.Preview().Page().glContext);
  EXPECT_EQ(next.Preview().Page().glContext->Width(), size.first);
  EXPECT_EQ(next.Preview().Page().glContext->Height(), size.second);
  EXPECT_FALSE(mdlt::cHeadlessGl::FramebufferWaiting(recorder.last));

  // A form closed hidden keeps its preview's context for its next showing: a context only is
  // asked for, and nothing waits for one with its framebuffer.
  cAheadRecorder hiding;
  {
    struct cBackendKept {
      mdlt::cGlBackend *previous;
      ~cBackendKept() { mdlt::SetGlBackend(previous); }
    } kept{mdlt::SetGlBackend(&hiding)};
    next.CloseHidden();
  }
  hiding.real.WaitForContextsAhead();
  EXPECT_EQ(hiding.asked, std::vector<int>{1});
  EXPECT_TRUE(hiding.framebuffers.empty());
  DestroyWindow(next.hWnd);
}

// Hostile rows: a damaged record, an unknown type, values of the wrong types, a link to itself
// and one that reads to nothing. Their thumbnails open no box, even when a box's own loop would
// paint the list again beneath it (the browser once read, boxed and repainted without end, and
// crashed in the re-entered paint); selecting one says why in exactly one box, and the others
// still read.
TEST_F(LibraryBrowserPreview, HostileObjectsDrawNoBoxAndTheirSelectionSaysWhyOnce)
{
  ASSERT_TRUE(db.CreateLibTable("HOSTILE", true));
  cMemArc link;
  ASSERT_TRUE(WriteLibraryLink(link, true, "HOSTILE", "SELF") && link.WriteValue<int32_t>(0));
  std::string hex;
  for (uint32_t i = 0; i < link.Size(); ++i) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02x", link.Data()[i]);
    hex += byte;
  }
  for (const std::string &row :
       {std::string("('DAMAGED', x'0300000001000000ffffffffffffffff')"), std::string("('EMPTYREC', x'0000000000000000')"),
        std::string("('NUMBER', 12345678901)"), std::string("('SELF', x'") + hex + "')",
        std::string("('TEXT', 'not a record at all')"), std::string("('UNKNOWN', x'3f420f0000000000')")})
    ASSERT_TRUE(db.ExecuteSQL("INSERT INTO HOSTILE (Ref, Data3D) VALUES " + row)) << row;
  ASSERT_TRUE(db.ExecuteSQL("INSERT INTO HOSTILE (Ref, Data3D) SELECT 'BOX', Data3D FROM SHAPES WHERE Ref = 'BOX'"));
  RegWriteString("CURRENT_LIBRARY_3D", "HOSTILE");
  RegWriteBool("LoadObjDlg_Prev3D", true);
  // The element core's error box would be a message box, as the studio has it: the reader never
  // asks for one (its reasons go back to the browser, which says them after the read).
  int readerBoxes = 0;
  const ErrorBoxHandler previousHandler = SetErrorBoxHandler([&](std::string_view text, std::string_view caption) {
    ++readerBoxes;
    mdlt::ShowMessageBox(text, caption, mdlt::MB_OK);
  });
  cTestBrowser shown(true, nullptr);
  int nested = 0, drawnItem = 0;
  std::vector<std::string> said;
  mdlt::cScopedMessageBoxPresenter repainting([&](const mdlt::cMessageBoxRequest &request) {
    said.push_back(request.text);
    if (nested < 3) { // the box's loop paints the list again
      ++nested;
      DeleteObject(DrawListItem(shown.hWnd, drawnItem));
      --nested;
    }
    return mdlt::IDOK;
  });
  ASSERT_NE(shown.CreateModeless(229, nullptr), nullptr);
  said.clear();
  HWND list = GetDlgItem(shown.hWnd, kLibraryListId);
  const int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
  ASSERT_EQ(count, 7);
  for (drawnItem = 0; drawnItem < count; ++drawnItem)
    DeleteObject(DrawListItem(shown.hWnd, drawnItem));
  QCoreApplication::processEvents();
  EXPECT_EQ(said, std::vector<std::string>{}) << "no box from the list's paint";
  for (int item = 0; item < count; ++item) {
    SendMessage(list, LB_SETCURSEL, WPARAM(item), 0);
    char text[100] = {};
    SendMessage(list, LB_GETTEXT, WPARAM(item), reinterpret_cast<LPARAM>(text));
    const std::string ref = text;
    SCOPED_TRACE(ref);
    said.clear();
    SendMessage(shown.hWnd, WM_COMMAND, MAKEWPARAM(kLibraryListId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    QCoreApplication::processEvents();
    if (ref == "BOX") {
      EXPECT_TRUE(said.empty());
      EXPECT_NE(shown.Preview().Element(), nullptr);
    } else {
      ASSERT_EQ(said.size(), 1u) << "one box says why";
      EXPECT_EQ(shown.Preview().Element(), nullptr);
      if (ref == "UNKNOWN") {
        EXPECT_NE(said[0].find("Unknown element type 999999"), std::string::npos) << said[0];
      }
      if (ref == "SELF") {
        EXPECT_NE(said[0].find("recursive links"), std::string::npos) << said[0];
      }
    }
  }
  RegWriteBool("LoadObjDlg_Prev3D", false);
  DestroyWindow(shown.hWnd);
  SetErrorBoxHandler(previousHandler);
  EXPECT_EQ(readerBoxes, 0);
}

// A 3D page that takes what the browser hands it while it has input points.
class cReceivingPage : public cTestGraphPage {
public:
  bool HasInputPoints(int32_t) override { return takes; }
  void PlaceAtom(cAtom *element, int32_t mode) override
  {
    // Told apart by their size: BOX 10, CUBE 4.
    cBoundBox3D box;
    if (element)
      element->ExtentPoints(nullptr, box);
    placed.push_back(element ? box.maxX - box.minX : 0.0f);
    modes.push_back(mode);
    delete element;
  }
  // The views' pane command.
  bool OnCommand(int id, int code, HWND control) override
  {
    if (id == 40179) {
      ToggleToolbars(2);
      return true;
    }
    return cTestGraphPage::OnCommand(id, code, control);
  }
  bool takes = true;
  std::vector<float> placed;
  std::vector<int32_t> modes;
};

// The pane of a real page: the container in the page's library slot, the browser inside it.
class LibraryPane : public LibraryBrowserPreview {
protected:
  void SetUp() override
  {
    LibraryBrowserPreview::SetUp();
    std::string error;
    ASSERT_TRUE(page.Open(error, 600)) << error;
    previousWindows = SetPageLibraryWindows(&windows);
  }
  void TearDown() override
  {
    SetPageLibraryWindows(previousWindows);
    LibraryBrowserPreview::TearDown();
  }
  cToolbarSlot &Slot() { return page.toolbars[kLibraryPaneSlot]; }
  RECT PageRect() { return ChildRectInParent(page.desk, page.hWnd); }

  cReceivingPage page;
  cLibraryBrowserWindows windows;
  cPageLibraryWindows *previousWindows = nullptr;
};

TEST_F(LibraryPane, OpensDockedRightOfThePageAndClosesAgain)
{
  const RECT before = PageRect();
  EXPECT_EQ(page.ToggleToolbars(2), 2);
  HWND panel = Slot().bar.hWnd;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(Slot().dockCode, 9);
  EXPECT_TRUE(windows.PanelOpen(page));
  EXPECT_FALSE(windows.BrowserOpen(page)) << "the floating browser stays closed";
  EXPECT_EQ(GetParent(panel), page.desk) << "made in the page's parent window";
  EXPECT_EQ(Slot().bar.hParent, page.hWnd) << "owned by the page";
  cDlgLoadArchiveChild *browser = cLibraryBrowserWindows::PaneBrowser(page);
  ASSERT_NE(browser, nullptr);
  ASSERT_NE(browser->hWnd, nullptr);
  EXPECT_EQ(GetParent(browser->hWnd), panel);
  EXPECT_EQ(browser->OwnerPage(), page.hWnd);
  EXPECT_EQ(MessageLoopState().currentModelessDialog, browser->hWnd);
  EXPECT_EQ(std::string(browser->GetClassName()), "cDlgLoadArchiveChild 3D");
  EXPECT_EQ(browser->Library(), "SHAPES");

  // Laid out with the page: the page gives up the pane's width on its right.
  const RECT pane = ChildRectInParent(page.desk, panel);
  const RECT after = PageRect();
  const int width = pane.right - pane.left;
  EXPECT_GT(width, 50);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right, before.right - width);
  EXPECT_EQ(pane.left, after.right);
  EXPECT_EQ(pane.right, before.right);
  EXPECT_EQ(pane.top, before.top);
  EXPECT_EQ(pane.bottom, before.bottom) << "the full height beside the page";
  // The browser fills the pane from its top-left corner, its controls inside.
  const RECT inside = ChildRectInParent(panel, browser->hWnd);
  EXPECT_EQ(inside.left, 0);
  EXPECT_EQ(inside.top, 0);
  EXPECT_EQ(inside.right, width);
  const RECT ok = ChildRectInParent(browser->hWnd, GetDlgItem(browser->hWnd, IDOK));
  EXPECT_LE(ok.right, width);
  EXPECT_GT(ok.top, 0);
  EXPECT_EQ(GetDlgItem(browser->hWnd, 1101), nullptr) << "the preview took the placeholder";

  // The second toggle closes it; the page takes its width back; the slot keeps its browser.
  EXPECT_EQ(page.ToggleToolbars(2), 0);
  EXPECT_EQ(Slot().bar.hWnd, nullptr);
  EXPECT_FALSE(windows.PanelOpen(page));
  EXPECT_EQ(cLibraryBrowserWindows::PaneBrowser(page), browser);
  EXPECT_EQ(browser->hWnd, nullptr);
  EXPECT_EQ(browser->OwnerPage(), nullptr) << "a closed pane forgets its page";
  EXPECT_EQ(MessageLoopState().currentModelessDialog, nullptr);
  EXPECT_EQ(PageRect().right, before.right);
  // Opened again: the same browser, a new window, its page again.
  EXPECT_EQ(page.ToggleToolbars(2), 2);
  EXPECT_EQ(cLibraryBrowserWindows::PaneBrowser(page), browser);
  ASSERT_NE(browser->hWnd, nullptr);
  EXPECT_EQ(browser->OwnerPage(), page.hWnd);
  // The thumbnails option closes and reopens the pane through its page for the new item height.
  HWND first = browser->hWnd;
  browser->RunOption(40219);
  EXPECT_TRUE(windows.PanelOpen(page)) << "open again";
  ASSERT_NE(browser->hWnd, nullptr);
  EXPECT_NE(browser->hWnd, first);
  EXPECT_FALSE(IsWindow(first));
  bool thumbnails = false;
  EXPECT_TRUE(RegReadBool("LoadObjDlg_Prev3D", thumbnails) && thumbnails);
  RegWriteBool("LoadObjDlg_Prev3D", false);
  EXPECT_EQ(page.ToggleToolbars(2), 0);
}

// The thumbnails option of the floating browser: its page closes it (the browser object goes with
// its window) and opens a new one with the new item height.
TEST_F(LibraryPane, TheFloatingBrowsersThumbnailsOptionHasItsPageReopenIt)
{
  SendMessage(page.hWnd, WM_COMMAND, 40070, 0);
  HWND first = windows.BrowserWindow(page);
  ASSERT_NE(first, nullptr);
  auto *browser = dynamic_cast<cDlgLoadArchive *>(WinMapFind(first));
  ASSERT_NE(browser, nullptr);
  browser->RunOption(40219);
  EXPECT_TRUE(windows.BrowserOpen(page));
  HWND second = windows.BrowserWindow(page);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(IsWindow(first));
  bool thumbnails = false;
  EXPECT_TRUE(RegReadBool("LoadObjDlg_Prev3D", thumbnails) && thumbnails);
  RegWriteBool("LoadObjDlg_Prev3D", false);
  SendMessage(page.hWnd, WM_COMMAND, 40070, 0);
  EXPECT_FALSE(windows.BrowserOpen(page));
}

TEST_F(LibraryPane, OkDeliversTheSelectedObjectToItsPage)
{
  ASSERT_EQ(page.ToggleToolbars(2), 2);
  cDlgLoadArchiveChild *browser = cLibraryBrowserWindows::PaneBrowser(page);
  ASSERT_NE(browser, nullptr);
  HWND list = GetDlgItem(browser->hWnd, kLibraryListId);
  SendMessage(list, LB_SETCURSEL, 1, 0);
  SendMessage(browser->hWnd, WM_COMMAND, MAKEWPARAM(kLibraryListId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  SendMessage(browser->hWnd, WM_COMMAND, IDOK, 0);
  ASSERT_EQ(page.placed.size(), 1u);
  EXPECT_FLOAT_EQ(page.placed[0], 4) << "the selected CUBE";
  // A double click on the list delivers too; a page without input points refuses (nothing placed).
  SendMessage(browser->hWnd, WM_COMMAND, MAKEWPARAM(kLibraryListId, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(page.placed.size(), 2u);
  page.takes = false;
  SendMessage(browser->hWnd, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(page.placed.size(), 2u);
  // Close does nothing: the pane stays until the page's command closes it.
  SendMessage(browser->hWnd, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(windows.PanelOpen(page));
  EXPECT_TRUE(IsWindow(browser->hWnd));
}

// Return in the pane's object list (a key no dialog of its own sees: the pane is a child of the
// page's window) delivers the selected object as OK does.
TEST_F(LibraryPane, ReturnInTheObjectListDeliversLikeOk)
{
  ASSERT_EQ(page.ToggleToolbars(2), 2);
  cDlgLoadArchiveChild *browser = cLibraryBrowserWindows::PaneBrowser(page);
  ASSERT_NE(browser, nullptr);
  HWND list = GetDlgItem(browser->hWnd, kLibraryListId);
  SendMessage(list, LB_SETCURSEL, 1, 0);
  SendMessage(browser->hWnd, WM_COMMAND, MAKEWPARAM(kLibraryListId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  SetFocus(list);
  QWidget *widget = mdlt::win::WidgetOfWindow(list);
  ASSERT_NE(widget, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(widget, &press);
  ASSERT_EQ(page.placed.size(), 1u);
  EXPECT_FLOAT_EQ(page.placed[0], 4) << "the selected CUBE";
  EXPECT_EQ(page.ToggleToolbars(2), 0);
}

TEST_F(LibraryPane, ShowsItsFilterInItsTitleFieldAndStoresItsLibraryWhenItCloses)
{
  ASSERT_EQ(page.ToggleToolbars(2), 2);
  cDlgLoadArchiveChild *browser = cLibraryBrowserWindows::PaneBrowser(page);
  ASSERT_NE(browser, nullptr);
  browser->SetNamePattern("C*");
  char title[80] = {};
  GetWindowText(GetDlgItem(browser->hWnd, 1428), title, sizeof title);
  EXPECT_STREQ(title, "C*");
  // Another library chosen in the pane is the current library once the pane closes.
  HWND combo = GetDlgItem(browser->hWnd, kLibraryComboId);
  const int tables = int(SendMessage(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("TABLES")));
  ASSERT_GE(tables, 0);
  SendMessage(combo, CB_SETCURSEL, WPARAM(tables), 0);
  SendMessage(browser->hWnd, WM_COMMAND, MAKEWPARAM(kLibraryComboId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(browser->Library(), "TABLES");
  EXPECT_EQ(page.ToggleToolbars(2), 0);
  std::string current;
  EXPECT_TRUE(RegReadString("CURRENT_LIBRARY_3D", current, 80));
  EXPECT_EQ(current, "TABLES");
  EXPECT_LT(RegValueSize("cDlgLoadArchiveChild 3D.WINRECT"), 0) << "the pane keeps no rectangle";
  for (const bool is3D : {false, true})
    EXPECT_EQ(std::string(cDlgLoadArchiveChild(is3D, nullptr).GetClassName()),
              std::string("cDlgLoadArchiveChild ") + (is3D ? "3D" : "2D"));
}

} // namespace

// The floating browser closed is kept hidden and shown again by the next opening of its page,
// which then shows what a new form shows: whatever the user changed in it before it closed.
class LibraryBrowserKept : public LibraryPane {
protected:
  struct cShown {
    HWND window = nullptr;
    std::string library, title, image;
    int selected = -1, top = -1;
    RECT place{};
    bool listFocused = false, current = false;
    int32_t projection = 0;
  };
  cDlgLoadArchive *Open()
  {
    SendMessage(page.hWnd, WM_COMMAND, 40070, 0);
    HWND window = windows.BrowserWindow(page);
    return window ? dynamic_cast<cDlgLoadArchive *>(WinMapFind(window)) : nullptr;
  }
  void Close() { SendMessage(page.hWnd, WM_COMMAND, 40070, 0); }
  cShown Shown(cDlgLoadArchive &form)
  {
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
    cShown shown;
    shown.window = form.hWnd;
    shown.library = form.Library();
    char text[100] = {};
    GetWindowText(form.hWnd, text, 100);
    shown.title = text;
    HWND list = GetDlgItem(form.hWnd, kLibraryListId);
    shown.selected = int(SendMessage(list, LB_GETCURSEL, 0, 0));
    shown.top = int(SendMessage(list, LB_GETTOPINDEX, 0, 0));
    GetWindowRect(form.hWnd, &shown.place);
    shown.listFocused = GetFocus() == list;
    shown.current = MessageLoopState().currentModelessDialog == form.hWnd;
    shown.projection = static_cast<cGraphPage3D_la &>(form.Preview().Page()).Projection();
    const std::string png = (mdlt::testing::MakeTempDir("kept") / "form.png").string();
    EXPECT_TRUE(SaveWindowImage(form.hWnd, png));
    std::ifstream in(png, std::ios::binary);
    shown.image.assign(std::istreambuf_iterator<char>(in), {});
    return shown;
  }
  // What a new form of the page shows (the kept one forgotten first).
  cShown Fresh()
  {
    windows.ForgetKeptBrowsers();
    cDlgLoadArchive *form = Open();
    EXPECT_NE(form, nullptr);
    cShown shown = form ? Shown(*form) : cShown{};
    Close();
    windows.ForgetKeptBrowsers();
    return shown;
  }
  void AddRows()
  {
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(db.ExecuteSQL("INSERT INTO SHAPES (Ref, Data3D) VALUES (?, x'00000000')",
                                {"ROW" + std::to_string(100 + i)}));
  }
};

TEST_F(LibraryBrowserKept, AReopenedBrowserShowsWhatANewOneShows)
{
  AddRows();
  // A stored place inside the screen (a new form pulls one past its edge back by its own frame).
  const int32_t place[4] = {100, 80, 700, 520};
  RegWriteBinary("cDlgLoadArchiveModeless 3D.WINRECT", place, sizeof place);
  const cShown fresh = Fresh();
  ASSERT_FALSE(fresh.image.empty());
  EXPECT_EQ(fresh.selected, 0);
  EXPECT_TRUE(fresh.listFocused);
  struct Case {
    const char *what;
    std::function<void(cDlgLoadArchive &)> change;
    bool kept; // the same window shown again
  };
  const Case cases[] = {
      {"nothing", [](cDlgLoadArchive &) {}, true},
      {"another object selected", [](cDlgLoadArchive &form) { form.SelectObject("CUBE"); }, true},
      {"the list scrolled", [](cDlgLoadArchive &form) {
         HWND list = GetDlgItem(form.hWnd, kLibraryListId);
         SendMessage(list, LB_SETCURSEL, 30, 0);
         SendMessage(list, LB_SETTOPINDEX, 25, 0);
       }, true},
      {"the preview's projection", [](cDlgLoadArchive &form) { form.RunOption(40267); }, true},
      {"the preview turned", [](cDlgLoadArchive &form) {
         auto &preview = static_cast<cGraphPage3D_la &>(form.Preview().Page());
         preview.OnMButtonDown(MK_MBUTTON, 20, 20);
         preview.OnMouseMove(MK_MBUTTON, 60, 45);
       }, true},
      {"moved and resized", [](cDlgLoadArchive &form) {
         RECT box{};
         GetWindowRect(form.hWnd, &box);
         MoveWindow(form.hWnd, box.left + 30, box.top + 20, box.right - box.left + 80, box.bottom - box.top + 60, true);
       }, true},
      {"a name filter", [](cDlgLoadArchive &form) { form.SetNamePattern("C*"); }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cDlgLoadArchive *form = Open();
    ASSERT_NE(form, nullptr);
    c.change(*form);
    const cShown changed = Shown(*form);
    Close();
    EXPECT_EQ(windows.BrowserWindow(page), nullptr);
    EXPECT_FALSE(IsWindowVisible(changed.window));
    EXPECT_NE(MessageLoopState().currentModelessDialog, changed.window);
    // What a new form shows now: its place is the one this form stored as it closed.
    cDlgLoadArchiveModeless *keptForm = windows.KeptBrowser(page);
    ASSERT_NE(keptForm, nullptr);
    HWND keptWindow = keptForm->hWnd;
    form = Open();
    ASSERT_NE(form, nullptr);
    const cShown again = Shown(*form);
    EXPECT_EQ(again.window == keptWindow, c.kept);
    EXPECT_EQ(IsWindow(keptWindow), c.kept);
    Close();
    const cShown expected = Fresh();
    EXPECT_EQ(again.library, expected.library);
    EXPECT_EQ(again.title, expected.title);
    EXPECT_EQ(again.selected, expected.selected);
    EXPECT_EQ(again.top, expected.top);
    EXPECT_TRUE(again.place.left == expected.place.left && again.place.top == expected.place.top &&
                again.place.right == expected.place.right && again.place.bottom == expected.place.bottom);
    EXPECT_EQ(again.listFocused, expected.listFocused);
    EXPECT_EQ(again.current, expected.current);
    EXPECT_EQ(again.projection, expected.projection);
    EXPECT_TRUE(again.image == expected.image) << "the reopened form's picture differs from a new form's";
  }
}

// What the kept form showed changed while it was hidden: the next opening makes a new form.
TEST_F(LibraryBrowserKept, AChangeSinceTheClosingMakesANewForm)
{
  const struct {
    const char *what;
    std::function<void()> change;
  } cases[] = {
      {"a row added", [&] { ASSERT_TRUE(db.ExecuteSQL("INSERT INTO SHAPES (Ref, Data3D) VALUES ('NEW', x'00000000')")); }},
      {"another library chosen elsewhere", [] { RegWriteString("CURRENT_LIBRARY_3D", "CHAIRS"); }},
      {"a table added", [&] { ASSERT_TRUE(db.CreateLibTable("MORE", true)); }},
      {"the colour setting", [] {
         bool colour = false;
         RegReadBool("LoadObjDlg_RendColor3D", colour);
         RegWriteBool("LoadObjDlg_RendColor3D", !colour);
       }},
      {"the attraction setting", [] {
         bool attraction = false;
         RegReadBool("AttractVolMode3D", attraction);
         RegWriteBool("AttractVolMode3D", !attraction);
       }},
      {"the info column", [] { RegWriteString("SQLFLD_SHAPES", "Ref"); }},
      {"the thumbnails option", [] {
         bool thumbnails = true;
         RegReadBool("LoadObjDlg_Prev3D", thumbnails);
         RegWriteBool("LoadObjDlg_Prev3D", !thumbnails);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    RegWriteString("CURRENT_LIBRARY_3D", "SHAPES");
    ASSERT_NE(Open(), nullptr);
    HWND first = windows.BrowserWindow(page);
    Close();
    ASSERT_EQ(windows.KeptBrowser(page) ? windows.KeptBrowser(page)->hWnd : nullptr, first);
    c.change();
    cDlgLoadArchive *form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_NE(form->hWnd, first);
    EXPECT_FALSE(IsWindow(first));
    Close();
    windows.ForgetKeptBrowsers();
  }
  // Another connection, even unchanged, is not the one the form read.
  ASSERT_NE(Open(), nullptr);
  HWND first = windows.BrowserWindow(page);
  Close();
  cDB_sqlite other{file};
  ASSERT_TRUE(other.Connect());
  cDB *mine = SetDatabaseConnection(&other);
  cDlgLoadArchive *form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_NE(form->hWnd, first);
  Close();
  windows.ForgetKeptBrowsers();
  SetDatabaseConnection(mine);
}

// The page closed while its browser is kept takes the hidden form with it.
TEST_F(LibraryBrowserKept, ThePageClosedTakesItsKeptFormWithIt)
{
  ASSERT_NE(Open(), nullptr);
  HWND first = windows.BrowserWindow(page);
  Close();
  ASSERT_NE(windows.KeptBrowser(page), nullptr);
  DestroyWindow(page.hWnd);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(windows.KeptBrowser(page), nullptr);
}
