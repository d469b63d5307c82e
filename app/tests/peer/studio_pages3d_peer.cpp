// Runs the studio on a real display with a project of four 3D pages that show one scene (box,
// sphere, light, ground, sky, fog), one page per display style. The project is first made and saved
// (the fixture); then the studio opens it, each page is shown by a real click on its tab (xdotool)
// and its window photographed from the screen; the project is saved again under another name,
// opened again, and the pages photographed once more.
// Usage: studio_pages3d_peer <output folder>. The caller gives the display and a private home.
// Writes <output>/first-<k>.png and <output>/second-<k>.png for k = 0..3 and prints a line per step.
#include "ChildProcess.h"
#include "Document.h"
#include "GuiApplication.h"
#include "MainWin.h"
#include "Page3DDemoScene.h"
#include "StudioIcons.h"
#include "StudioStart.h"
#include "WinApp.h"
#include "WinCommCtrl.h"
#include "WinGl.h"
#include "WinWindow.h"
#include "cView3D.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct cStyle {
  const char *name;
  int32_t style;
  bool flat;
};
const cStyle kStyles[4] = {{"Wireframe", 0, true}, {"Hidden lines", 0, false}, {"Pure colour", 6, true}, {"Lit", 6, false}};

void BuildScene(cView3D &view, const cStyle &style)
{
  scenetest::BuildDemoScene(view);
  view.renderStyle = style.style;
  view.flat = style.flat;
}

// Runs the steps one after the other, each `delayMs` after the previous one ended.
class cSteps {
public:
  void Add(int delayMs, std::function<bool()> step) { steps.push_back({delayMs, std::move(step)}); }
  void Run(std::function<void(bool)> done)
  {
    finished = std::move(done);
    Next(0);
  }

private:
  void Next(size_t k)
  {
    if (k == steps.size())
      return finished(true);
    QTimer::singleShot(steps[k].first, [this, k] {
      if (!steps[k].second())
        return finished(false);
      Next(k + 1);
    });
  }
  std::vector<std::pair<int, std::function<bool()>>> steps;
  std::function<void(bool)> finished;
};

// A real click at screen point p, through the X server; then the studio takes the events.
bool Click(POINT p)
{
  mdlt::cChildProcess xdotool;
  mdlt::ChildProcessOptions o;
  o.arguments = {"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"};
  std::string error;
  if (!xdotool.Start(o, &error) || !xdotool.Wait(10000) || xdotool.ExitCode() != 0) {
    std::printf("xdotool failed: %s\n", error.c_str());
    return false;
  }
  for (int k = 0; k < 10; ++k)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
  return true;
}

// A real click on the tab of page `index`. The bar shows only the tabs that fit and scrolls the
// others aside: its arrows (at its right end) are clicked until the tab shows, as a user would.
bool ClickTab(cMainWin &main, int index)
{
  constexpr LONG kArrows = 34; // the width of the scroll arrows at the bar's right end
  for (int tries = 0; tries < 10; ++tries) {
    RECT r{}, bar{};
    if (!SendMessage(main.TabControl(), TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)))
      return false;
    GetClientRect(main.TabControl(), &bar);
    const LONG left = std::max(r.left, bar.left), right = std::min(r.right, bar.right - kArrows);
    POINT p{(left + right) / 2, (r.top + r.bottom) / 2};
    if (right - left < 8) // hidden: one step towards it
      p.x = r.left < bar.left ? bar.right - kArrows + 8 : bar.right - 8;
    ClientToScreen(main.TabControl(), &p);
    if (!Click(p))
      return false;
    if (right - left >= 8)
      return true;
  }
  std::printf("tab %d never showed\n", index);
  return false;
}

// The page window of the selected tab as the screen shows it.
bool Photograph(cMainWin &main, int index, const std::string &file)
{
  if (main.SelectedTab() != index) {
    std::printf("tab %d not selected after its click (selected %d)\n", index, main.SelectedTab());
    return false;
  }
  cPageWin *page = main.GetActivePage();
  if (!page || page != main.PageAt(index))
    return false;
  RECT r{};
  GetClientRect(page->hWnd, &r);
  POINT origin{0, 0};
  ClientToScreen(page->hWnd, &origin);
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, origin.x, origin.y, r.right, r.bottom);
  return shot.save(QString::fromStdString(file));
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 2)
    return 2;
  const std::string out = argv[1];
  const std::string fixture = out + "/fixture.320", again = out + "/again.320";
  WireStudioServices();
  mdlt::cGuiApplication gui(argc, argv);
  QApplication::setWindowIcon(ProgramIcon());
  mdlt::win::InstallWindowGlBackend();
  bool passed = false;
  int code = 0;
  {
    cWinApp app;
    cSteps steps;
    auto say = [](const char *what) {
      std::printf("%s\n", what);
      std::fflush(stdout);
      return true;
    };
    // The fixture: four 3D pages of one scene, saved.
    steps.Add(500, [&] {
      cMainWin &main = *app.Main();
      while (main.PageCount() > 0)
        main.RemovePage(0, false);
      for (const cStyle &style : kStyles) {
        if (!main.AddPage(3, style.name, false))
          return false;
        auto *view = dynamic_cast<cView3D *>(main.PageAt(main.PageCount() - 1));
        if (!view)
          return false;
        BuildScene(*view, style);
      }
      return main.Studio().SaveDocument(fixture, false, false) && say("fixture saved");
    });
    auto openAndPhotograph = [&](const std::string &path, const std::string &prefix) {
      steps.Add(200, [&, path] { return app.Main()->Studio().OpenDocument(path, true) && app.Main()->PageCount() == 4 && say("opened"); });
      for (int k = 0; k < 4; ++k) {
        // The first tab is selected after opening: start from the last so every click changes the page.
        const int index = 3 - k;
        steps.Add(300, [&, index] { return ClickTab(*app.Main(), index); });
        steps.Add(800, [&, index, prefix] {
          return Photograph(*app.Main(), index, out + "/" + prefix + "-" + std::to_string(index) + ".png") && say("photographed");
        });
      }
    };
    openAndPhotograph(fixture, "first");
    steps.Add(100, [&] { return app.Main()->Studio().SaveDocument(again, false, false) && say("saved again"); });
    openAndPhotograph(again, "second");
    mdlt::win::RunLater([&] {
      steps.Run([&](bool ok) {
        passed = ok;
        app.Main()->SetModified(false);
        PostMessage(app.Main()->hWnd, WM_CLOSE, 0, 0);
      });
    });
    code = WinMain(app, SW_SHOWNORMAL);
  }
  std::printf("passed %d\nexit %d\n", passed ? 1 : 0, code);
  return passed && code == 0 ? 0 : 1;
}
