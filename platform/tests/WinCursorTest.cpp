// The pointer's shape over a window: a system cursor by its id, or the window's own.
#include "WinCursor.h"
#include "WinQt.h"
#include "WinWindow.h"

#include "QtTestFixture.h"

#include <QCursor>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace mdlt::win;

// Sets cursor ids on a child window and checks each both through the window calls and on the Qt
// widget behind it. The window class is registered once for the suite, while every test gets a
// fresh host and child. One child goes through all the steps in order, so each id replaces the one
// before.
class WinCursor : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    // This static hides the base fixture's, so the base setup runs only because it is called here.
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("CursorHost", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
  }
  void SetUp() override
  {
    host = CreateWindowEx(0, "CursorHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr);
    child = CreateWindowEx(0, "CursorHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, host, 7, nullptr);
    ASSERT_NE(child, nullptr);
  }
  // The child goes with its parent, so a test may destroy it earlier or leave it.
  void TearDown() override { DestroyWindow(host); }
  HWND host = nullptr, child = nullptr;
};

TEST_F(WinCursor, SystemCursorsShowTheirShapeAndZeroTheWindowsOwn)
{
  // The last row is an id with no shape of its own: 12345 shows the arrow, yet WindowCursorShape
  // still gives back 12345.
  struct {
    int id;
    Qt::CursorShape shape;
  } const cases[] = {
      {IDC_SIZEWE, Qt::SizeHorCursor},    {IDC_SIZENS, Qt::SizeVerCursor},  {IDC_SIZENESW, Qt::SizeBDiagCursor},
      {IDC_SIZENWSE, Qt::SizeFDiagCursor}, {IDC_SIZEALL, Qt::SizeAllCursor}, {IDC_HAND, Qt::PointingHandCursor},
      {IDC_CROSS, Qt::CrossCursor},       {IDC_ARROW, Qt::ArrowCursor},     {12345, Qt::ArrowCursor},
  };
  QWidget *widget = WidgetOfWindow(child);
  ASSERT_NE(widget, nullptr);
  for (const auto &c : cases) {
    SetWindowCursorShape(child, c.id);
    EXPECT_EQ(WindowCursorShape(child), c.id);
    EXPECT_TRUE(widget->testAttribute(Qt::WA_SetCursor)) << c.id;
    EXPECT_EQ(widget->cursor().shape(), c.shape) << c.id;
  }
  EXPECT_EQ(WindowCursorShape(host), 0) << "the parent keeps its own";
  SetWindowCursorShape(child, 0);
  EXPECT_EQ(WindowCursorShape(child), 0);
  EXPECT_FALSE(widget->testAttribute(Qt::WA_SetCursor)) << "back to the window's own cursor";

  DestroyWindow(child);
  SetWindowCursorShape(child, IDC_HAND); // a dead handle: nothing
  EXPECT_EQ(WindowCursorShape(child), 0);
}

} // namespace
