// The stoppable task dialog with a fake worker: the user's Enter, Esc and close box stop the work
// (answer false), the worker's end notice closes it (answer true), progress titles are cut at 255
// bytes, and a worker that ended before the window existed does not leave the dialog open.
#include "StoppableTaskDlg.h"

#include "DialogDriver.h"
#include "QtTestFixture.h"
#include "ShellResources.h"
#include "WinCrossThread.h"
#include "WinQt.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace mdlt::win;

namespace {

class StoppableTask : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    QtTestFixture::SetUp();
    EnsureShellResources();
  }
};

// The caller's side of the protocol around a worker that does `units` units of work, each one
// giving the event loop a turn, unless the stop flag is set.
struct cFakeRender {
  std::atomic<uint8_t> busy{0}, stop{0};
  std::atomic<int> done{0};
  std::string lastTitle;

  bool Run(int units, std::function<void()> eachUnit = {})
  {
    stop = 0;
    busy = 1;
    std::thread worker([this, units, eachUnit] {
      for (int i = 0; i < units && !stop; ++i) {
        while (!CurrentTaskWindow.load() && !stop && units > 1)
          std::this_thread::yield(); // the first units wait for the window (a slow set-up)
        StoppableTaskPrintf("Unit %d => %d", i + 1, units);
        if (eachUnit)
          eachUnit();
        ++done;
      }
      busy = 0;
      NotifyStoppableTaskEnd();
    });
    const bool finished = RunStoppableTaskDialog(&busy);
    stop = !finished;
    while (busy)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    worker.join();
    return finished;
  }
};

void SendKey(HWND dialog, Qt::Key key)
{
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(WidgetOfWindow(dialog), &press);
}

TEST_F(StoppableTask, TheTemplateIsABareTitleBar)
{
  HWND seen = nullptr;
  std::string title;
  size_t controls = 99;
  mdlt::testing::WhenDialogShows([&](HWND d) {
    seen = d;
    title = GetWindowTextString(d);
    controls = GetChildWindows(d).size();
    EXPECT_EQ(CurrentTaskWindow.load(), d) << "published while it initialises";
    mdlt::testing::Press(d, 2);
  });
  EXPECT_FALSE(RunStoppableTaskDialog());
  EXPECT_EQ(title, "Rendering...");
  EXPECT_EQ(controls, 0u);
  EXPECT_EQ(CurrentTaskWindow.load(), nullptr) << "cleared after the modal loop";
  EXPECT_FALSE(IsWindow(seen));
  StoppableTaskPrintf("%s", "nobody listens"); // no dialog: nothing happens
}

TEST_F(StoppableTask, EnterEscapeAndTheCloseBoxStopTheWorker)
{
  const struct {
    const char *name;
    std::function<void(HWND)> act;
  } cases[] = {
      {"Enter", [](HWND d) { SendKey(d, Qt::Key_Return); }},
      {"Esc", [](HWND d) { SendKey(d, Qt::Key_Escape); }},
      {"close box", [](HWND d) { SendMessage(d, WM_CLOSE, 0, 0); }},
  };
  for (const auto &c : cases) {
    cFakeRender render;
    std::atomic<int> turns{0};
    auto act = c.act;
    // The user acts once the worker has made some progress.
    const bool finished = render.Run(1000000, [&] {
      if (++turns == 3)
        PostAcross([act] {
          if (HWND d = CurrentTaskWindow.load())
            act(d);
        });
    });
    EXPECT_FALSE(finished) << c.name;
    EXPECT_EQ(render.stop.load(), 1) << c.name;
    EXPECT_LT(render.done.load(), 1000000) << c.name << ": the worker ended early";
    EXPECT_EQ(CurrentTaskWindow.load(), nullptr);
  }
}

TEST_F(StoppableTask, TheWorkersEndNoticeClosesItAndTitlesAreCut)
{
  cFakeRender render;
  std::string title;
  const std::string longText(300, 'x');
  const bool finished = render.Run(3, [&] {
    StoppableTaskPrintf("%s", longText.c_str());
    char read[400] = {};
    SendMessageAcross(CurrentTaskWindow.load(), WM_GETTEXT, sizeof read, reinterpret_cast<LPARAM>(read));
    title = read;
  });
  EXPECT_TRUE(finished);
  EXPECT_EQ(render.stop.load(), 0);
  EXPECT_EQ(render.done.load(), 3);
  EXPECT_EQ(title, std::string(255, 'x'));
}

TEST_F(StoppableTask, AWorkerThatEndedBeforeTheWindowExistedFinishesTheDialog)
{
  cFakeRender render;
  EXPECT_TRUE(render.Run(1)) << "the work was complete: it is not taken for stopped";
  EXPECT_EQ(render.done.load(), 1);

  std::atomic<uint8_t> busy{0};
  EXPECT_TRUE(RunStoppableTaskDialog(&busy));
}

} // namespace
