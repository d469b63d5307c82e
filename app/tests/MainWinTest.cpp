// The main window with page and document doubles: default pages, removal and selection, the close
// question, layout, the command line and the close-down.
#include "MainWin.h"

#include "CommandTargetsAside.h"
#include "DatabaseConnection.h"
#include "DialogDriver.h"
#include "FrameRules.h"
#include "MainWinPages.h"
#include "PageDialogs.h"
#include "MessageBox.h"
#include "QtTestFixture.h"
#include "ResourceCatalogue.h"
#include "SettingsStore.h"
#include "ShellResources.h"
#include "TestEnvironment.h"
#include "WinCommCtrl.h"
#include "FileDialogs.h"
#include "MainMenuTexts.h"
#include "WinApp.h"
#include "WinMenu.h"
#include "WinQt.h"
#include "WinRegistered.h"
#include "cAtomBmp2D.h"
#include "View3DMenuRules.h"
#include "cRegistry.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

// Records what the main window asks of a page; every deletion is counted by name.
struct PageLog {
  // Entries read "page: what" and stand in the order of the calls over all pages, so a test can
  // check the sequence between two pages as well as within one.
  std::vector<std::string> calls;
  // Counted in the page's destructor. A value of 2 for one name means that two pages of that name
  // were deleted.
  std::map<std::string, int> deleted;
  std::map<std::string, int> destroyed; // OnDestroy
};
// The doubles are made by factories that take no argument, so they reach the log through this
// pointer. SetUp points it at the fixture's log and TearDown clears it; while it is null the
// doubles record nothing.
PageLog *pageLog = nullptr;

// Stands in for a page of any kind. It keeps the real window handling of cPageWin, records the
// calls the tests look at, and has a few public switches by which a test sets its answers.
class PageDouble : public cPageWin {
public:
  explicit PageDouble(int kind) : kind(kind) {}
  // The name was copied into the object earlier, so the count does not depend on the window still
  // being there.
  ~PageDouble() override
  {
    if (pageLog)
      ++pageLog->deleted[name];
  }
  int GetKind() override { return kind; }
  HWND CreatePageWindow(HWND desk) override
  {
    HWND window = cPageWin::CreatePageWindow(desk);
    return window;
  }
  // Logs the bottom of the area alone, which the sizing test compares with the height of the desk.
  void LayoutToolbars(cMoveWindow &, const RECT &area) override { Log("layout " + std::to_string(area.bottom)); }
  void OnActivatePage() override
  {
    active = true;
    Log("activate");
  }
  void OnDeactivatePage() override
  {
    active = false;
    Log("deactivate");
  }
  void UpdateMenuState(HMENU, int) override {}
  void CollectColors() override {}
  void UpdateToolbarState() override { Log("toolbar"); }
  void RepaintToolbars() override { Log("repaint toolbars"); }
  void RefreshView() override {}
  bool WritePage(cVirtualArc &) override { return true; }
  bool ReadPage(cVirtualArc &) override { return true; }
  // On true the double owns the element and frees it with the page. On false it has kept nothing,
  // so the caller still owns the element and must free it.
  bool AddAtom(cAtom *element) override
  {
    if (!takesElements)
      return false;
    elements.emplace_back(element);
    return true;
  }
  cDropPlacement2D DropPlacement() override { return placement; }
  // Looks up the name "Page2D" through the caller's function and logs which page came back. The
  // cast holds because every page factory the fixture installs makes a PageDouble.
  void ResolveLinkViews(const cPageLookup &find) override
  {
    cPageWin *found = find("Page2D");
    Log(std::string("links ") + (found ? static_cast<PageDouble *>(found)->name : "none"));
  }
  // Counted apart from the deletion, so a test can tell a page that was deleted without hearing
  // OnDestroy from one that heard it twice.
  bool OnDestroy() override
  {
    if (pageLog)
      ++pageLog->destroyed[name];
    return false;
  }
  // The double uses this call to learn its name from its window's title. Calls logged earlier
  // carry an empty name, and a later change of the title does not reach the name by itself.
  void BuildScriptToolbar() override { name = GetWindowTextString(hWnd); }
  // Close and click are noted but returned as not handled, so the usual processing goes on. The
  // clipboard message is reported as handled.
  bool OnMessage(UINT message, WPARAM, LPARAM) override
  {
    if (message == WM_CLOSE)
      Log("close");
    if (message == WM_LBUTTONDOWN)
      Log("click");
    if (message == WM_CLIPBOARDUPDATE) {
      Log("clipboard");
      return true;
    }
    return false;
  }
  LRESULT OnAppMessage(WPARAM request, LPARAM) override
  {
    Log("request " + std::to_string(request));
    return 0;
  }
  // The prefix is the page's name at the time of the call.
  void Log(const std::string &what)
  {
    if (pageLog)
      pageLog->calls.push_back(name + ": " + what);
  }

  int kind;
  bool active = false;
  std::string name;
  // Set to false to play a page that refuses an element, which leaves the element with the caller.
  bool takesElements = true;
  std::vector<std::unique_ptr<cAtom>> elements;
  cDropPlacement2D placement;
};

// Stands in for the project document. It touches no file, lists the calls in order and lets a test
// choose whether saving works; opening a project and running a script report success.
class DocumentDouble : public cMainDocument {
public:
  bool SaveIfNamed() override
  {
    calls.push_back("save");
    return saveWorks;
  }
  bool SaveAs(bool) override
  {
    calls.push_back("save as");
    return saveAsWorks;
  }
  bool OpenDocument(const std::string &path, bool quiet) override
  {
    calls.push_back("open " + path + (quiet ? " quietly" : ""));
    return true;
  }
  bool RunScriptFile(const std::string &path) override
  {
    calls.push_back("run " + path);
    return true;
  }
  // Both ways of saving fail unless a test says otherwise, so a test that needs a successful save
  // must ask for it.
  bool saveWorks = false, saveAsWorks = false;
  std::vector<std::string> calls;
};

// Gives each test its own settings file, page doubles for the three kinds and a document double.
// The window itself is made by Create, so that a test can prepare settings or a presenter first.
// Some tests call TearDown and SetUp between their cases to start afresh.
class MainWinTest : public mdlt::testing::QtTestFixture {
protected:
  // The commands run here reach the window's own handlers or a test's target, never the studio's
  // dialogs another test of this program installed.
  cCommandTargetsAside targetsAside;
  void SetUp() override
  {
    // A settings file in a fresh temporary folder keeps the tests away from the user's settings
    // and from each other's stored placement.
    store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("mainwin") / "settings.reg");
    Registry.UseStore(store.get());
    pageLog = &log;
    // The former factory is stored at the index of its kind. TearDown walks the same indexes 2, 3
    // and 4 to put them back, so a kind added here must be added there too.
    previous[2] = InstallPageFactory(kPageKind2D, [] { return std::make_unique<PageDouble>(kPageKind2D); });
    previous[3] = InstallPageFactory(kPageKind3D, [] { return std::make_unique<PageDouble>(kPageKind3D); });
    previous[4] = InstallPageFactory(kPageKindNote, [] { return std::make_unique<PageDouble>(kPageKindNote); });
  }
  void TearDown() override
  {
    // A test may have closed the window already, so the handle is checked before it is destroyed.
    if (main && main->hWnd && IsWindow(main->hWnd))
      DestroyWindow(main->hWnd);
    // The main window object goes while pageLog is still set, so pages that are deleted with it
    // are still counted. Clearing the pointer first would lose those entries.
    main.reset();
    for (int kind : {2, 3, 4})
      InstallPageFactory(kind, previous[kind]);
    pageLog = nullptr;
    // The registry holds a plain pointer to the store, so it is detached before the fixture, and
    // the store with it, goes away.
    Registry.UseStore(nullptr);
  }
  // Creates the main window as the application does, with the document double.
  void Create(std::vector<std::string> commandLine = {}, std::unique_ptr<cMainWin> object = nullptr)
  {
    // A test may hand in an object of a derived class, for example one that records commands;
    // otherwise a plain main window is made.
    main = object ? std::move(object) : std::make_unique<cMainWin>();
    // Creating the window sends it messages before CreateWindowEx returns, so the document and the
    // command line must be in place by then.
    main->SetDocument(&document);
    main->SetStart({std::move(commandLine)});
    // Window classes last for the whole process. The first test registers this one and the later
    // tests find it there.
    if (!IsWindowClassRegistered(kMainWindowClass))
      RegisterWindowClass(kMainWindowClass, WndProcCommon);
    // The object for the new window is passed through this global, which is set just for the
    // duration of the creation and cleared at once afterwards, so that a later window is not taken
    // for the main one.
    WinMapCreating = main.get();
    HWND window = CreateWindowEx(0, kMainWindowClass, "Modelith-3D", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 10, 20,
                                 900, 700, nullptr, 0, nullptr);
    WinMapCreating = nullptr;
    // A fatal assertion in a helper leaves the helper and not the test, so a caller would go on
    // after a failure here.
    ASSERT_NE(window, nullptr);
  }
  // The cast relies on the factories of SetUp: a page of another class would make it invalid.
  PageDouble *Page(int index) { return static_cast<PageDouble *>(main->PageAt(index)); }
  // The names in tab order, so one comparison checks both which pages exist and where they stand.
  std::vector<std::string> Names()
  {
    std::vector<std::string> names;
    for (int i = 0; i < main->PageCount(); ++i)
      names.push_back(main->PageName(i));
    return names;
  }

  // Owned by the fixture and replaced by each SetUp. The registry merely points at it.
  std::unique_ptr<mdlt::cSettingsStore> store;
  PageLog log;
  DocumentDouble document;
  std::unique_ptr<cMainWin> main;
  // Indexed by page kind; the first two entries are not used.
  cPageFactory previous[5];
};

TEST_F(MainWinTest, StartsWithTheDefaultPagesAndTheThreeDPageActive)
{
  // An empty command line leads to the default pages.
  Create();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Page3D", "Page2D"}));
  EXPECT_EQ(main->SelectedTab(), 0);
  ASSERT_NE(Page(0), nullptr);
  EXPECT_EQ(Page(0)->GetKind(), 3);
  EXPECT_EQ(Page(1)->GetKind(), 2);
  EXPECT_TRUE(Page(0)->active);
  EXPECT_FALSE(Page(1)->active);
  // Create does not show the main window, and IsWindowVisible also needs every parent to be
  // visible. The check therefore counts only if the frame is shown, while the inactive page must
  // be hidden in either case.
  EXPECT_TRUE(IsWindowVisible(Page(0)->hWnd) || !IsWindowVisible(main->hWnd));
  EXPECT_FALSE(IsWindowVisible(Page(1)->hWnd));
  EXPECT_EQ(GetParent(Page(0)->hWnd), main->Desk());
  EXPECT_TRUE(IsWindowClassRegistered("LISTBOX_TEX3D")) << "the texture choosers' list control";
  EXPECT_TRUE(IsWindowClassRegistered("MDVIEW3D") && IsWindowClassRegistered("MDVIEW2D")) << "the views dialogs embed";
  // The tab images stand for the kinds.
  TCITEM item;
  // The mask says which fields the tab control fills in; here the image alone is asked for.
  item.mask = TCIF_IMAGE;
  ASSERT_TRUE(SendMessage(main->TabControl(), TCM_GETITEM, 1, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(item.iImage, 1);
  EXPECT_EQ(GetWindowTextString(main->hWnd), "Modelith-3D - [noname]");
  EXPECT_FALSE(main->IsModified());
  // The Save button follows the modified state, with the title.
  const auto saveDisabled = [this] {
    // The toolbar keeps each button's state bits in the user data of the button's window. 40003 is
    // the Save command.
    return (GetWindowLongPtr(GetDlgItem(main->Toolbar(), 40003), GWLP_USERDATA) & kButtonDisabled) != 0;
  };
  EXPECT_TRUE(saveDisabled());
  main->SetModified(true);
  // Set twice on purpose: the second call must neither add another star to the title nor switch
  // the button back.
  main->SetModified(true);
  EXPECT_FALSE(saveDisabled());
  EXPECT_EQ(GetWindowTextString(main->hWnd), "Modelith-3D - [noname *]");
  main->SetModified(false);
  EXPECT_TRUE(saveDisabled());
  // Changing the modified state must not make the window save or open anything.
  EXPECT_TRUE(document.calls.empty());
  // The 3D page is asked to redraw once the queue runs.
  ProcessEvents();
  // The request is posted, not sent, so it appears in the log only after the events have been
  // processed.
  EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "Page3D: request 6"), log.calls.end());
}

// The toolbars of every page are repainted with the main window's once the default pages are made
// and again when the settings are applied (their colours may have changed).
TEST_F(MainWinTest, DefaultPagesAndAppliedSettingsRepaintEveryPagesToolbars)
{
  Create();
  const auto repaints = [this](const std::string &page) {
    return std::count(log.calls.begin(), log.calls.end(), page + ": repaint toolbars");
  };
  // Exactly one repaint per page while the window is created: 0 would leave old colours and 2
  // would be wasted drawing.
  EXPECT_EQ(repaints("Page3D"), 1);
  EXPECT_EQ(repaints("Page2D"), 1);
  // Emptied so that the next counts come from SettingsApplied alone.
  log.calls.clear();
  main->SettingsApplied(false);
  EXPECT_EQ(repaints("Page3D"), 1);
  EXPECT_EQ(repaints("Page2D"), 1);
}

TEST_F(MainWinTest, RemovingPagesSelectsTheNeighbourAndDeletesEachOnce)
{
  Create();
  // The last argument asks for the new page to be activated, which must also deactivate the page
  // that was active.
  ASSERT_TRUE(main->AddPage(kPageKindNote, "Notes", true));
  EXPECT_EQ(main->SelectedTab(), 2);
  EXPECT_TRUE(Page(2)->active);
  EXPECT_FALSE(Page(0)->active);
  // The fixture installs no factory for kind 7. The call must fail without leaving a tab behind.
  EXPECT_FALSE(main->AddPage(7, "Odd", true));
  EXPECT_EQ(main->PageCount(), 3);

  main->SetModified(true);
  // The second-to-last tab goes: the first is selected, not the last.
  log.calls.clear();
  // The tabs are Page3D, Page2D and Notes, with Notes active. Removing index 1 leaves two, and 1
  // is not below 2 - 1, so tab 0 is selected and the active page changes although it was not the
  // one removed.
  ASSERT_TRUE(main->RemovePage(1, true));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Page3D", "Notes"}));
  EXPECT_EQ(main->SelectedTab(), 0);
  EXPECT_TRUE(Page(0)->active);
  EXPECT_EQ(log.deleted["Page2D"], 1);
  EXPECT_EQ(log.destroyed["Page2D"], 1);
  // The neighbour is activated, the page told to close, the new active page sets the tool buttons,
  // and the 3D page's link views no longer find the removed page.
  const std::vector<std::string> afterActivation(std::find(log.calls.begin(), log.calls.end(), "Page3D: activate"),
                                                 log.calls.end());
  // The comparison starts at the activation, so calls logged before it do not matter, but nothing
  // else may come after it.
  EXPECT_EQ(afterActivation, (std::vector<std::string>{"Page3D: activate", "Page2D: close", "Page3D: toolbar",
                                                       "Page3D: links none"}));
  EXPECT_TRUE(main->IsModified());

  // Two pages are left, so index 5 is out of range and must be refused without removing anything.
  EXPECT_FALSE(main->RemovePage(5, true));
  // Index 0 is removed twice because the second page moves to the front when the first one goes.
  ASSERT_TRUE(main->RemovePage(0, true));
  ASSERT_TRUE(main->RemovePage(0, true));
  EXPECT_EQ(main->PageCount(), 0);
  EXPECT_EQ(main->GetActivePage(), nullptr);
  // The only page removed: an empty desk and a document not modified.
  EXPECT_FALSE(main->IsModified());
  EXPECT_EQ(log.deleted, (std::map<std::string, int>{{"Notes", 1}, {"Page2D", 1}, {"Page3D", 1}}));
  EXPECT_EQ(log.destroyed, log.deleted) << "each page hears OnDestroy once";
  // Without a page, the toolbar keeps only what needs none.
  const auto disabled = [this](int id) {
    return (GetWindowLongPtr(GetDlgItem(main->Toolbar(), id), GWLP_USERDATA) & kButtonDisabled) != 0;
  };
  // Commands that act on a page or on the project's content are disabled, among them Save, 40003.
  for (int id : {40003, 40070, 40019, 40041, 40155, 40251, 1026})
    EXPECT_TRUE(disabled(id)) << id;
  // These commands must stay usable with an empty desk; 40002 is Open, for instance.
  for (int id : {40001, 40002, 40147, 40232})
    EXPECT_FALSE(disabled(id)) << id;

  // The close-down finds no page left to delete twice.
  DestroyWindow(main->hWnd);
  // The counts are the same as before the window was destroyed, so no page was deleted a second
  // time.
  EXPECT_EQ(log.deleted, (std::map<std::string, int>{{"Notes", 1}, {"Page2D", 1}, {"Page3D", 1}}));
}

TEST_F(MainWinTest, TabNotificationsSwitchPages)
{
  Create();
  const HWND tabs = main->TabControl();
  // The notifications are built by hand: the header names the sending control, its id and what
  // happened, as a tab control does when the user clicks a tab.
  NMHDR header{tabs, kTabControlId, TCN_SELCHANGING};
  SendMessage(main->hWnd, WM_NOTIFY, kTabControlId, reinterpret_cast<LPARAM>(&header));
  // The first notification comes while the old tab is still selected, and it is there that the old
  // page is deactivated.
  EXPECT_FALSE(Page(0)->active);
  // Setting the selection by message sends no notification of its own, so the test follows it with
  // TCN_SELCHANGE. The selection must be set before that, because the handler activates the tab
  // that is then selected.
  SendMessage(tabs, TCM_SETCURSEL, 1, 0);
  header.code = TCN_SELCHANGE;
  SendMessage(main->hWnd, WM_NOTIFY, kTabControlId, reinterpret_cast<LPARAM>(&header));
  EXPECT_TRUE(Page(1)->active);
  EXPECT_EQ(main->GetActivePage(), Page(1));
}

TEST_F(MainWinTest, CloseQuestionKeepsTheWindowUnlessSomethingWasSaved)
{
  struct Case {
    const char *what;
    int answer;
    bool saveWorks, saveAsWorks;
    std::vector<std::string> calls;
    bool closed;
  };
  // Each row gives the answer to the question, whether the two ways of saving work, the calls
  // expected and whether the window closes. Save As is tried only after a plain save failed, and
  // if both fail the window stays open.
  const Case cases[] = {
      {"cancel", mdlt::IDCANCEL, true, true, {}, false},
      {"yes, save fails, save as cancelled", mdlt::IDYES, false, false, {"save", "save as"}, false},
      {"yes, save fails, save as works", mdlt::IDYES, false, true, {"save", "save as"}, true},
      {"yes, saved", mdlt::IDYES, true, false, {"save"}, true},
      {"no", mdlt::IDNO, false, false, {}, true},
  };
  for (const Case &c : cases) {
    Create();
    main->SetModified(true);
    EXPECT_EQ(GetWindowTextString(main->hWnd), "Modelith-3D - [noname *]");
    // The main window keeps a pointer to this object, so it is given new contents in place. That
    // also drops calls recorded during creation.
    document = DocumentDouble();
    document.saveWorks = c.saveWorks;
    document.saveAsWorks = c.saveAsWorks;
    std::string asked;
    mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
      asked = request.text;
      return c.answer;
    });
    // The handle is copied first, since the window object may no longer hold it once the window
    // has closed.
    HWND window = main->hWnd;
    SendMessage(window, WM_CLOSE, 0, 0);
    // Also proves that a question was shown at all, since the text stays empty otherwise.
    EXPECT_NE(asked.find("modifi"), std::string::npos) << c.what;
    EXPECT_EQ(document.calls, c.calls) << c.what;
    EXPECT_EQ(!IsWindow(window), c.closed) << c.what;
    // Each case needs a new window and new settings, so the fixture is restarted by hand. The
    // SetUp after the last case is matched by the TearDown that the test framework runs.
    TearDown();
    SetUp();
  }
}

TEST_F(MainWinTest, UnmodifiedDocumentClosesWithoutQuestion)
{
  Create();
  int boxes = 0;
  // The presenter would cancel, so an unwanted question shows twice: in the count and in a window
  // that stays open.
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &) {
    ++boxes;
    return mdlt::IDCANCEL;
  });
  HWND window = main->hWnd;
  SendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(boxes, 0);
}

TEST_F(MainWinTest, SizingPlacesTheChildrenAndTheGrip)
{
  Create();
  // The message is sent directly with a client size of 640 by 480. The children must be placed
  // from these numbers, whatever size the frame itself has.
  SendMessage(main->hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
  RECT bar{}, desk{}, grip{}, tools{};
  ASSERT_NE(main->Toolbar(), nullptr);
  GetWindowRect(main->Toolbar(), &tools);
  const int toolHeight = tools.bottom - tools.top;
  EXPECT_GT(toolHeight, 0);
  // One pixel more than the client width, as the layout rule has it.
  EXPECT_EQ(tools.right - tools.left, 641);
  GetWindowRect(main->TabBar(), &bar);
  GetWindowRect(main->Desk(), &desk);
  GetWindowRect(main->SizeGrip(), &grip);
  const int barHeight = bar.bottom - bar.top;
  EXPECT_GT(barHeight, 0);
  EXPECT_EQ(desk.right - desk.left, 640);
  // The toolbar, the desk and the tab bar fill the 480 rows without gap or overlap. The heights of
  // the two bars are measured, as they depend on the fonts and images in use.
  EXPECT_EQ(desk.bottom - desk.top, 480 - barHeight - toolHeight);
  EXPECT_EQ(desk.top - tools.top, toolHeight);
  EXPECT_EQ(bar.right - bar.left, 640);
  // Two thirds of the scroll bar width, rounded to the nearest whole pixel: a width of 17 gives 35
  // / 3 = 11.
  EXPECT_EQ(grip.right - grip.left, (2 * GetSystemMetrics(SM_CXVSCROLL) + 1) / 3);
  EXPECT_TRUE(IsWindowVisible(main->SizeGrip()) || !IsWindowVisible(main->hWnd));
  // The active page lays out its own toolbars over the desk's height.
  EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "Page3D: layout " + std::to_string(480 - barHeight - toolHeight)),
            log.calls.end());

  ShowWindow(main->hWnd, SW_SHOWNORMAL);
  RECT normal{};
  // Measured before maximizing, as the size that the saved placement has to keep.
  GetWindowRect(main->hWnd, &normal);
  ShowWindow(main->hWnd, SW_MAXIMIZE);
  ProcessEvents();
  ASSERT_TRUE(IsZoomed(main->hWnd));
  // A maximized window cannot be sized by its corner, so the grip is hidden.
  EXPECT_FALSE(IsWindowVisible(main->SizeGrip()));
  // The saved placement stays the last normal one.
  const RECT kept = main->PlacementRect();
  EXPECT_EQ(kept.right - kept.left, normal.right - normal.left);
  EXPECT_EQ(kept.bottom - kept.top, normal.bottom - normal.top);
}

// The files of the command line are opened once the window is up: opened while it was hidden, a
// damaged project's box came before any window and page.
TEST_F(MainWinTest, CommandLineFilesReplaceTheDefaultPagesOnceTheWindowIsUp)
{
  // second.LUA follows another script and is dropped by the rule for start files, while third.lua
  // comes after a project and is run.
  Create({"first.lua", "second.LUA", "/plans/a b.320", "third.lua"});
  EXPECT_EQ(document.calls, std::vector<std::string>{}) << "nothing opened while the window is hidden";
  ShowWindow(main->hWnd, SW_SHOW);
  ProcessEvents();
  EXPECT_EQ(document.calls,
            (std::vector<std::string>{"run first.lua", "open /plans/a b.320", "run third.lua"}));
  // The default pages are not made when files are given, and the document double adds none of its
  // own.
  EXPECT_EQ(main->PageCount(), 0);
}

// A database file of the settings that is no database: the start-up's connect fails quietly, and
// one box says so once the window is up (before, only the trace did); the file stays as it was.
TEST_F(MainWinTest, ADatabaseFileThatIsNoDatabaseIsToldOnceTheWindowIsUp)
{
  const std::filesystem::path file = mdlt::testing::MakeTempDir("mainwin-notdb") / "notes.db3";
  // Enough bytes to be read as a file header, but without the signature SQLite looks for, so the
  // file is refused as no database.
  const std::string text(4096, 'x');
  { std::ofstream(file, std::ios::binary) << text; }
  ASSERT_TRUE(RegWriteString("sqlite_file", file.string()));
  ASSERT_TRUE(RegWriteBinary("DB_PROVIDER", "\0\0\0\0", 4));
  std::vector<std::string> boxes;
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::IDOK;
  });
  // The connection is started before the window is made, so its failure is already on the way when
  // there is nothing yet to show it over.
  StartOpeningDatabaseConnection();
  Create();
  EXPECT_EQ(boxes, std::vector<std::string>{}) << "nothing said while the window is hidden";
  ShowWindow(main->hWnd, SW_SHOW);
  ProcessEvents();
  // A second round of events handles what the first one may have posted.
  ProcessEvents();
  // Exactly one box is expected; it must name the file and give the reason.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(file.string()), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("not a database"), std::string::npos) << boxes[0];
  // Closed before the file is read again, so the comparison sees what the connection leaves
  // behind.
  CloseDatabaseConnection();
  std::ifstream kept(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text);
}

TEST_F(MainWinTest, DroppedFilesByKindAndUnknownNamesShownAsText)
{
  Create();
  std::vector<std::string> boxes;
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::IDOK;
  });
  // The path goes through the recent files and a posted command, so the document hears of it only
  // after the events have run.
  main->DropFile("/plans/house.320");
  ProcessEvents(); // the project opens as the head of the recent files, through command 201
  main->DropFile("/scripts/tool.Lua");
  main->DropFile("/pictures/photo.jpeg"); // a 3D page is active: ignored
  // The name is full of printf conversions. It must appear in the box letter by letter, which
  // fails if it is ever used as a format string.
  main->DropFile("/odd/%s%n%x.txt");
  EXPECT_EQ(document.calls, (std::vector<std::string>{"open /plans/house.320", "run /scripts/tool.Lua"}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Sorry - Cannot interpret file : [/odd/%s%n%x.txt] ");
}

TEST_F(MainWinTest, RunningRendererIsAskedAboutThenEndedAtCloseDown)
{
  Create();
  auto renderer = std::make_unique<mdlt::cChildProcess>();
  mdlt::ChildProcessOptions options;
  // A real child process that outlasts the test by far, so it can end in time only if the main
  // window ends it.
  options.arguments = {"sleep", "60"};
  ASSERT_TRUE(renderer->Start(options));
  // Ownership moves to the main window on the next line. This plain pointer is good only until the
  // close-down, so it is used while the window is still open.
  mdlt::cChildProcess *process = renderer.get();
  main->SetRendererProcess(std::move(renderer));
  int asked = 0;
  // The presenter holds this variable by reference, so changing it later changes the answer to the
  // second question.
  int answer = mdlt::IDCANCEL;
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    ++asked;
    EXPECT_NE(request.text.find("rendu photographique"), std::string::npos);
    return answer;
  });
  HWND window = main->hWnd;
  SendMessage(window, WM_CLOSE, 0, 0);
  // The document is not modified, so the question about the renderer is the one box that appears.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(IsWindow(window)) << "a negative answer keeps the window";
  EXPECT_TRUE(process->Running());
  answer = mdlt::IDYES;
  SendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(main->RendererProcess(), nullptr) << "ended and forgotten at close-down";
}

TEST_F(MainWinTest, DropsOnTheFrameOrItsChildrenReachTheMainWindowFirstFileOnly)
{
  Create();
  // The drop goes to the desk, a child window, and must reach the frame from there. The second
  // file is ignored.
  ASSERT_TRUE(DropFiles(main->Desk(), {"/plans/a.320", "/plans/b.320"}));
  ProcessEvents();
  ProcessEvents(); // the drop posts command 201
  EXPECT_EQ(document.calls, (std::vector<std::string>{"open /plans/a.320"}));
}

TEST_F(MainWinTest, CloseDownStoresThePlacementAndDeletesThePages)
{
  Create();
  HWND window = main->hWnd;
  // A position and size other than those of Create, so that stored start values cannot pass for
  // the final placement.
  SetWindowPos(window, nullptr, 30, 40, 700, 500, SWP_NOZORDER);
  RECT placed{};
  GetWindowRect(window, &placed);
  DestroyWindow(window);
  // The placement is stored as four 32-bit numbers in the order left, top, right, bottom.
  int32_t rect[4] = {};
  ASSERT_TRUE(RegReadBinary("WINRECT", rect, sizeof rect));
  EXPECT_EQ(rect[0], placed.left);
  EXPECT_EQ(rect[1], placed.top);
  EXPECT_EQ(rect[2], placed.right);
  EXPECT_EQ(rect[3], placed.bottom);
  // Starts at 9, so that the 0 expected below must come from the settings and not from the
  // variable.
  uint8_t zoomed = 9;
  ASSERT_TRUE(RegReadBinary("WINZOOMED", &zoomed, 1));
  EXPECT_EQ(zoomed, 0);
  EXPECT_EQ(log.deleted, (std::map<std::string, int>{{"Page2D", 1}, {"Page3D", 1}}));
}

// Closing writes the keypad, the placement and every window's settings in one save of the file.
TEST_F(MainWinTest, ClosingSavesTheSettingsFileOnce)
{
  int renames = 0;
  // The store reports each step of a save by name, and the function counts the renames, one for
  // each completed write of the file. It returns false each time, and the save still goes through,
  // as the values read back below show.
  mdlt::cSettingsStore counted(store->File(), [&](std::string_view step) {
    renames += step == "rename";
    return false;
  });
  // The counting store uses the same file as the fixture's store but takes its place in the
  // registry.
  Registry.UseStore(&counted);
  // The fixture's store comes back on every way out, a failed assertion included.
  struct cStoreBack {
    mdlt::cSettingsStore *store;
    // The guard is declared after the counting store and so is destroyed before it. The registry
    // therefore does not point at a dead store when TearDown runs.
    ~cStoreBack() { Registry.UseStore(store); }
  } back{store.get()};
  Create();
  HWND window = main->hWnd;
  SetWindowPos(window, nullptr, 30, 40, 700, 500, SWP_NOZORDER);
  // Saves made while creating and moving the window do not count; only those of the closing do.
  renames = 0;
  SendMessage(window, WM_CLOSE, 0, 0);
  ASSERT_FALSE(IsWindow(window));
  EXPECT_EQ(renames, 1);
  // A new store on the same file reads what is on the disk, not what the counting store holds in
  // memory.
  mdlt::cSettingsStore saved(store->File());
  for (const char *name : {"use_keypaddlg", "WINRECT", "WINZOOMED"})
    EXPECT_TRUE(saved.Read(name)) << name;
  const auto rect = saved.Read("WINRECT");
  ASSERT_TRUE(rect);
  // Four numbers of 4 bytes each.
  EXPECT_EQ(rect->bytes.size(), 16u);
}

TEST_F(MainWinTest, ClipboardChangesReachTheActivePage)
{
  Create();
  // Processes what the creation posted, so that the log holds nothing but the clipboard call after
  // it is emptied.
  ProcessEvents();
  log.calls.clear();
  QGuiApplication::clipboard()->setText("copied elsewhere");
  ProcessEvents();
  // The whole log is compared: the active page hears of the change once, and the hidden page not
  // at all.
  EXPECT_EQ(log.calls, std::vector<std::string>{"Page3D: clipboard"});
  // The other page once it is active; nobody after the close-down.
  main->ActivatePage(0, false);
  // The same order as for a click on a tab: the old page is deactivated, the selection moves, then
  // the new page is activated.
  SendMessage(main->TabControl(), TCM_SETCURSEL, 1, 0);
  main->ActivatePage(1, true);
  log.calls.clear();
  QGuiApplication::clipboard()->setText("again");
  ProcessEvents();
  EXPECT_EQ(log.calls, std::vector<std::string>{"Page2D: clipboard"});
  DestroyWindow(main->hWnd);
  log.calls.clear();
  QGuiApplication::clipboard()->setText("after the end");
  // The main window and its pages are gone by now. A listener left on the clipboard would still be
  // called here.
  ProcessEvents();
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(MainWinTest, ClicksQueuedWhileAMenuWasOpenGoNowhere)
{
  Create();
  ShowWindow(main->hWnd, SW_SHOW);
  ProcessEvents();
  // The click is posted to the Qt widget behind the page's window, so it waits in the event queue
  // like a real one.
  QWidget *page = WidgetOfWindow(Page(0)->hWnd);
  ASSERT_NE(page, nullptr);
  // The first round shows that a queued click does arrive, without which its absence in the second
  // round would prove nothing.
  for (bool menuClosed : {false, true}) {
    log.calls.clear();
    QCoreApplication::postEvent(page, new QMouseEvent(QEvent::MouseButtonPress, QPointF(30, 30), QPointF(30, 30),
                                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    // A WM_MENUSELECT with the flags 0xFFFF and no menu tells that a menu has closed. It is sent
    // after the click was queued and before the queue runs, so that click must be dropped.
    if (menuClosed)
      SendMessage(main->hWnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    ProcessEvents();
    const bool clicked = std::find(log.calls.begin(), log.calls.end(), "Page3D: click") != log.calls.end();
    EXPECT_EQ(clicked, !menuClosed);
  }
}

TEST_F(MainWinTest, ToolbarsAskForCommandTexts)
{
  Create();
  EnsureShellResources();
  HMENU menu = mdlt::win::LoadMenu(101);
  ASSERT_NE(menu, nullptr);
  SetMenu(main->hWnd, menu);
  struct Case {
    UINT id;
    const char *text;
  };
  // Covers a command with a menu path, texts for ids that are not taken from the menu bar, and an
  // unknown id, which yields " ? ".
  const Case cases[] = {
      {40002, "Fichier - Ouvrir [Ctrl+O]"}, // the menu path, accelerator in brackets, no dots
      {13, "Edit library"},                 // a keypad key
      {96, "Center (+Alt: Rotate to 0\xC2\xB0)"},
      {1026, "ToolBar"},
      {39999, " ? "},
  };
  for (const Case &c : cases) {
    char buffer[kCommandTextBufferSize];
    // The buffer serves both ways: it holds the number on entry and the text on return.
    std::snprintf(buffer, sizeof buffer, "%u", c.id); // what a toolbar button puts there
    EXPECT_TRUE(SendMessage(main->hWnd, WM_USER_COMMAND_TEXT, c.id, reinterpret_cast<LPARAM>(buffer)) == 0);
    EXPECT_STREQ(buffer, c.text) << c.id;
  }
  // The help form cuts at the tab and the dots.
  std::string text;
  EXPECT_TRUE(main->GetCommandText(40002, text, false));
  EXPECT_EQ(text, "Fichier - Ouvrir");
  // This form reports an unknown id by its return value.
  EXPECT_FALSE(main->GetCommandText(39999, text, false));
  // A path longer than the toolbar's buffer is cut inside it.
  HMENU outer = CreatePopupMenu(), inner = CreatePopupMenu();
  // Two nested popups and an item of 60 characters each make a path longer than the toolbar's
  // buffer.
  const std::string longText(60, 'o');
  AppendMenu(inner, MF_STRING, 39998, longText.c_str());
  AppendMenu(outer, MF_POPUP, reinterpret_cast<uintptr_t>(inner), longText.c_str());
  AppendMenu(menu, MF_POPUP, reinterpret_cast<uintptr_t>(outer), longText.c_str());
  // The 8 extra bytes, filled with x, show whether anything was written past the size the window
  // may use.
  char buffer[kCommandTextBufferSize + 8];
  std::memset(buffer, 'x', sizeof buffer);
  SendMessage(main->hWnd, WM_USER_COMMAND_TEXT, 39998, reinterpret_cast<LPARAM>(buffer));
  // The text fills the buffer up to its last byte, which holds the terminating zero, and the byte
  // after that is still an x.
  EXPECT_EQ(std::strlen(buffer), kCommandTextBufferSize - 1);
  EXPECT_EQ(buffer[kCommandTextBufferSize], 'x');
}

TEST(MainMenuTextsTest, BarTitlesInUpperCaseWithTheirAccents)
{
  EnsureShellResources();
  // Each round loads a fresh menu, because the translation changes the menu it is given.
  for (bool uppercase : {false, true}) {
    HMENU menu = mdlt::win::LoadMenu(101);
    ASSERT_NE(menu, nullptr);
    TranslateMainMenu(menu, uppercase);
    char title[64] = {}, item[64] = {};
    GetMenuString(menu, 7, title, sizeof title, MF_BYPOSITION);
    GetMenuString(GetSubMenu(menu, 0), 40001, item, sizeof item, MF_BYCOMMAND);
    // The accented letter takes two bytes in UTF-8, and upper case turns C3 AA into C3 8A. Raising
    // single ASCII letters would leave it small. The & before the n must stay where it is, as it
    // marks the shortcut key.
    EXPECT_STREQ(title, uppercase ? "FE&N\xC3\x8ATRE" : "Fe&n\xC3\xAAtre");
    EXPECT_STREQ(item, "&Nouveau") << "items keep their case";
    DestroyMenu(menu);
  }
}

// A main window that records the help it is asked for and the commands it gets.
class MainWinRecording : public cMainWin {
public:
  // Notes the request and reports it as handled, without passing it on to the base class.
  bool OnHelp(HELPINFO *info) override
  {
    asked.push_back(*info);
    return true;
  }
  // The command is noted first and then carried out as usual, so the recording does not change
  // what the window does.
  bool OnCommand(int id, int code, HWND control) override
  {
    commands.push_back(id);
    return cMainWin::OnCommand(id, code, control);
  }
  std::vector<HELPINFO> asked;
  std::vector<int> commands;
};

TEST_F(MainWinTest, CommonDialogHelpShowsTheHelpOfTheRunningCommand)
{
  // The plain pointer is taken before ownership moves to the fixture, since main has the type of
  // the base class.
  auto recording = std::make_unique<MainWinRecording>();
  MainWinRecording *window = recording.get();
  Create({}, std::move(recording));
  // A file dialog's Help button sends the registered message to its owner.
  const UINT help = FileDialogHelpMessage();
  // Windows gives registered messages numbers from 0xC000 up, clear of the fixed ones.
  EXPECT_GE(help, 0xC000u);
  EXPECT_EQ(help, RegisteredNumbers().commdlgHelp);
  // Plays a running Open command. The help request names no command itself, so the window has to
  // take it from here.
  main->currentCommand = 40002;
  SendMessage(main->hWnd, help, 0, 0);
  ASSERT_EQ(window->asked.size(), 1u);
  EXPECT_EQ(window->asked[0].iContextType, HELPINFO_MENUITEM);
  EXPECT_EQ(window->asked[0].iCtrlId, 40002);
  EXPECT_EQ(window->asked[0].cbSize, 40u);
  // The clipboard formats are registered numbers of their own.
  const cRegisteredNumbers &numbers = RegisteredNumbers();
  EXPECT_GE(numbers.clipboard3D, 0xC000u);
  EXPECT_NE(numbers.clipboard3D, numbers.clipboard2D);
  // Registering a name a second time returns the number it already has.
  EXPECT_EQ(RegisterClipboardFormat("Modelith5-2D"), numbers.clipboard2D);
}

TEST_F(MainWinTest, PictureDroppedOnATwoDPageBecomesABitmapThere)
{
  const auto folder = mdlt::testing::MakeTempDir("dropped-picture");
  const std::string picture = (folder / "photo.bmp").string();
  // The width of 8 differs from the height of 4, so sides that were swapped would show in the
  // checks.
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(picture), "BMP"));
  const std::string broken = (folder / "broken.jpg").string();
  // The ending says picture but the content is none, so the file passes the check by name and
  // fails when it is read.
  std::FILE *file = std::fopen(broken.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("not a picture", file);
  std::fclose(file);

  struct Case {
    const char *what;
    bool referenceFrame;
    bool pageTakesIt;
  };
  for (const Case &c : {Case{"at the point", false, true}, Case{"turned by the reference frame", true, true},
                        Case{"a page that keeps no elements", false, false}}) {
    Create();
    // The window starts with the 3D page active, where pictures are ignored, so the 2D page is
    // activated first.
    main->ActivatePage(0, false);
    SendMessage(main->TabControl(), TCM_SETCURSEL, 1, 0);
    main->ActivatePage(1, true);
    PageDouble *page = Page(1);
    ASSERT_EQ(page->GetKind(), kPageKind2D);
    page->placement.x = 30;
    page->placement.y = 20;
    page->takesElements = c.pageTakesIt;
    if (c.referenceFrame) {
      page->placement.referenceFrame = true;
      // A quarter turn without a shift: the x axis (1, 0) becomes (0, 1) and the y axis becomes
      // (-1, 0). The picture's width must therefore move from m00 to m01.
      const double quarterTurn[6] = {0, 1, -1, 0, 0, 0};
      std::copy(std::begin(quarterTurn), std::end(quarterTurn), page->placement.reference);
    }
    main->DropFile(picture);
    if (!c.pageTakesIt) {
      EXPECT_TRUE(page->elements.empty()) << c.what; // and the element did not leak (sanitizers)
    } else {
      ASSERT_EQ(page->elements.size(), 1u) << c.what;
      auto *bitmap = dynamic_cast<cAtomBmp2D *>(page->elements[0].get());
      ASSERT_NE(bitmap, nullptr) << c.what;
      // The picture's corner stays at the point; the frame turns its sides about it.
      EXPECT_NEAR(bitmap->matrix.tx, 30, 1e-9) << c.what;
      EXPECT_NEAR(bitmap->matrix.ty, 20, 1e-9) << c.what;
      // A row of 8 pixels is 8 * m00 + 8 * m01 long, as one of the two terms is zero. Dividing by
      // 8 gives back the size of one pixel, expected in m00 without the turn and in m01 with it.
      const double width = 8 * bitmap->matrix.m00 + 8 * bitmap->matrix.m01; // one of them is 0
      EXPECT_GT(width, 0) << c.what;
      EXPECT_NEAR(bitmap->matrix.m00, c.referenceFrame ? 0 : width / 8, 1e-9) << c.what;
      EXPECT_NEAR(bitmap->matrix.m01, c.referenceFrame ? width / 8 : 0, 1e-9) << c.what;
    }
    // A file that gives no picture adds nothing.
    const size_t before = page->elements.size();
    main->DropFile(broken);
    EXPECT_EQ(page->elements.size(), before) << c.what;
    TearDown();
    SetUp();
  }
}

TEST_F(MainWinTest, RightClickOnATabSelectsItAndRunsTheTabMenu)
{
  auto recording = std::make_unique<MainWinRecording>();
  MainWinRecording *window = recording.get();
  Create({}, std::move(recording));
  std::vector<std::string> shown;
  const int chosen = 40032;
  // Takes the place of the real popup, which would wait for the user. It notes the first item, to
  // tell which menu was shown, and returns the command as if it had been picked.
  auto previousPresenter = SetPopupMenuPresenter([&](HMENU menu, POINT) -> UINT {
    char text[64] = {};
    GetMenuString(menu, 0, text, sizeof text, MF_BYPOSITION);
    shown.push_back(text);
    return chosen;
  });
  const std::vector<int> &commands = window->commands;
  const HWND tabs = main->TabControl();
  ShowWindow(main->hWnd, SW_SHOW);
  ProcessEvents();
  const auto rightClickAt = [&](POINT client) {
    POINT screen = client;
    ClientToScreen(tabs, &screen);
    // The notification carries no position, so the cursor itself has to be placed over the spot
    // that is clicked.
    QCursor::setPos(screen.x, screen.y);
    NMHDR header{tabs, kTabControlId, NM_RCLICK};
    return SendMessage(main->hWnd, WM_NOTIFY, kTabControlId, reinterpret_cast<LPARAM>(&header));
  };
  RECT second{};
  ASSERT_TRUE(SendMessage(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
  log.calls.clear();
  // The middle of the second tab, away from its edges. The result 1 tells the control that the
  // click was handled.
  EXPECT_EQ(rightClickAt({(second.left + second.right) / 2, (second.top + second.bottom) / 2}), 1);
  EXPECT_EQ(main->SelectedTab(), 1);
  // Layout calls are taken out, as their number is not the point here. What is left must be the
  // change of page, the old one deactivated first.
  std::erase_if(log.calls, [](const std::string &call) { return call.find("layout") != std::string::npos; });
  EXPECT_EQ(log.calls, (std::vector<std::string>{"Page3D: deactivate", "Page2D: activate"}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "&Nouvelle Fen\xC3\xAAtre...") << "the tab menu";
  // The command chosen in the popup reaches the window's own handler, and just once.
  EXPECT_EQ(commands, std::vector<int>{chosen});
  // Away from every tab: nothing at all.
  RECT control{};
  GetClientRect(tabs, &control);
  log.calls.clear();
  // Two pixels inside the right edge of the control, past the last tab.
  rightClickAt({control.right - 2, (second.top + second.bottom) / 2});
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(commands.size(), 1u);
  EXPECT_EQ(main->SelectedTab(), 1);
  EXPECT_TRUE(log.calls.empty());
  // The test's presenter refers to local variables and must not stay installed after they are
  // gone.
  SetPopupMenuPresenter(previousPresenter);
}

// The pages' rules act on the main menu's popups 0 to 4 and 7 by command: every item the 3D view's
// rules set for a popup stands in that popup (its submenus included). The popups "&Edition" to
// "&Transformation" were once empty, so no transformation, clipboard or frame command could be
// reached from the menu bar; so was the window menu's toolbar submenu (palette, library panel,
// scroll bars, estimate).
TEST(MainResourcesTest, TheViewsMenuRulesFindTheirItemsInTheMainMenu)
{
  EnsureShellResources();
  HMENU menu = mdlt::win::LoadMenu(101);
  ASSERT_NE(menu, nullptr);
  // Commands that the rules set although they stand in none of these popups; they are left out of
  // the check.
  const std::set<int> inNoMenu = {40139, 40196, 40197, 40198, 40250};
  // The rules depend on the state of the view, so they are run with the default inputs and again
  // with a selection, several elements and points.
  cView3DMenuInputs busy;
  busy.selected = 1;
  busy.elements = 3;
  busy.points = 2;
  busy.renderStyle = 6;
  for (int popup : {0, 1, 2, 3, 4, 7}) {
    HMENU sub = GetSubMenu(menu, popup);
    ASSERT_NE(sub, nullptr) << popup;
    for (const cView3DMenuInputs &in : {cView3DMenuInputs{}, busy})
      for (const cMenuAction3D &step : View3DPopupRules(popup, in))
        if (!inNoMenu.count(step.id)) {
          // GetMenuState returns 0xFFFFFFFF for a command it does not find. By command it also
          // looks into submenus.
          EXPECT_NE(GetMenuState(sub, UINT(step.id), MF_BYCOMMAND), 0xFFFFFFFFu)
              << "popup " << popup << " lacks " << step.id;
        }
    // Each editing popup holds commands of its own, in its submenus too.
    std::vector<HMENU> open = {sub};
    int items = 0;
    // Walks the popup and its submenus with a list of menus still to visit, so the depth does not
    // matter.
    while (!open.empty()) {
      HMENU m = open.back();
      open.pop_back();
      for (int i = 0; i < GetMenuItemCount(m); ++i) {
        // A separator has the id 0 and an item that opens a submenu has 0xFFFFFFFF; neither is
        // counted as a command.
        if (HMENU inner = GetSubMenu(m, i))
          open.push_back(inner);
        else if (const UINT id = GetMenuItemID(m, i); id != 0 && id != 0xFFFFFFFFu)
          ++items;
      }
    }
    EXPECT_GT(items, 5) << popup;
  }
  DestroyMenu(menu);
}

// The folders' resource texts share one catalogue: a dialog id used twice opens whichever came
// last (the library pane's container once opened the print setup dialog).
TEST(MainResourcesTest, EveryDialogIdBelongsToOneResourceOnly)
{
  namespace fs = std::filesystem;
  // The parent of this folder's source directory holds the other folders too, each with its own
  // resources directory if it has any.
  const fs::path top = fs::path(MDLT_FOLDER_SOURCE_DIR).parent_path();
  std::map<int, std::string> owners;
  int dialogs = 0;
  for (const fs::directory_entry &folder : fs::directory_iterator(top)) {
    const fs::path resources = folder.path() / "resources";
    if (!folder.is_directory() || !fs::is_directory(resources))
      continue;
    for (const fs::directory_entry &file : fs::directory_iterator(resources)) {
      if (file.path().extension() != ".res")
        continue;
      std::ifstream in(file.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        int id = 0;
        // Only lines that begin with DIALOG and a number count. Any other line gives a result
        // other than 1 and is passed over.
        if (std::sscanf(line.c_str(), "DIALOG %d", &id) != 1)
          continue;
        ++dialogs;
        const std::string where = fs::relative(file.path(), top).string() + ":" + std::to_string(number);
        // emplace leaves an existing entry alone and returns it, so the message can name both the
        // first owner and the second.
        const auto [found, added] = owners.emplace(id, where);
        EXPECT_TRUE(added) << "dialog " << id << " in " << where << " and in " << found->second;
      }
    }
  }
  // With a wrong path the loops would find nothing and the test would pass, so a minimum number of
  // dialogs is required.
  EXPECT_GT(dialogs, 50) << "the resource texts were found under " << top;
}

TEST(MainResourcesTest, MenusAcceleratorsAndTabBarExist)
{
  EnsureShellResources();
  std::vector<std::string> errors;
  // If the text has errors, the first one is printed with the failure.
  EXPECT_TRUE(mdlt::win::CheckResourceText(MainWindowResourceText(), "mainwin.res", &errors))
      << (errors.empty() ? "" : errors.front());
  HMENU menu = mdlt::win::LoadMenu(101);
  ASSERT_NE(menu, nullptr);
  // The order matters, not just the texts: other code and tests address these popups by position.
  const char *popups[] = {"&Fichier",         "&Edition",   "&Objet",  "&Position", "&Transformation",
                          "&Graphique",       "&Vision",    "Fe&nêtre", "&Aide"};
  ASSERT_EQ(GetMenuItemCount(menu), 9);
  for (int i = 0; i < 9; ++i) {
    char text[64] = {};
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, popups[i]);
    EXPECT_NE(GetSubMenu(menu, i), nullptr);
  }
  // The page's toolbar submenu is position 5 of "Fe&nêtre".
  HMENU toolbars = GetSubMenu(GetSubMenu(menu, 7), 5);
  ASSERT_NE(toolbars, nullptr);
  // The literal with "filement" is split because a hex escape takes in every hex digit that
  // follows, and the f would be read as part of \xA9.
  const std::pair<UINT, const char *> toolbarItems[] = {
      {40215, "&Graphique"}, {40179, "&Biblioth\xC3\xA8que"}, {40272, "Barres de &d\xC3\xA9" "filement"}, {40262, "De&vis..."}};
  ASSERT_EQ(GetMenuItemCount(toolbars), 4);
  for (int i = 0; i < 4; ++i) {
    char text[64] = {};
    GetMenuString(toolbars, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(GetMenuItemID(toolbars, i), toolbarItems[i].first) << i;
    EXPECT_STREQ(text, toolbarItems[i].second) << i;
  }
  DestroyMenu(menu);
  EXPECT_NE(mdlt::win::LoadAccelerators(121), nullptr);
  EXPECT_TRUE(mdlt::win::DialogResource(242).has_value());
  HMENU tabMenu = mdlt::win::LoadMenu(119);
  ASSERT_NE(tabMenu, nullptr);
  // The popup that is shown is the first submenu, since a loaded menu is a bar that holds it.
  EXPECT_GT(GetMenuItemCount(GetSubMenu(tabMenu, 0)), 0);
  DestroyMenu(tabMenu);
  HMENU render = mdlt::win::LoadMenu(280);
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(GetMenuItemCount(render), 7);
  DestroyMenu(render);
}

// The page dialogs work on the real tab bar through the pages' view of the main window.
TEST_F(MainWinTest, PageDialogsRenameMoveAndAddTabs)
{
  using mdlt::testing::Press;
  using mdlt::testing::WhenDialogShows;
  Create();
  // The adapter asks for the main window through a function at the time of use, so it holds no
  // pointer of its own.
  cMainWinPages pages([this] { return main.get(); });
  // The box log is shared by the tests of this program, and the count at the end must cover this
  // test alone.
  mdlt::ClearMessageBoxLog();

  // Rename: the 3D page moves right, then takes a new name.
  WhenDialogShows([](HWND h) {
    // The steps are set up before the dialog is run, since the call that runs it does not return
    // until the dialog is closed.
    Press(h, 1027);
    SetDlgItemText(h, 1033, "Vue");
    Press(h, IDOK);
  });
  ASSERT_TRUE(RunRenamePageDialog(pages));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Page2D", "Vue"}));
  // The selection follows the moved page from tab 0 to tab 1, so the same page stays active.
  EXPECT_EQ(main->SelectedTab(), 1);
  // The page's window title is changed along with the tab's text; the page object and its kind
  // remain.
  EXPECT_EQ(GetWindowTextString(Page(1)->hWnd), "Vue");
  EXPECT_EQ(Page(1)->GetKind(), kPageKind3D);
  EXPECT_EQ(pages.FindPageByName("Vue"), Page(1));

  // New page: a name taken in other letters is refused, then a note page is made and activated.
  WhenDialogShows([](HWND h) {
    SetDlgItemText(h, 1033, "PAGE2D");
    Press(h, IDOK);
    // The refused name leaves the dialog open, so the user can correct it.
    EXPECT_TRUE(IsWindowVisible(h));
    SetDlgItemText(h, 1033, "Notes");
    // Setting one button by code does not clear the others of its group, so the old choice is
    // unchecked by hand.
    CheckDlgButton(h, 1035, BST_UNCHECKED);
    CheckDlgButton(h, 1036, BST_CHECKED);
    Press(h, IDOK);
  });
  ASSERT_TRUE(RunNewPageDialog(pages));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Page2D", "Vue", "Notes"}));
  EXPECT_EQ(main->SelectedTab(), 2);
  EXPECT_EQ(Page(2)->GetKind(), kPageKindNote);
  EXPECT_TRUE(Page(2)->active);
  EXPECT_FALSE(Page(1)->active);
  const auto boxes = mdlt::MessageBoxLog();
  // One box for the refused name and none for the rename or the second attempt.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.text, "PAGE2D: Cette reférence est déja utilisée");
}

} // namespace
