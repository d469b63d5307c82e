// Every command the studio shows for a page, sent to the running studio one after the other: the
// real start-up wiring, the main window and its message loop, off screen with EGL. For each kind
// of page the commands of its menu bar (walked through the window layer's menu calls, each popup
// prepared by WM_INITMENUPOPUP as when it opens) and of the toolbars' buttons go to an empty page,
// then to a page holding a few elements of which some are selected. Dialogs and message boxes are
// answered with Cancel (or closed), popup menus with nothing. After each command the studio runs,
// the page is still there and paints.
//
// For a deeper run by hand (the suite sets none of them): MDLT_SWEEP_ONLY=<id>,<id>... sends only
// those commands (a failing one again, with what came before it), MDLT_SWEEP_ALL=1 sends the
// greyed commands too (a stale accelerator reaches them), MDLT_SWEEP_OK=1 presses OK first in the
// window layer's dialogs (their defaults accepted, then Cancel when they stay open), answers
// message boxes with their default button and popup menus with their first command;
// MDLT_SWEEP_EFFECTS=1 names the commands that showed no effect (see Fingerprint);
// MDLT_SWEEP_REVERSE=1 sends them in the reverse order (other states before each).
#include "GlBackend.h"
#include "MainWin.h"
#include "MessageLoop.h"
#include "MessageBox.h"
#include "NotePage.h"
#include "QtTestFixture.h"
#include "StudioIcons.h"
#include "TraceCapture.h"
#include "StudioStart.h"
#include "WinApp.h"
#include "WinMenu.h"
#include "WinQt.h"
#include "cAtomBox.h"
#include "cAtomLine2D.h"
#include "cAtomPolyg2D.h"
#include "cAtomPolyg3D.h"
#include "cAtomText2D.h"
#include "cGraphPage.h"
#include "cMyToolBar.h"
#include "cPageWinBase.h"
#include "DialogTemplate.h"
#include "Elements2D.h"
#include "MainCommands.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Commands the sweep leaves out, with the reason.
struct cSkipped {
  int first, last;
  const char *reason;
};
constexpr cSkipped kSkipped[] = {
    {40005, 40005, "quits the studio"},
    {40001, 40001, "closes the project (a new document)"},
    {40043, 40043, "closes the project"},
    {40035, 40035, "closes the page"},
    {201, 209, "opens a recent project in place of this one"},
    {41000, 41999, "switches to another page (the window list)"},
    {40063, 40063, "starts the desktop's mail program"},
    {40111, 40111, "starts the trace console in a terminal"},
    {40143, 40143, "opens the read-me with the desktop's opener"},
    {40144, 40144, "starts the desktop's calculator"},
    {32792, 32792, "asks the update server over the network"},
    {40146, 40147, "opens the help site in the browser"},
    {40327, 40327, "starts the photon renderer (mdlt_rt), an outside program"},
};

const char *SkipReason(int id)
{
  for (const cSkipped &s : kSkipped)
    if (id >= s.first && id <= s.last)
      return s.reason;
  return nullptr;
}

std::string Label(int id) { return "command " + std::to_string(id); }

// The commands of the menu bar as shown now: every enabled item of every enabled popup, each
// popup prepared as when it opens (the main window's and the page's greys and checks).
void WalkPopup(HWND main, HMENU popup, int position, std::map<int, bool> &out)
{
  SendMessage(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(static_cast<WORD>(position), 0));
  const int count = GetMenuItemCount(popup);
  for (int i = 0; i < count; ++i) {
    const auto item = GetMenuItem(popup, static_cast<UINT>(i), MF_BYPOSITION);
    if (!item || (item->flags & MF_SEPARATOR))
      continue;
    const bool enabled = !(item->flags & (MF_GRAYED | MF_DISABLED));
    if (item->submenu) {
      if (enabled)
        WalkPopup(main, item->submenu, i, out);
      continue;
    }
    if (item->id == 0)
      continue;
    bool &seen = out.emplace(int(item->id), false).first->second;
    seen = seen || enabled;
  }
}

std::map<int, bool> MenuCommands(HWND main)
{
  std::map<int, bool> out;
  HMENU bar = GetMenu(main);
  const int count = GetMenuItemCount(bar);
  for (int i = 0; i < count; ++i) {
    HMENU popup = GetSubMenu(bar, i);
    if (!popup || (GetMenuState(bar, UINT(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)))
      continue;
    WalkPopup(main, popup, i, out);
  }
  return out;
}

// The buttons of a toolbar window: id -> enabled.
void ToolbarCommands(HWND bar, std::map<int, bool> &out)
{
  if (!bar)
    return;
  for (HWND button = GetWindow(bar, GW_CHILD); button; button = GetWindow(button, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(button);
    if (id <= 0)
      continue;
    const bool enabled = IsWindowEnabled(button) && !(GetWindowLongPtr(button, GWLP_USERDATA) & kButtonDisabled);
    bool &seen = out.emplace(id, false).first->second;
    seen = seen || enabled;
  }
}

// Everything the studio shows for the active page: its menus and the buttons of the main toolbar
// and of the page's own toolbars.
std::map<int, bool> ShownCommands(cMainWin &main, cPageWin &page)
{
  std::map<int, bool> out = MenuCommands(main.hWnd);
  ToolbarCommands(main.Toolbar(), out);
  if (auto *base = dynamic_cast<cPageWinBase *>(&page))
    for (cToolbarSlot &slot : base->toolbars)
      ToolbarCommands(slot.bar.hWnd, out);
  ToolbarCommands(page.ToolbarWindow(), out);
  return out;
}

// Answers every dialog that opens: a dialog of the window layer gets Cancel (then a close, then
// its end), a Qt dialog is rejected, any other modal widget or popup closed.
class cDialogAnswerer {
public:
  cDialogAnswerer()
  {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
    timer.start();
  }
  int answered = 0;
  std::vector<std::string> titles;

private:
  void Tick()
  {
    if (QWidget *popup = QApplication::activePopupWidget()) {
      QMetaObject::invokeMethod(popup, [popup] { popup->close(); }, Qt::QueuedConnection);
      return;
    }
    // A modal window of the window layer, else the newest dialog shown (modeless ones too).
    HWND dialog = nullptr;
    if (QWidget *modal = QApplication::activeModalWidget()) {
      dialog = mdlt::win::WindowOfWidget(modal);
      if (!dialog) {
        ++answered;
        titles.push_back(modal->windowTitle().toStdString());
        // Queued: the timer's tick ends before whatever the answer starts (a timer does not fire
        // again while its own tick runs).
        QMetaObject::invokeMethod(modal, [modal] {
          if (auto *qt = qobject_cast<QDialog *>(modal))
            qt->reject();
          else
            modal->close();
        }, Qt::QueuedConnection);
        return;
      }
    }
    if (!dialog)
      for (HWND h : GetTopLevelWindows())
        if (GetClassNameString(h) == "#32770" && IsWindowVisible(h))
          dialog = h;
    if (!dialog) {
      tries.clear();
      return;
    }
    const int n = ++tries[dialog];
    if (n == 1) {
      ++answered;
      titles.push_back(GetWindowTextString(dialog));
      PostMessage(dialog, WM_COMMAND, MAKEWPARAM(std::getenv("MDLT_SWEEP_OK") ? IDOK : IDCANCEL, BN_CLICKED), 0);
    } else if (n == 3) {
      PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    } else if (n == 5) {
      PostMessage(dialog, WM_CLOSE, 0, 0);
    } else if (n == 8) {
      EndDialog(dialog, IDCANCEL);
    } else if (n == 12) {
      DestroyWindow(dialog);
    }
  }
  QTimer timer;
  std::map<HWND, int> tries;
};

// Ends the process with the command's name when one runs for more than two minutes (a hang).
class cWatchdog {
public:
  cWatchdog()
      : thread([this] {
          while (!stop) {
            std::this_thread::sleep_for(100ms);
            const int id = command;
            if (id && std::chrono::steady_clock::now() - since.load() > 120s) {
              std::fprintf(stderr, "command %d still runs after two minutes: the studio hangs\n", id);
              std::fflush(stderr);
              std::abort();
            }
          }
        })
  {
  }
  ~cWatchdog()
  {
    stop = true;
    thread.join();
  }
  void Start(int id)
  {
    since = std::chrono::steady_clock::now();
    command = id;
  }
  void End() { command = 0; }

private:
  std::atomic<bool> stop{false};
  std::atomic<int> command{0};
  std::atomic<std::chrono::steady_clock::time_point> since{};
  std::thread thread;
};

int IndexOf(cMainWin &main, cPageWin *page)
{
  for (int i = 0; i < main.PageCount(); ++i)
    if (main.PageAt(i) == page)
      return i;
  return -1;
}

void Activate(cMainWin &main, cPageWin *page)
{
  const int index = IndexOf(main, page);
  const int selected = main.SelectedTab();
  if (index < 0 || (index == selected && main.GetActivePage() == page))
    return;
  main.ActivatePage(selected, false);
  main.SelectTab(index);
  main.ActivatePage(index, true);
}

// A few elements, the first ones selected.
void Fill(cPageWin &page, int kind)
{
  if (kind == kPageKindNote) {
    if (auto *note = dynamic_cast<cNotePage *>(&page))
      note->SetText("first line\r\nx = 2 + 3\r\nthe third line of the note");
    return;
  }
  auto *graph = dynamic_cast<cGraphPage *>(&page);
  if (!graph)
    return;
  std::vector<cAtom *> atoms;
  if (kind == kPageKind3D) {
    const cVector3D a[2] = {{0, 0, 0}, {100, 100, 100}}, b[2] = {{200, 0, 0}, {50, 80, 120}};
    atoms.push_back(cAtomBox::Create(2, a, 0));
    atoms.push_back(cAtomBox::Create(2, b, 0));
    const cVertex3D v[4] = {{0, 0, 150, 0, 0}, {100, 0, 150, 0, 0}, {100, 100, 150, 0, 0}, {0, 100, 150, 0, 0}};
    atoms.push_back(cAtomPolyg3D::Create(4, v));
  } else {
    const cVertex2D line[2] = {{0, 0, 0, 0}, {50, 20, 0, 0}}, other[3] = {{10, 40, 0, 0}, {60, 40, 0, 0}, {60, 0, 0, 0}};
    atoms.push_back(NewLine2D(2, line));
    atoms.push_back(NewLine2D(3, other));
    const cVertex2D square[4] = {{-30, -30, 0, 0}, {-10, -30, 0, 0}, {-10, -10, 0, 0}, {-30, -10, 0, 0}};
    atoms.push_back(NewPolyg2D(4, square));
    atoms.push_back(ScriptNewText2D("Modelith", 10));
  }
  for (cAtom *atom : atoms)
    if (atom && !page.AddAtom(atom))
      delete atom;
  cAtomList &list = graph->MainList();
  list.UnselectSelected();
  int n = 0;
  for (cAtom *atom = list.First(); atom && n < 2; atom = atom->next, ++n)
    atom->Select(true);
  graph->ComputeSelectionBox();
  graph->OnSelectionChanged(true);
}

// Whether the page still holds a few elements with a selection (the note page: its text).
bool StillFilled(cPageWin &page, int kind)
{
  if (kind == kPageKindNote) {
    auto *note = dynamic_cast<cNotePage *>(&page);
    return !note || !note->Text().empty();
  }
  auto *graph = dynamic_cast<cGraphPage *>(&page);
  return !graph || (graph->MainList().Count() >= 2 && graph->MainList().SelectedCount() > 0);
}

// One redraw of the page; false when a graphic page's context can no longer be made current.
bool Paint(cPageWin &page)
{
  auto *graph = dynamic_cast<cGraphPage *>(&page);
  if (graph) {
    if (!graph->MakeCurrent())
      return false;
    graph->Redraw();
  }
  InvalidateRect(page.hWnd, nullptr, true);
  SendMessage(page.hWnd, WM_PAINT, 0, 0);
  return true;
}

// What a command may change that shows: the page's picture or text, its elements and selection,
// the main window's title, tabs and modified flag, the menus' checks, the windows shown. With
// MDLT_SWEEP_EFFECTS=1 the sweep names the commands that changed none of it and opened nothing.
std::string Fingerprint(cMainWin &main, cPageWin &page)
{
  std::ostringstream out;
  out << GetWindowTextString(main.hWnd) << '|' << main.PageCount() << '|' << main.IsModified() << '|';
  if (auto *graph = dynamic_cast<cGraphPage *>(&page)) {
    out << graph->MainList().Count() << '/' << graph->MainList().SelectedCount() << '|';
    if (graph->MakeCurrent() && graph->glContext) {
      graph->Render();
      const std::vector<uint8_t> pixels = graph->glContext->ReadPixelsRGBA();
      out << std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char *>(pixels.data()), pixels.size()));
    }
  } else if (auto *note = dynamic_cast<cNotePage *>(&page)) {
    out << std::hash<std::string>()(note->Text());
  }
  MenuCommands(main.hWnd); // the checks as the popups set them when they open
  HMENU bar = GetMenu(main.hWnd);
  std::function<void(HMENU)> walk = [&](HMENU menu) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
      if (const auto item = GetMenuItem(menu, UINT(i), MF_BYPOSITION)) {
        if (item->submenu)
          walk(item->submenu);
        else if (item->flags & MF_CHECKED)
          out << ',' << item->id;
      }
  };
  walk(bar);
  std::vector<HWND> windows = GetTopLevelWindows();
  out << '|' << std::count_if(windows.begin(), windows.end(), [](HWND h) { return IsWindowVisible(h); });
  return out.str();
}

struct cSweepResult {
  int pagesSwept = 0;
  int run = 0, greyed = 0, skipped = 0;
  std::vector<std::string> faults;
  std::set<int> shown;
};

// Sends every command shown for a page of `kind` to it, empty and then filled.
void Sweep(cWinApp &app, int kind, cSweepResult &result, cDialogAnswerer &answerer)
{
  cMainWin *main = app.Main();
  cWatchdog watchdog;
  mdlt::testing::cTraceCapture trace;
  for (bool filled : {false, true}) {
    if (!main->AddPage(kind, filled ? "SweepFilled" : "SweepEmpty", true)) {
      result.faults.push_back("no page of kind " + std::to_string(kind));
      return;
    }
    cPageWin *page = main->GetActivePage();
    if (!page || page->GetKind() != kind) {
      result.faults.push_back("the new page is not the active one");
      return;
    }
    ++result.pagesSwept;
    if (filled)
      Fill(*page, kind);
    Paint(*page);
    std::vector<int> ids;
    for (const auto &entry : ShownCommands(*main, *page))
      ids.push_back(entry.first);
    if (std::getenv("MDLT_SWEEP_REVERSE"))
      std::reverse(ids.begin(), ids.end());
    for (const int id : ids) {
      result.shown.insert(id);
      if (const char *only = std::getenv("MDLT_SWEEP_ONLY");
          only && ("," + std::string(only) + ",").find("," + std::to_string(id) + ",") == std::string::npos)
        continue;
      if (SkipReason(id)) {
        ++result.skipped;
        continue;
      }
      Activate(*main, page);
      if (filled && !StillFilled(*page, kind))
        Fill(*page, kind);
      // The command's state now, after the ones before it.
      const std::map<int, bool> now = ShownCommands(*main, *page);
      const auto found = now.find(id);
      if (found == now.end() || (!found->second && !std::getenv("MDLT_SWEEP_ALL"))) {
        ++result.greyed;
        continue;
      }
      ++result.run;
      char text[128] = {};
      GetMenuString(GetMenu(main->hWnd), UINT(id), text, sizeof text, MF_BYCOMMAND);
      const size_t dialogsBefore = answerer.titles.size();
      const size_t traceBefore = trace.Lines().size();
      std::fprintf(stderr, "[sweep] kind %d %s %d %s%s\n", kind, filled ? "filled" : "empty", id, text,
                   found->second ? "" : " (greyed)");
      const bool effects = std::getenv("MDLT_SWEEP_EFFECTS");
      const std::string before = effects ? Fingerprint(*main, *page) : std::string();
      const size_t boxesBefore = mdlt::MessageBoxLog().size();
      watchdog.Start(id);
      SendMessage(main->hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
      // What the command posted (redraws, follow-up commands) runs too.
      for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
      // A mode the command started (points to click, a drag) is left with Escape.
      if (IsWindow(page->hWnd) && IndexOf(*main, page) >= 0) {
        SendMessage(page->hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
        SendMessage(page->hWnd, WM_KEYUP, VK_ESCAPE, 0);
      }
      watchdog.End();
      if (effects && IsWindow(page->hWnd) && IndexOf(*main, page) >= 0 && answerer.titles.size() == dialogsBefore &&
          mdlt::MessageBoxLog().size() == boxesBefore && trace.Lines().size() == traceBefore) {
        Activate(*main, page);
        if (Fingerprint(*main, *page) == before)
          std::fprintf(stderr, "[sweep]    no visible effect\n");
      }
      {
        const std::vector<std::string> lines = trace.Lines();
        for (size_t i = traceBefore; i < lines.size() && i < traceBefore + 3; ++i)
          std::fprintf(stderr, "[sweep]    trace \"%s\"\n", lines[i].substr(0, 160).c_str());
      }
      for (size_t i = dialogsBefore; i < answerer.titles.size(); ++i)
        std::fprintf(stderr, "[sweep]    answered \"%s\"\n", answerer.titles[i].c_str());
      const std::string where = Label(id) + (filled ? " on a filled page" : " on an empty page");
      if (!IsWindow(main->hWnd) || app.Main() != main) {
        result.faults.push_back(where + ": the main window is gone");
        return;
      }
      if (IndexOf(*main, page) < 0 || !IsWindow(page->hWnd)) {
        result.faults.push_back(where + ": the page is gone");
        return;
      }
      Activate(*main, page);
      if (!Paint(*page))
        result.faults.push_back(where + ": the page's context cannot be made current");
    }
  }
}

class StudioCommandSweep : public mdlt::testing::QtTestFixture {
protected:
  static void RunSweep(int kind)
  {
    const std::filesystem::path cwd = std::filesystem::current_path();
    WireStudioServices();
    // Popup menus choose nothing; message boxes are closed (Cancel, else No, else OK).
    const mdlt::win::PopupMenuPresenter popups = mdlt::win::SetPopupMenuPresenter([](HMENU menu, POINT) {
      if (std::getenv("MDLT_SWEEP_OK")) // the first enabled command
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
          if (const auto item = GetMenuItem(menu, UINT(i), MF_BYPOSITION);
              item && item->id && !item->submenu && !(item->flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)))
            return item->id;
      return 0u;
    });
    int boxes = 0;
    mdlt::cScopedMessageBoxPresenter answer([&boxes](const mdlt::cMessageBoxRequest &request) {
      ++boxes;
      std::fprintf(stderr, "[sweep]    box \"%s\"\n", request.text.c_str());
      return std::getenv("MDLT_SWEEP_OK") ? mdlt::MessageBoxDefaultAnswer(request.style)
                                          : mdlt::MessageBoxCloseAnswer(request.style);
    });
    // No outside program starts.
    const cProgramStarter starter = SetProgramStarter([](const std::vector<std::string> &) { return false; });
    cSweepResult result;
    int code = -1;
    {
      cWinApp app;
      cDialogAnswerer answerer;
      mdlt::win::RunLater([&] {
        Sweep(app, kind, result, answerer);
        if (app.Main() && IsWindow(app.Main()->hWnd)) {
          app.Main()->SetModified(false);
          PostMessage(app.Main()->hWnd, WM_CLOSE, 0, 0);
        }
      });
      code = WinMain(app, SW_SHOWNORMAL);
      std::fprintf(stderr,
                   "[sweep] kind %d: %d commands shown, %d run, %d greyed, %d skipped; %d dialogs and %d boxes "
                   "answered\n",
                   kind, int(result.shown.size()), result.run, result.greyed, result.skipped, answerer.answered, boxes);
    }
    SetProgramStarter(starter);
    mdlt::win::SetPopupMenuPresenter(popups);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(result.pagesSwept, 2);
    EXPECT_GT(result.run, 10) << "the sweep sent hardly any command";
    for (const std::string &fault : result.faults)
      ADD_FAILURE() << fault;
  }
};

// The page factory offers these kinds and no other: a new kind needs its sweep here.
TEST_F(StudioCommandSweep, ThePageKindsAreThe2DThe3DAndTheNotePage)
{
  WireStudioServices();
  std::vector<int> kinds;
  for (int kind = 0; kind <= 16; ++kind)
    if (MakePage(kind))
      kinds.push_back(kind);
  EXPECT_EQ(kinds, (std::vector<int>{kPageKind2D, kPageKind3D, kPageKindNote}));
}

class StudioCommandSweep3D : public StudioCommandSweep {};
TEST_F(StudioCommandSweep3D, EveryShownCommandLeavesTheStudioAndThePageRunning) { RunSweep(kPageKind3D); }

class StudioCommandSweep2D : public StudioCommandSweep {};
TEST_F(StudioCommandSweep2D, EveryShownCommandLeavesTheStudioAndThePageRunning) { RunSweep(kPageKind2D); }

class StudioCommandSweepNote : public StudioCommandSweep {};
TEST_F(StudioCommandSweepNote, EveryShownCommandLeavesTheStudioAndThePageRunning) { RunSweep(kPageKindNote); }

} // namespace
