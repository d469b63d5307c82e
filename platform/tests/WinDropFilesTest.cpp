// Files dropped from the desktop: WM_DROPFILES to the nearest window that accepts files, the names
// through DragQueryFile, the drop given back with DragFinish.
#include "WinGl.h"
#include "WinQt.h"
#include "WinWindow.h"

#include "QtTestFixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace mdlt::win;

struct cDropLog {
  std::vector<HWND> receivers;
  std::vector<std::vector<std::string>> names;
  UINT lengthWithoutBuffer = 0;
  std::string cut; // the first name through a 6-byte buffer
  HDROP last = nullptr;
};
cDropLog gDrops;

LRESULT DropProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m != WM_DROPFILES)
    return DefWindowProc(h, m, w, l);
  HDROP drop = reinterpret_cast<HDROP>(w);
  std::vector<std::string> names;
  const UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    char name[300] = {};
    DragQueryFile(drop, i, name, sizeof name);
    names.push_back(name);
  }
  gDrops.lengthWithoutBuffer = DragQueryFile(drop, 0, nullptr, 0);
  char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  DragQueryFile(drop, 0, small, sizeof small);
  gDrops.cut = small;
  gDrops.receivers.push_back(h);
  gDrops.names.push_back(names);
  gDrops.last = drop;
  DragFinish(drop);
  return 0;
}

class WinDropFiles : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("DropHost", &DropProc);
  }
  void SetUp() override
  {
    gDrops = cDropLog{};
    host = CreateWindowEx(0, "DropHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr);
    child = CreateWindowEx(0, "DropHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, host, 7, nullptr);
    ASSERT_NE(child, nullptr);
  }
  void TearDown() override { DestroyWindow(host); }
  HWND host = nullptr, child = nullptr;
};

TEST_F(WinDropFiles, OnlyWindowsThatAcceptFilesGetThem)
{
  EXPECT_FALSE(DropFiles(host, {"/tmp/a.320"}));
  DragAcceptFiles(host, true);
  EXPECT_TRUE(GetWindowLongPtr(host, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  EXPECT_FALSE(DropFiles(host, {}));
  // A child that does not accept files passes the drop to its parent.
  ASSERT_TRUE(DropFiles(child, {"/tmp/first plan.320", "/tmp/b.lua"}));
  EXPECT_TRUE(gDrops.receivers.empty()) << "posted, not sent";
  ProcessEvents();
  ASSERT_EQ(gDrops.receivers, std::vector<HWND>{host});
  EXPECT_EQ(gDrops.names[0], (std::vector<std::string>{"/tmp/first plan.320", "/tmp/b.lua"}));
  EXPECT_EQ(gDrops.lengthWithoutBuffer, 19u);
  EXPECT_EQ(gDrops.cut, "/tmp/");
  // Given back: the handle names nothing any more.
  EXPECT_EQ(DragQueryFile(gDrops.last, 0xFFFFFFFFu, nullptr, 0), 0u);
  DragAcceptFiles(host, false);
  EXPECT_FALSE(DropFiles(child, {"/tmp/a.320"}));
}

TEST_F(WinDropFiles, DesktopDropOfLocalFilesBecomesTheMessage)
{
  DragAcceptFiles(host, true);
  QWidget *widget = WidgetOfWindow(host);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->acceptDrops());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/x.320"), QUrl("https://example.org/y.320")});
  // As the desktop does: the drag enters (Qt then knows the target), then the drop.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &drop);
  ProcessEvents();
  ASSERT_EQ(gDrops.names.size(), 1u);
  EXPECT_EQ(gDrops.names[0], std::vector<std::string>{"/tmp/x.320"}) << "only local files";
}

// Over a window drawn with OpenGL the window system gives the drag to the native surface that
// covers it (a 3D view of the studio), not to the window's widget: a drop there reached no one.
TEST_F(WinDropFiles, ADropOnAWindowsGlSurfaceReachesTheWindowThatAcceptsFiles)
{
  DragAcceptFiles(host, true);
  mdlt::cGlWindowSurface *surface = WindowGlSurface(child);
  ASSERT_NE(surface, nullptr);
  auto *native = static_cast<QWindow *>(surface->NativeWindow());
  ASSERT_NE(native, nullptr);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/on the view.320")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(native, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(native, &drop);
  EXPECT_TRUE(drop.isAccepted());
  ProcessEvents();
  ASSERT_EQ(gDrops.receivers, std::vector<HWND>{host});
  EXPECT_EQ(gDrops.names[0], std::vector<std::string>{"/tmp/on the view.320"});
  // Where no window up the parents accepts files, the drag is refused.
  DragAcceptFiles(host, false);
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(native, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

} // namespace
