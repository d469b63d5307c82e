// "Prisme Droit à &Bordure..." (40261) in a real 3D view: the points must give a plane, lie on it
// and not coincide before the maker runs; its element is added to the page.
#include "ProfiledSlabCommand.h"
#include "cView3D.h"

#include "DrawModes.h"
#include "Elements3D.h"
#include "MessageBox.h"
#include "QtTestFixture.h"
#include "TestAtoms.h"
#include "UserMessages.h"
#include "WinWindow.h"
#include "cAtomList.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mdlt::win;

namespace {

// Sends menu command 40261 to a real view window and watches what reaches the maker. SetUp swaps
// the maker for a lambda that records its owner window and point count, then answers a new element
// or null; it also routes error boxes into a list. The test fills the view's points, sends the
// command, and compares the maker calls, the main list and the boxes. TearDown puts both hooks
// back, because their lambdas capture this fixture.
class ProfiledSlabCommand : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    RegisterElements3D();
    RegisterWindowClass("TestSlabCmdDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestSlabCmdDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, 0, nullptr);
    ASSERT_TRUE(view.CreatePageWindow(desk));
    MoveWindow(view.hWnd, 0, 0, 320, 240, false);
    ShowWindow(view.hWnd, SW_SHOW);
    // The viewport call below acts on the current context, so the view's own must be made current
    // first.
    ASSERT_TRUE(view.MakeCurrent());
    glViewport(0, 0, 320, 240);
    previous = SetProfiledSlabMaker([this](HWND owner, const cConstruct3D &points) -> cAtom * {
      owners.push_back(owner);
      counts.push_back(points.count);
      return answer ? new cPointAtom(0, 0, 0) : nullptr;
    });
    mdlt::ClearMessageBoxLog();
    // The core folder's boxes (the coincidence message) are kept with the others.
    oldHandler = SetErrorBoxHandler([this](std::string_view text, std::string_view) { errors.emplace_back(text); });
  }
  void TearDown() override
  {
    SetErrorBoxHandler(oldHandler);
    SetProfiledSlabMaker(previous);
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
  }
  // Joins both sources of boxes, error boxes first, so the order is by source and not by time. A
  // case that expects one message thus also fails when a second box comes from the other source.
  std::vector<std::string> Boxes()
  {
    std::vector<std::string> texts = errors;
    for (const auto &r : mdlt::MessageBoxLog())
      texts.push_back(r.request.text);
    return texts;
  }

  cView3D view;
  HWND desk = nullptr;
  ProfiledSlabMaker previous;
  std::vector<HWND> owners;
  std::vector<int> counts;
  bool answer = true;
  std::vector<std::string> errors;
  ErrorBoxHandler oldHandler;
};

} // namespace

TEST_F(ProfiledSlabCommand, PointsAreCheckedBeforeTheDialog)
{
  struct Case {
    const char *name;
    std::vector<cVector3D> points;
    bool makerRuns;
    const char *message; // the box shown, or null
  };
  // The tilted square's last point lies about 0.0045 from the plane of the first three (50 /
  // 11180), so it passes. In the coincidence case the last two points are 0.001 apart.
  const Case cases[] = {
      {"square", {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}, true, nullptr},
      {"tilted square within 0.01", {{0, 0, 0}, {100, 0, 0}, {100, 100, 50}, {0, 100, 50.005f}}, true, nullptr},
      {"one point off the plane",
       {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 5}},
       false,
       "Les points ne sont pas tous coplanaires !"},
      {"two points on one place",
       {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {100, 100, 0.001f}},
       false,
       "Des points de constructions sont confondus."},
      {"in line: no plane", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false, nullptr},
      {"no points", {}, false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    view.points.Clear();
    for (cVector3D p : c.points)
      view.points.AddPoint(0, p, false, false);
    counts.clear();
    mdlt::ClearMessageBoxLog();
    errors.clear();
    // The list keeps the elements of earlier cases, so each case compares with its own starting
    // count.
    const int before = view.MainList().Count();
    // The command answers true even when the points are refused.
    EXPECT_TRUE(view.OnCommand(40261, 0, nullptr));
    EXPECT_EQ(counts.size(), c.makerRuns ? 1u : 0u);
    EXPECT_EQ(view.MainList().Count(), before + (c.makerRuns ? 1 : 0)) << "the new element is added";
    if (c.message) {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_NE(Boxes()[0].find(c.message), std::string::npos) << Boxes()[0];
    } else {
      EXPECT_TRUE(Boxes().empty());
    }
  }
  // Unlike counts, owners is not cleared between cases, so its first entry comes from the first
  // square.
  ASSERT_FALSE(owners.empty());
  EXPECT_EQ(owners[0], view.hWnd) << "the dialog is owned by the view";

  // Cancel in the dialog: nothing is added.
  view.points.Clear();
  // Three points that do give a plane, so the maker is reached and its null answer is what leaves
  // the list unchanged.
  for (cVector3D p : {cVector3D{0, 0, 0}, cVector3D{1, 0, 0}, cVector3D{1, 1, 0}})
    view.points.AddPoint(0, p, false, false);
  answer = false;
  const int before = view.MainList().Count();
  view.OnCommand(40261, 0, nullptr);
  EXPECT_EQ(view.MainList().Count(), before);
}
