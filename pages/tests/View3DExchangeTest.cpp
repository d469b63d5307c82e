// The 3D view's import and export commands in a real view window, through a double of the
// readers: the imported element goes first in the page, which is marked modified and fitted;
// nothing read leaves the page as it was; export hands the page's main list over.
#include "View3DExchange.h"

#include "DrawModes.h"
#include "Elements3D.h"
#include "QtTestFixture.h"
#include "cAtomList.h"
#include "TestAtoms.h"
#include "cAtomLine3D.h"
#include "cView3D.h"

#include <gtest/gtest.h>

using namespace mdlt::win;

namespace {

class cExchangeDouble : public cView3DExchange {
public:
  cAtom *ImportFile(HWND owner) override
  {
    owners.push_back(owner);
    return std::exchange(next, nullptr);
  }
  bool ExportElements(HWND owner, cAtom *elements) override
  {
    owners.push_back(owner);
    exported = elements;
    return true;
  }
  cAtom *next = nullptr;
  cAtom *exported = nullptr;
  std::vector<HWND> owners;
};

class View3DExchange : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    RegisterElements3D();
    RegisterWindowClass("TestView3DExchangeDesk",
                        [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestView3DExchangeDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, 0,
                          nullptr);
    ASSERT_TRUE(view.CreatePageWindow(desk));
    MoveWindow(view.hWnd, 0, 0, 320, 240, false);
    previous = SetView3DExchange(&exchange);
  }
  void TearDown() override
  {
    SetView3DExchange(previous);
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
  }
  HWND desk = nullptr;
  cView3D view;
  cExchangeDouble exchange;
  cView3DExchange *previous = nullptr;
};

} // namespace

TEST_F(View3DExchange, TheImportGoesFirstAndTheViewFitsItsCamera)
{
  view.MainList().Append(new cPointAtom(0, 0, 0));
  view.MainList().modified = false;
  const float distanceBefore = view.camera.distance;
  // Nothing read: the page stays as it was.
  EXPECT_TRUE(view.OnCommand(kImportCommand3D, 0, nullptr));
  EXPECT_EQ(view.MainList().Count(), 1);
  EXPECT_FALSE(view.MainList().modified);

  auto *group = new cAtomList;
  const cVertex3D ends[2] = {{500, 0, 0, 0, 0}, {900, 400, 0, 0, 0}};
  group->Append(cAtomLine3D::Create(2, ends));
  exchange.next = group;
  EXPECT_TRUE(view.OnCommand(kImportCommand3D, 0, nullptr));
  ASSERT_EQ(view.MainList().Count(), 2);
  EXPECT_EQ(view.MainList().First(), group);
  EXPECT_TRUE(view.MainList().modified);
  EXPECT_EQ(group->selectionNumber, 0); // not selected
  EXPECT_NE(view.camera.distance, distanceBefore); // fitted to the extent
  EXPECT_NEAR(view.camera.target[0], 450, 1); // between the point at the origin and the line's end
  EXPECT_EQ(exchange.owners, (std::vector<HWND>{view.hWnd, view.hWnd}));

  EXPECT_TRUE(view.OnCommand(kExportCommand3D, 0, nullptr));
  EXPECT_EQ(exchange.exported, &view.MainList());

  // Without the readers installed the commands trace and change nothing.
  SetView3DExchange(nullptr);
  EXPECT_TRUE(view.OnCommand(kImportCommand3D, 0, nullptr));
  EXPECT_EQ(view.MainList().Count(), 2);
}
