// Waiting with a progress box: a modal Qt progress dialog over the main window, a 10 ms poll.
#include "ProgressWait.h"

#include "MessageLoop.h"
#include "WinQt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QProgressDialog>
#include <QTimer>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Polls a caller's test until the work is done, inside a nested Qt event loop so that the windows
// keep painting. WaitWithProgress keeps its label on a stack for as long as it runs, and
// RunningProgressWait reads the top; waits may nest, because the loop can deliver an event that
// starts another. The stack has no lock, so both belong on the user-interface thread.
std::vector<std::string> &RunningWaits()
{
  static std::vector<std::string> waits; // innermost last; the user-interface thread's
  return waits;
}

struct cRunningWait {
  explicit cRunningWait(const std::string &label) { RunningWaits().push_back(label); }
  ~cRunningWait() { RunningWaits().pop_back(); }
  cRunningWait(const cRunningWait &) = delete;
  cRunningWait &operator=(const cRunningWait &) = delete;
};

} // namespace

std::string RunningProgressWait() { return RunningWaits().empty() ? std::string() : RunningWaits().back(); }

bool WaitWithProgress(const std::string &label, const std::function<bool()> &done, int showAfterMs)
{
  // An empty label is replaced, since an empty answer from RunningProgressWait means that no wait
  // runs.
  const cRunningWait running(label.empty() ? std::string("a wait") : label);
  if (done())
    return true;
  if (!QCoreApplication::instance() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
    while (!done())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
  }
  bool cancelled = false, finished = false;
  const mdlt::win::HWND main = mdlt::win::MessageLoopState().mainWindow;
  QProgressDialog progress(QString::fromStdString(label), QObject::tr("Cancel"), 0, 0,
                           main ? mdlt::win::WidgetOfWindow(main) : nullptr);
  progress.setWindowModality(Qt::ApplicationModal);
  // 1 << 30 milliseconds is about 12 days.
  progress.setMinimumDuration(1 << 30); // shown by the timer below, not by the dialog's own
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  // The dialog is the timer's context: when the wait ends before showAfterMs, the dialog's end
  // drops the call, which would otherwise use a dead reference.
  QTimer::singleShot(showAfterMs, &progress, [&progress] { progress.show(); });
  QEventLoop loop;
  QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
    cancelled = true;
    loop.quit();
  });
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (!finished && done()) {
      finished = true;
      loop.quit();
    }
  });
  timer.start(10);
  loop.exec();
  // A cancel wins over a done that came before the loop returned.
  return finished && !cancelled;
}
