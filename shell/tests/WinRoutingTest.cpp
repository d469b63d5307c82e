// The window core: binding, the routing table of WndProcCommon, subclassing and unbinding.
#include "cWin.h"

#include "DialogTemplate.h"
#include "MessageLoop.h"
#include "QtTestFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// A window object that records its calls and answers what the test asks.
class cProbe : public cWin {
public:
  bool answer = false;
  int compareAnswer = -2;
  std::vector<UINT> calls;
  std::vector<UINT> defaults;
  UINT firstMessage = 0;

  bool OnCreate(CREATESTRUCT *) override { return answer; }
  bool OnCommand(int, int, HWND) override { return Note(WM_COMMAND); }
  bool OnMessage(UINT m, WPARAM, LPARAM) override
  {
    if (!firstMessage)
      firstMessage = m;
    calls.push_back(m);
    // Creation messages (WM_NCCREATE ...) are left to the default procedure.
    return m >= WM_USER && answer;
  }
  bool OnSize(int, int, int) override { return Note(WM_SIZE); }
  bool OnDestroy() override { return Note(WM_DESTROY); }
  bool OnContextMenu(HWND, int, int) override { return Note(WM_CONTEXTMENU); }
  bool OnEraseBkgnd(HDC) override { return Note(WM_ERASEBKGND); }
  bool OnHelp(HELPINFO *) override { return Note(WM_HELP); }
  int OnCompareItem(int, COMPAREITEMSTRUCT *) override
  {
    calls.push_back(WM_COMPAREITEM);
    return compareAnswer;
  }
  LRESULT OnAppMessage(WPARAM w, LPARAM) override { return static_cast<LRESULT>(w) * 2; }
  LRESULT DefProc(UINT m, WPARAM w, LPARAM l) override
  {
    defaults.push_back(m);
    return cWin::DefProc(m, w, l);
  }
  bool Note(UINT m)
  {
    calls.push_back(m);
    return answer;
  }
  bool WentToDefault(UINT m) const { return std::find(defaults.begin(), defaults.end(), m) != defaults.end(); }
};

class WinRouting : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("ProbeClass", &WndProcCommon);
  }
  HWND Create(cProbe &probe)
  {
    WinMapCreating = &probe;
    return CreateWindowEx(0, "ProbeClass", "probe", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, 0, nullptr);
  }
};

TEST_F(WinRouting, FirstMessageBindsTheObjectBeingCreated)
{
  cProbe probe;
  probe.answer = true;
  HWND h = Create(probe);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(probe.hWnd, h);
  EXPECT_EQ(WinMapFind(h), &probe);
  EXPECT_EQ(WinMapCreating, nullptr);
  // WM_GETMINMAXINFO comes first to a top-level window and already reaches the object.
  EXPECT_EQ(probe.firstMessage, WM_GETMINMAXINFO);
  DestroyWindow(h);
}

struct cRouteCase {
  UINT message;
  WPARAM wParam;
  bool handlerAnswer;
  LRESULT expected;
  bool reachesDefault;
};

class WinRoutingTable : public WinRouting, public ::testing::WithParamInterface<cRouteCase> {};

TEST_P(WinRoutingTable, AnswersAsTheTableSays)
{
  const cRouteCase c = GetParam();
  cProbe probe;
  probe.answer = true;
  HWND h = Create(probe);
  ASSERT_NE(h, nullptr);
  probe.answer = c.handlerAnswer;
  probe.defaults.clear();
  const LRESULT r = SendMessage(h, c.message, c.wParam, 0);
  if (!c.reachesDefault) {
    EXPECT_EQ(r, c.expected);
  }
  EXPECT_EQ(probe.WentToDefault(c.message), c.reachesDefault) << "message " << c.message;
  DestroyWindow(h);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WinRoutingTable,
    ::testing::Values(cRouteCase{WM_SIZE, 0, true, 0, false}, cRouteCase{WM_SIZE, 0, false, 0, true},
                      cRouteCase{WM_ERASEBKGND, 0, true, 1, false}, cRouteCase{WM_ERASEBKGND, 0, false, 0, true},
                      cRouteCase{WM_HELP, 0, true, 1, false}, cRouteCase{WM_HELP, 0, false, 0, true},
                      cRouteCase{WM_COMMAND, 5, true, 0, false}, cRouteCase{WM_COMMAND, 5, false, 0, true},
                      // WM_CONTEXTMENU: true passes the message on, false swallows it.
                      cRouteCase{WM_CONTEXTMENU, 0, true, 0, true}, cRouteCase{WM_CONTEXTMENU, 0, false, 0, false},
                      cRouteCase{WM_TIMER, 1, false, 0, false}, cRouteCase{WM_HSCROLL, 0, true, 0, true},
                      cRouteCase{WM_USER_PAGE_REQUEST, 21, false, 42, false},
                      cRouteCase{WM_USER + 300, 0, true, 0, false}, cRouteCase{WM_USER + 300, 0, false, 0, true}));

TEST_F(WinRouting, CompareItemMinusTwoReachesTheDefaultProcedure)
{
  cProbe probe;
  probe.answer = true;
  HWND h = Create(probe);
  COMPAREITEMSTRUCT item;
  for (int answer : {-1, 0, 1}) {
    probe.compareAnswer = answer;
    probe.defaults.clear();
    EXPECT_EQ(SendMessage(h, WM_COMPAREITEM, 3, reinterpret_cast<LPARAM>(&item)), answer);
    EXPECT_FALSE(probe.WentToDefault(WM_COMPAREITEM));
  }
  probe.compareAnswer = -2;
  probe.defaults.clear();
  EXPECT_EQ(SendMessage(h, WM_COMPAREITEM, 3, reinterpret_cast<LPARAM>(&item)), 0);
  EXPECT_TRUE(probe.WentToDefault(WM_COMPAREITEM));
  DestroyWindow(h);
}

TEST_F(WinRouting, ContextMenuPassedOnTravelsToTheParent)
{
  cProbe parent, child;
  parent.answer = true;
  HWND p = Create(parent);
  child.answer = true;
  WinMapCreating = &child;
  HWND c = CreateWindowEx(0, "ProbeClass", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, p, 7, nullptr);
  ASSERT_NE(c, nullptr);
  parent.calls.clear();
  child.answer = true; // pass on
  SendMessage(c, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c), MAKELPARAM(5, 6));
  EXPECT_EQ(std::count(parent.calls.begin(), parent.calls.end(), WM_CONTEXTMENU), 1);
  parent.calls.clear();
  child.answer = false; // swallowed
  SendMessage(c, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c), MAKELPARAM(5, 6));
  EXPECT_EQ(std::count(parent.calls.begin(), parent.calls.end(), WM_CONTEXTMENU), 0);
  DestroyWindow(p);
}

TEST_F(WinRouting, NcDestroyUnbindsAndLeavesTheObjectReusable)
{
  cProbe probe;
  probe.answer = true;
  HWND first = Create(probe);
  DestroyWindow(first);
  EXPECT_EQ(probe.hWnd, nullptr);
  EXPECT_EQ(WinMapFind(first), nullptr);
  EXPECT_NE(std::find(probe.calls.begin(), probe.calls.end(), WM_DESTROY), probe.calls.end());
  // The same object gets a second window.
  HWND second = Create(probe);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(WinMapFind(second), &probe);
  DestroyWindow(second);
}

TEST_F(WinRouting, ASecondWindowRebindsTheObjectAndTheFirstKeepsItsEntry)
{
  cProbe probe;
  probe.answer = true;
  HWND first = Create(probe);
  HWND second = Create(probe);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(probe.hWnd, second);
  // The first window is still alive and still routed to the object until its own WM_NCDESTROY.
  EXPECT_EQ(WinMapFind(first), &probe);
  EXPECT_EQ(WinMapFind(second), &probe);
  DestroyWindow(first);
  EXPECT_EQ(WinMapFind(first), nullptr);
  EXPECT_EQ(WinMapFind(second), &probe);
  DestroyWindow(second);
  EXPECT_EQ(WinMapFind(second), nullptr);
}

TEST_F(WinRouting, MessageForAnUnboundHandleGoesToTheDefaultProcedure)
{
  // A window of the class created with nothing published: it must neither crash nor bind.
  ASSERT_EQ(WinMapCreating, nullptr);
  HWND h = CreateWindowEx(0, "ProbeClass", "orphan", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, 0, nullptr);
  ASSERT_NE(h, nullptr); // WM_NCCREATE answered by DefWindowProc (1)
  EXPECT_EQ(WinMapFind(h), nullptr);
  SetWindowText(h, "changed");
  EXPECT_EQ(GetWindowTextString(h), "changed");
  SendMessage(h, WM_CLOSE, 0, 0); // the default procedure destroys it
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WinRouting, SubclassTwiceFailsAndUnsubclassRestores)
{
  cProbe parent;
  parent.answer = true;
  HWND p = Create(parent);
  HWND edit = CreateWindowEx(0, "EDIT", "abc", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, p, 11, nullptr);
  const LONG_PTR own = GetWindowLongPtr(edit, GWLP_WNDPROC);
  cProbe sub;
  EXPECT_TRUE(sub.Subclass(edit));
  EXPECT_FALSE(sub.Subclass(edit));
  EXPECT_EQ(GetWindowLongPtr(edit, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&WndProcCommon));
  // Messages the object leaves go to the control's own procedure.
  sub.answer = false;
  EXPECT_EQ(GetWindowTextString(edit), "abc");
  EXPECT_TRUE(sub.Unsubclass());
  EXPECT_EQ(GetWindowLongPtr(edit, GWLP_WNDPROC), own);
  EXPECT_EQ(WinMapFind(edit), nullptr);
  EXPECT_FALSE(sub.Unsubclass());
  DestroyWindow(p);
}

TEST_F(WinRouting, ShowOwnedWindowsTouchesOnlyWindowsOfItsOwn)
{
  cProbe owner, owned, other;
  owner.answer = owned.answer = other.answer = true;
  cWin nobody;
  nobody.ShowOwnedWindows(true); // no window: nothing happens
  HWND o = Create(owner);
  HWND a = Create(owned);
  HWND b = Create(other);
  owned.hParent = o;
  owner.ShowOwnedWindows(true);
  EXPECT_TRUE(IsWindowVisible(a));
  EXPECT_FALSE(IsWindowVisible(b));
  owner.ShowOwnedWindows(false);
  EXPECT_FALSE(IsWindowVisible(a));
  for (HWND h : {a, b, o})
    DestroyWindow(h);
}

TEST_F(WinRouting, PostedMessagesArriveLaterAndTimersTick)
{
  cProbe probe;
  probe.answer = true;
  HWND h = Create(probe);
  probe.calls.clear();
  PostMessage(h, WM_USER + 7, 0, 0);
  EXPECT_TRUE(probe.calls.empty());
  ProcessEvents();
  EXPECT_EQ(std::count(probe.calls.begin(), probe.calls.end(), WM_USER + 7), 1);
  DestroyWindow(h);
  EXPECT_FALSE(PostMessage(h, WM_USER + 7, 0, 0)); // a dead handle takes nothing
}


TEST_F(WinRouting, ADialogIsBoundAtItsFirstMessage)
{
  // A dialog's first message (WM_SETFONT, its template having a font) and WM_INITDIALOG already
  // reach the object; a dialog procedure's "not handled" lets the dialog manager act.
  class cBoundProbe : public cWin {
  public:
    std::vector<std::pair<UINT, bool>> seen; // message, bound to this object when it came
    bool OnMessage(UINT m, WPARAM, LPARAM) override
    {
      seen.emplace_back(m, hWnd && WinMapFind(hWnd) == this);
      return false;
    }
  } probe;
  mdlt::win::cDialogTemplateWriter t;
  t.Begin(WS_POPUP | WS_CAPTION, 0, "bound", 0, 0, 100, 40, 8);
  t.AddItem(0, 0, "OK", 0x80, {}, 4, 4, 40, 12, IDOK);
  WinMapCreating = &probe;
  HWND h = mdlt::win::CreateDialogIndirectParam(t.Words().data(), t.Words().size(), nullptr, &WndProcCommon, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WinMapCreating, nullptr);
  ASSERT_GE(probe.seen.size(), 2u);
  EXPECT_EQ(probe.seen[0], std::make_pair(UINT(WM_SETFONT), true));
  const auto init = std::find_if(probe.seen.begin(), probe.seen.end(), [](auto &e) { return e.first == WM_INITDIALOG; });
  ASSERT_NE(init, probe.seen.end());
  EXPECT_TRUE(init->second);
  DestroyWindow(h);
  EXPECT_EQ(probe.hWnd, nullptr);
}

// The handlers get the message's words as the routing table splits them: signed sizes and scroll
// positions, unsigned context-menu points, the activation's minimised flag, the command's parts.
class cArgumentProbe : public cWin {
public:
  std::vector<int> seen;
  HWND other = nullptr;
  bool OnSize(int type, int width, int height) override { return Keep({type, width, height}); }
  bool OnContextMenu(HWND, int x, int y) override { return Keep({x, y}); }
  void OnHScroll(HWND, int code, int position) override { Keep({code, position}); }
  void OnVScroll(HWND, int code, int position) override { Keep({code, position}); }
  void OnActivate(int state, HWND o, bool minimised) override
  {
    other = o;
    Keep({state, minimised ? 1 : 0});
  }
  bool OnCommand(int id, int code, HWND) override { return Keep({id, code}); }
  bool Keep(std::vector<int> values)
  {
    seen = std::move(values);
    return false;
  }
};

TEST_F(WinRouting, HandlersGetTheWordsOfTheMessage)
{
  cArgumentProbe probe;
  WinMapCreating = &probe;
  HWND h = CreateWindowEx(0, "ProbeClass", "args", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, 0, nullptr);
  ASSERT_EQ(WinMapFind(h), &probe);
  const auto words = [](int lo, int hi) { return MAKELPARAM(static_cast<WORD>(lo), static_cast<WORD>(hi)); };
  struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<int> expected;
  } cases[] = {
      {WM_SIZE, SIZE_MAXIMIZED, words(-3, 40000), {SIZE_MAXIMIZED, -3, 40000 - 65536}},
      {WM_CONTEXTMENU, 0, words(-3, 40000), {65533, 40000}},
      {WM_CONTEXTMENU, 0, -1, {65535, 65535}}, // from the keyboard
      {WM_HSCROLL, static_cast<WPARAM>(words(SB_THUMBTRACK, -7)), 0, {SB_THUMBTRACK, -7}},
      {WM_VSCROLL, static_cast<WPARAM>(words(SB_LINEDOWN, 40000)), 0, {SB_LINEDOWN, 40000 - 65536}},
      {WM_ACTIVATE, static_cast<WPARAM>(words(WA_ACTIVE, 1)), 0, {WA_ACTIVE, 1}},
      {WM_ACTIVATE, WA_CLICKACTIVE, 0, {WA_CLICKACTIVE, 0}},
      {WM_COMMAND, static_cast<WPARAM>(words(40005, 1)), 0, {40005, 1}},
  };
  for (const auto &c : cases) {
    probe.seen.clear();
    SendMessage(h, c.message, c.wParam, c.lParam);
    EXPECT_EQ(probe.seen, c.expected) << "message " << c.message;
  }
  SendMessage(h, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(h));
  EXPECT_EQ(probe.other, h);
  DestroyWindow(h);
}

// WinMain over a host whose main window is a probe: what it shows, when the loop ends and what runs
// after the main window's WM_DESTROY.
class cProbeHost : public cWinAppHost {
public:
  enum class Fate { None, ClosedByTheLoop, DestroyedAtFirstPaint };
  explicit cProbeHost(Fate f, bool maximised = false) : fate(f), maximised(maximised) {}
  Fate fate;
  bool maximised;
  cProbe main;
  std::vector<std::string> steps;
  bool zoomedWhenPainted = false;

  void InitInstance() override
  {
    steps.push_back("init");
    if (fate == Fate::None)
      return;
    main.answer = true;
    WinMapCreating = &main;
    CreateWindowEx(0, "ProbeClass", "main", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, 0, nullptr);
  }
  cWin *MainWindow() override { return fate == Fate::None ? nullptr : &main; }
  bool StartMaximised() override { return maximised; }
  void MainWindowPainted() override
  {
    steps.push_back("painted");
    zoomedWhenPainted = IsWindow(main.hWnd) && IsZoomed(main.hWnd);
    if (fate == Fate::DestroyedAtFirstPaint)
      DestroyWindow(main.hWnd);
    else
      PostMessage(main.hWnd, WM_CLOSE, 0, 0);
  }
  void ExitInstance() override
  {
    // After the main window's own WM_DESTROY handler.
    const bool destroyed = std::find(main.calls.begin(), main.calls.end(), WM_DESTROY) != main.calls.end();
    steps.push_back(destroyed ? "exit after destroy" : "exit before destroy");
  }
};

// An exit asked for while no loop ran (the guard below, run by the events WinMain handles before its
// loop) stays asked for: Qt would end the next modal loop of the process at once, a later test's
// dialog. The application's own exec forgets it when it returns.
void ForgetAskedExit()
{
  mdlt::win::RunLater([] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

TEST_F(WinRouting, WinMainRunsTheLoopUntilTheMainWindowGoes)
{
  // Should the loop run when it must not, this ends it with a code no case expects.
  const auto guard = [] { mdlt::win::RunLater([] { QCoreApplication::exit(99); }); };
  {
    cProbeHost host(cProbeHost::Fate::None);
    guard();
    EXPECT_EQ(WinMain(host, SW_SHOWNORMAL), 0);
    EXPECT_EQ(host.steps, (std::vector<std::string>{"init"}));
    EXPECT_EQ(WinAppHost(), nullptr);
    ProcessEvents();
    ForgetAskedExit();
  }
  {
    // Closed from the loop: the exit step follows the window's WM_DESTROY, the loop answers the
    // quit code, and the main window stays bound after WM_NCDESTROY.
    cProbeHost host(cProbeHost::Fate::ClosedByTheLoop, true);
    EXPECT_EQ(WinMain(host, SW_SHOWNORMAL), 0);
    EXPECT_EQ(host.steps, (std::vector<std::string>{"init", "painted", "exit after destroy"}));
    EXPECT_TRUE(host.zoomedWhenPainted) << "the stored placement said maximised";
    EXPECT_FALSE(IsWindow(host.main.hWnd));
    EXPECT_EQ(WinMapFind(host.main.hWnd), &host.main);
    WinMapRemove(host.main.hWnd);
    mdlt::win::MessageLoopState().mainWindow = nullptr;
  }
  {
    // Gone before the loop starts (during its first show or paint): its quit ends the program at
    // once, as the quit message would wait in the queue for the loop.
    cProbeHost host(cProbeHost::Fate::DestroyedAtFirstPaint);
    guard();
    EXPECT_EQ(WinMain(host, SW_SHOWNORMAL), 0);
    EXPECT_EQ(host.steps, (std::vector<std::string>{"init", "painted", "exit after destroy"}));
    WinMapRemove(host.main.hWnd);
    mdlt::win::MessageLoopState().mainWindow = nullptr;
    ProcessEvents();
    ForgetAskedExit();
  }
}

} // namespace
