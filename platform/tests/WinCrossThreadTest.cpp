// SendMessageAcross: the window procedure runs on the user-interface thread while the worker waits
// for its answer; a window that is gone, or goes while the message waits, lets the worker go.
#include "WinCrossThread.h"

#include "QtTestFixture.h"
#include "WinMessages.h"
#include "WinWindow.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace mdlt::win;

namespace {

std::thread::id gHandlerThread;
std::atomic<bool> gWorkerReturned{false};
bool gWorkerReturnedInsideHandler = true;
int gCalls = 0;

LRESULT AcrossProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_USER + 38) {
    ++gCalls;
    gHandlerThread = std::this_thread::get_id();
    gWorkerReturnedInsideHandler = gWorkerReturned.load();
    if (w == 99)
      DestroyWindow(h); // the message ends its own window: it was still delivered
    return static_cast<LRESULT>(w * 2 + l);
  }
  return DefWindowProc(h, m, w, l);
}

class CrossThreadSend : public mdlt::testing::QtTestFixture {
protected:
  HWND Make()
  {
    RegisterWindowClass("AcrossHost", &AcrossProc);
    gCalls = 0;
    gWorkerReturned = false;
    return CreateWindowEx(0, "AcrossHost", "t", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, 0, nullptr);
  }
  static void PumpUntil(const std::atomic<bool> &flag)
  {
    while (!flag)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
};

TEST_F(CrossThreadSend, RunsOnTheUiThreadWhileTheWorkerWaits)
{
  HWND h = Make();
  ASSERT_NE(h, nullptr);
  bool ok = false;
  LRESULT answer = 0;
  std::thread worker([&] {
    ok = SendMessageAcross(h, WM_USER + 38, 20, 3, &answer);
    gWorkerReturned = true;
  });
  PumpUntil(gWorkerReturned);
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(answer, 43);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gHandlerThread, std::this_thread::get_id()) << "handled on the user-interface thread";
  EXPECT_FALSE(gWorkerReturnedInsideHandler) << "the worker is blocked until the message is handled";

  // On the user-interface thread itself it is a plain send.
  EXPECT_TRUE(SendMessageAcross(h, WM_USER + 38, 1, 0, &answer));
  EXPECT_EQ(answer, 2);
  // A message that destroys its own window was delivered.
  std::atomic<bool> back{false};
  std::thread closing([&] {
    ok = SendMessageAcross(h, WM_USER + 38, 99, 0, &answer);
    back = true;
  });
  PumpUntil(back);
  closing.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(answer, 198);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(CrossThreadSend, FailsAtOnceForAGoneWindowAndWhenTheWindowGoesWhileWaiting)
{
  HWND h = Make();
  DestroyWindow(h);
  bool ok = true;
  std::thread dead([&] { ok = SendMessageAcross(h, WM_USER + 38, 1, 0); });
  dead.join(); // no event loop runs: it must not wait
  EXPECT_FALSE(ok);
  EXPECT_FALSE(SendMessageAcross(nullptr, WM_USER + 38, 1, 0));

  // The user-interface thread destroys the window without returning to its queue (as a caller
  // waiting for its worker does): the waiting sender is let go, the message is never delivered.
  HWND g = Make();
  std::thread waiting([&] {
    ok = SendMessageAcross(g, WM_USER + 38, 5, 0);
    gWorkerReturned = true;
  });
  // The window goes only once the send waits for it (a send that returned at once fails below).
  while (detail::WaitingSends(g) == 0 && !gWorkerReturned)
    std::this_thread::yield();
  EXPECT_FALSE(gWorkerReturned) << "the send waits while its window lives";
  DestroyWindow(g);
  waiting.join();
  EXPECT_FALSE(ok);
  QCoreApplication::processEvents(); // the queued delivery finds nothing to do
  EXPECT_EQ(gCalls, 0);
}

// A task a worker queues goes into the one queue of the deferred tasks and posted messages: it
// waits while the program polls (painting only, or for an Escape press) and then runs in its
// order among them.
class CrossThreadPost : public mdlt::testing::QtTestFixture {};

TEST_F(CrossThreadPost, WorkersTasksWaitOutPollsAndKeepTheirOrder)
{
  std::vector<int> ran;
  RunLater([&] { ran.push_back(1); });
  std::thread worker([&] { EXPECT_TRUE(PostAcross([&] { ran.push_back(2); })); });
  worker.join();
  RunLater([&] { ran.push_back(3); });
  EXPECT_TRUE(DispatchPaintingOnly());
  PollEscapeKey();
  EXPECT_TRUE(ran.empty()) << "nothing queued runs inside a poll";
  for (int i = 0; i < 10 && ran.size() < 3; ++i)
    QCoreApplication::processEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(PostAcross(nullptr));
}

} // namespace
