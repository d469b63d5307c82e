// Moving a child by an offset keeps its size and starts from where it stands in the parent.
#include "ChildMoves.h"
#include "cDlg.h"

#include "QtTestFixture.h"

#include "WinWindow.h"

#include <gtest/gtest.h>

namespace {

// Creates a real parent and child window, moves the child several times and reads its rectangle
// back in the parent's coordinates.
class ChildMoves : public mdlt::testing::QtTestFixture {};

TEST_F(ChildMoves, ChildMovesFromItsPlaceByTheOffset)
{
  cWin parent;
  parent.hWnd = CreateWindowEx(0, "STATIC", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 40, 300, 200, nullptr, 0,
                               nullptr);
  ASSERT_NE(parent.hWnd, nullptr);
  HWND child = CreateWindowEx(0, "STATIC", "child", WS_CHILD | WS_VISIBLE, 30, 20, 60, 25, parent.hWnd,
                              7, nullptr);
  ASSERT_NE(child, nullptr);
  struct Case {
    int32_t dx, dy;
    int x, y;
  };
  // The cases build on each other: the child starts at (30, 20), so (-30, -20) brings it to (0,
  // 0), (5, 7) then to (5, 7), and a zero offset leaves it there. Reordering them changes the
  // expected places.
  for (const Case &c : {Case{-30, -20, 0, 0}, Case{5, 7, 5, 7}, Case{0, 0, 5, 7}}) {
    const int32_t offset[2] = {c.dx, c.dy};
    EXPECT_TRUE(MoveChildBy(parent, child, offset));
    const RECT r = ChildRectInParent(parent.hWnd, child);
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.right - r.left, 60);
    EXPECT_EQ(r.bottom - r.top, 25);
  }
  const int32_t none[2] = {1, 1};
  // A null child is refused with false.
  EXPECT_FALSE(MoveChildBy(parent, nullptr, none));
  DestroyWindow(parent.hWnd);
  parent.hWnd = nullptr;
}

} // namespace
