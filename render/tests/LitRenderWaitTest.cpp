// The studio's "Rendering..." title bar: closed by the worker's end notice (also one that came
// before the window showed), or by the user, which counts as a stop.
#include "LitRenderWait.h"

#include "QtTestFixture.h"
#include "WinMessages.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mdlt::win;

namespace {

class LitRenderWait : public mdlt::testing::QtTestFixture {};

TEST_F(LitRenderWait, TheEndNoticeClosesItAndTheUserStopsIt)
{
  cLitRenderWaitDialog wait;
  std::atomic<bool> ended{false};
  // The worker ends while the dialog runs: its title, then its end notice, from another thread.
  RunLater([&] {
    std::thread worker([&] {
      wait.SetTitle("Pass 2 => 2");
      ended = true;
      wait.EndNotice();
    });
    worker.join();
  });
  EXPECT_TRUE(wait.Run(ended));

  // A worker that ended before the dialog: it does not wait for a notice that came too early.
  EXPECT_TRUE(wait.Run(ended));

  // The user closes it (Esc, the close box, Enter): a stop.
  std::atomic<bool> running{false};
  RunLater([] {
    if (HWND shown = GetFocus())
      SendMessage(shown, WM_COMMAND, 2, 0);
  });
  EXPECT_FALSE(wait.Run(running));
  RunLater([] {
    if (HWND shown = GetFocus())
      SendMessage(shown, WM_COMMAND, 1, 0);
  });
  EXPECT_FALSE(wait.Run(running));
}

} // namespace
