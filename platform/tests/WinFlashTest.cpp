// FlashWindowEx as a program observes it: the call returns before any timeout passes, the flashes
// come one timeout apart from the event loop, stop by themselves after their count (the caption
// back to normal) or at FLASHW_STOP, and end with the window.
#include "WinFlash.h"
#include "WinWindow.h"

#include "QtTestFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using namespace mdlt::win;

class WinFlash : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    if (!IsWindowClassRegistered("FlashedWindow"))
      RegisterWindowClass("FlashedWindow", DefWindowProc);
    window = CreateWindowEx(0, "FlashedWindow", "Flashed", WS_POPUP, 0, 0, 100, 60, nullptr, 0, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override
  {
    if (IsWindow(window))
      DestroyWindow(window);
  }
  // Runs the event loop until `done` or a generous bound.
  template <class F> static bool RunUntil(F done)
  {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
  }
  static FLASHWINFO Info(HWND h, DWORD flags, UINT count, DWORD timeout)
  {
    FLASHWINFO info;
    info.hwnd = h;
    info.dwFlags = flags;
    info.uCount = count;
    info.dwTimeout = timeout;
    return info;
  }
  HWND window = nullptr;
};

TEST_F(WinFlash, ReturnsAtOnceAndFlashesItsCountOnTheTimer)
{
  const FLASHWINFO info = Info(window, FLASHW_ALL, 8, 500);
  EXPECT_FALSE(FlashWindowEx(&info));
  // The call is back before the flashing ends: only the first flash is shown, the others come from
  // the event loop.
  EXPECT_EQ(FlashesShown(window), 1);
  EXPECT_TRUE(IsCaptionFlashed(window));
  EXPECT_TRUE(IsWindowFlashing(window));
  // The second call while flashed tells so, and starts again with a short timeout.
  const FLASHWINFO fast = Info(window, FLASHW_ALL, 4, 5);
  EXPECT_TRUE(FlashWindowEx(&fast));
  ASSERT_TRUE(RunUntil([&] { return !IsWindowFlashing(window); }));
  EXPECT_EQ(FlashesShown(window), 4);
  EXPECT_FALSE(IsCaptionFlashed(window)) << "the caption is back to normal once the flashing ends";
}

TEST_F(WinFlash, StopsAtFlashwStopAndWithTheWindow)
{
  const FLASHWINFO endless = Info(window, FLASHW_CAPTION | FLASHW_TIMER, 0, 5);
  FlashWindowEx(&endless);
  ASSERT_TRUE(RunUntil([&] { return FlashesShown(window) >= 5; }));
  EXPECT_TRUE(IsWindowFlashing(window)) << "FLASHW_TIMER without a count goes on";
  const FLASHWINFO stop = Info(window, FLASHW_STOP, 0, 0);
  FlashWindowEx(&stop);
  EXPECT_FALSE(IsWindowFlashing(window));
  EXPECT_FALSE(IsCaptionFlashed(window));

  FlashWindowEx(&endless);
  DestroyWindow(window);
  EXPECT_FALSE(IsWindowFlashing(window));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50); // a tick on the dead handle is harmless
  FLASHWINFO bad = Info(nullptr, FLASHW_ALL, 1, 5);
  EXPECT_FALSE(FlashWindowEx(&bad));
  bad.hwnd = window;
  EXPECT_FALSE(FlashWindowEx(&bad)) << "a dead window";
}

} // namespace
