// Picking on a graphic page through its window: clicks step through overlapping elements, rubber
// bands add and remove with Ctrl and Shift, and a release within 120 ms is a click.
#include "TestGraphPage.h"

#include "DrawModes.h"
#include "QtTestFixture.h"
#include "cAtomBox.h"
#include "WinCursor.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Window point of view point (x, y) in the 100-pixel page showing (0, 0)-(10, 10).
int Wx(double x) { return static_cast<int>(x * 10); }
int Wy(double y) { return static_cast<int>(100 - y * 10); }

class GraphPagePick : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    std::string error;
    ASSERT_TRUE(page.Open(error)) << error;
    page.clock = [this] { return now; };
    // In the plain mode boxes draw (and so are picked by) their edges. Three boxes stacked over
    // (2, 2)-(6, 6), nearest (highest z) first, whose left edges meet at x = 2; one apart.
    SetDrawMode(0);
    near = AddBox(2, 2, 4, 4, 4, 1);
    middle = AddBox(2, 2, 2, 4, 4, 1);
    far = AddBox(2, 2, 0, 4, 4, 1);
    apart = AddBox(8, 8, 0, 1, 1, 1);
  }

  cAtom *AddBox(float x, float y, float z, float dx, float dy, float dz)
  {
    const cVector3D v[2] = {{x, y, z}, {dx, dy, dz}};
    cAtomBox *box = cAtomBox::Create(2, v, 0.0f);
    page.MainList().Append(box);
    return box;
  }

  // A press and a release at the same point, `ms` apart.
  void Click(double x, double y, uint32_t keys = 0, uint32_t ms = 10)
  {
    page.Mouse(WM_LBUTTONDOWN, keys | MK_LBUTTON, Wx(x), Wy(y));
    now += ms;
    page.Mouse(WM_LBUTTONUP, keys, Wx(x), Wy(y));
    now += 1000;
  }

  void Band(double x0, double y0, double x1, double y1, uint32_t keys, uint32_t ms = 200)
  {
    page.Mouse(WM_LBUTTONDOWN, keys | MK_LBUTTON, Wx(x0), Wy(y0));
    now += ms;
    page.Mouse(WM_MOUSEMOVE, keys | MK_LBUTTON, Wx(x1), Wy(y1));
    page.Mouse(WM_LBUTTONUP, keys, Wx(x1), Wy(y1));
    now += 1000;
  }

  std::string Selected()
  {
    std::string s;
    const std::pair<cAtom *, const char *> names[] = {{near, "near"}, {middle, "middle"}, {far, "far"}, {apart, "apart"}};
    for (auto [e, name] : names)
      if (e->selectionNumber != 0)
        s += std::string(s.empty() ? "" : " ") + name;
    return s;
  }

  cTestGraphPage page;
  uint32_t now = 5000;
  cAtom *near = nullptr, *middle = nullptr, *far = nullptr, *apart = nullptr;
};

TEST_F(GraphPagePick, RepeatedClicksStepThroughOverlappingElements)
{
  const char *expected[] = {"near", "middle", "far", "near", "middle"};
  for (const char *e : expected) {
    Click(2, 4);
    EXPECT_EQ(Selected(), e);
  }
  Click(9.5, 1); // nothing there
  EXPECT_EQ(Selected(), "");
  Click(8, 8.5);
  EXPECT_EQ(Selected(), "apart");
  Click(2, 4); // the one selected element is not among the hits: the nearest
  EXPECT_EQ(Selected(), "near");
}

TEST_F(GraphPagePick, WithSeveralSelectedAClickTakesTheNearest)
{
  middle->Select(true);
  far->Select(true);
  Click(2, 4);
  EXPECT_EQ(Selected(), "near");
}

TEST_F(GraphPagePick, CtrlAndShiftClicksAddAndRemoveTheNearest)
{
  apart->Select(true);
  Click(2, 4, MK_CONTROL);
  EXPECT_EQ(Selected(), "near apart");
  Click(2, 4, MK_CONTROL); // the nearest unselected one: only those are drawn
  EXPECT_EQ(Selected(), "near middle apart");
  Click(2, 4, MK_SHIFT); // the nearest selected one
  EXPECT_EQ(Selected(), "middle apart");
}

TEST_F(GraphPagePick, RubberBandsReplaceAddAndRemove)
{
  struct {
    double x0, y0, x1, y1;
    uint32_t keys;
    const char *selected;
  } steps[] = {
      {7, 7, 9.9, 9.9, 0, "apart"},                         // replace
      {1, 1, 7, 7, MK_CONTROL, "near middle far apart"},    // add
      {1, 3, 3, 5, MK_SHIFT, "apart"},                      // remove every hit, not just the nearest
      {9.9, 0.1, 7, 7, 0, ""},                              // dragged up and left, nothing inside
  };
  for (const auto &s : steps) {
    Band(s.x0, s.y0, s.x1, s.y1, s.keys);
    EXPECT_EQ(Selected(), s.selected) << s.x0 << "," << s.y0 << " to " << s.x1 << "," << s.y1 << " keys " << s.keys;
  }
}

TEST_F(GraphPagePick, AReleaseWithin120MsIsAClickWhateverTheMove)
{
  struct {
    uint32_t ms;
    const char *call;
    const char *selected;
  } cases[] = {
      {120, "PickAtPoint", "near"}, // moved far, but only 120 ms: a click at the press point
      {121, "SelectInRect", "near middle far apart"},
  };
  for (const auto &c : cases) {
    page.calls.clear();
    near->Select(false);
    Band(2, 4, 9.9, 9.9, 0, c.ms);
    EXPECT_EQ(page.calls.back(), c.call) << c.ms;
    EXPECT_EQ(Selected(), c.selected) << c.ms;
    EXPECT_FALSE(RubberBandVisible);
  }
}

// An element whose drawing fails while it is on.
class cThrowingAtom : public cAtom {
public:
  int32_t TypeId() const override { return 1; }
  bool Save(cVirtualArc &) override { return true; }
  bool Load(cVirtualArc &) override { return true; }
  void Draw(uint32_t) override
  {
    if (throwing)
      throw std::runtime_error("draw failed");
  }
  bool throwing = true;
};

TEST_F(GraphPagePick, AThrowingDrawLeavesTheSelectionModeAndTheNextPickFindsItsHits)
{
  auto *bad = new cThrowingAtom;
  page.MainList().Append(bad);
  ASSERT_TRUE(page.MakeCurrent());
  GLdouble before[16], after[16];
  glGetDoublev(GL_PROJECTION_MATRIX, before);
  EXPECT_THROW(page.SelectInRect(0, RECT{0, 0, 100, 100}, 0), std::runtime_error);
  GLint mode = 0;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  EXPECT_EQ(mode, GL_RENDER);
  glGetDoublev(GL_PROJECTION_MATRIX, after);
  EXPECT_TRUE(std::equal(before, before + 16, after));
  // More elements than the buffer had room for: it grows, and the hits land in the new one.
  bad->throwing = false;
  for (int i = 0; i < 40; ++i)
    AddBox(8, 1 + 0.1f * float(i), 0, 0.5f, 0.05f, 1);
  Band(1, 1, 7, 7, 0);
  EXPECT_EQ(Selected(), "near middle far");
}

TEST_F(GraphPagePick, AltDragsZoomAndGripDragsGoToTheGrip)
{
  page.grip = 3;
  Band(1, 1, 5, 5, 0);
  EXPECT_EQ(page.calls, (std::vector<std::string>{"BeginGripDrag", "GripDragMove", "EndGripDrag"}));
  EXPECT_EQ(Selected(), "");

  page.calls.clear();
  page.grip = kGripNone;
  SetKeyDown(VK_MENU, true); // Alt: the drag is a zoom rectangle, whatever the grip
  Band(1, 1, 5, 5, 0);
  SetKeyDown(VK_MENU, false);
  EXPECT_EQ(page.calls, std::vector<std::string>{"ZoomToRect"});

  page.calls.clear();
  page.editView = false;
  page.grip = kGripNone;
  Band(1, 1, 9.9, 9.9, 0);
  Click(2, 4);
  EXPECT_EQ(page.calls, std::vector<std::string>{"PickAtPoint"}) << "pages that are not edit views do not pick";
  EXPECT_EQ(Selected(), "");
}

TEST_F(GraphPagePick, ThePointerFollowsTheGripUnderIt)
{
  struct {
    int32_t grip;
    bool alt;
    int cursor;
  } const cases[] = {
      {1, false, IDC_SIZEWE},    {2, false, IDC_SIZEWE},    {4, false, IDC_SIZENS},   {8, false, IDC_SIZENS},
      {5, false, IDC_SIZENESW},  {10, false, IDC_SIZENESW}, {6, false, IDC_SIZENWSE}, {9, false, IDC_SIZENWSE},
      {kGripInside, false, IDC_HAND}, {3, false, 0},        {7, false, 0},            {kGripNone, false, 0},
      {kGripZoomRect, false, 0}, {1, true, 0},              {kGripInside, true, 0},
  };
  for (const auto &c : cases) {
    // From a shape of another kind, so that each case shows its own.
    SetWindowCursorShape(page.hWnd, IDC_CROSS);
    page.grip = c.grip;
    SetKeyDown(VK_MENU, c.alt);
    page.Mouse(WM_MOUSEMOVE, 0, Wx(5), Wy(5));
    SetKeyDown(VK_MENU, false);
    EXPECT_EQ(WindowCursorShape(page.hWnd), c.cursor) << "grip " << c.grip << (c.alt ? " with Alt" : "");
    EXPECT_EQ(page.gripCode, c.alt ? kGripZoomRect : c.grip);
  }
  // A move with a button held leaves the pointer as the press found it.
  page.grip = 1;
  page.Mouse(WM_MOUSEMOVE, 0, Wx(5), Wy(5));
  page.grip = kGripInside;
  page.Mouse(WM_MOUSEMOVE, MK_RBUTTON, Wx(6), Wy(6));
  EXPECT_EQ(WindowCursorShape(page.hWnd), IDC_SIZEWE);
}

TEST_F(GraphPagePick, APressWhileAnotherWindowHoldsTheCaptureIsLeftAlone)
{
  SetCapture(page.desk);
  page.Mouse(WM_LBUTTONDOWN, MK_LBUTTON, Wx(2), Wy(4));
  page.Mouse(WM_LBUTTONUP, 0, Wx(2), Wy(4));
  EXPECT_EQ(Selected(), "");
  EXPECT_EQ(GetCapture(), page.desk);
  ReleaseCapture();
}

// The desk's place requests: what a right press sends to the page's parent window.
std::vector<std::pair<WPARAM, LPARAM>> gDeskPlaceRequests;
LRESULT DeskRecordingPlaceRequests(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_PAGE_PLACE_REQUEST)
    gDeskPlaceRequests.emplace_back(w, l);
  return DefWindowProc(h, m, w, l);
}

TEST_F(GraphPagePick, ARightPressWithShiftOrCtrlAsksTheParentForAPlaceOnce)
{
  const LONG_PTR deskProc =
      SetWindowLongPtr(page.desk, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DeskRecordingPlaceRequests));
  struct {
    uint32_t keys;
    bool captureElsewhere;
    size_t requests;
  } const cases[] = {
      {0, false, 0},
      {MK_SHIFT, false, 1},
      {MK_CONTROL, false, 1},
      {MK_SHIFT | MK_CONTROL, false, 1},
      {MK_SHIFT, true, 0}, // another window holds the capture: nothing at all
  };
  for (const auto &c : cases) {
    gDeskPlaceRequests.clear();
    SetFocus(page.desk);
    if (c.captureElsewhere)
      SetCapture(page.desk);
    page.Mouse(WM_RBUTTONDOWN, c.keys | MK_RBUTTON, Wx(3), Wy(3));
    ASSERT_EQ(gDeskPlaceRequests.size(), c.requests) << c.keys;
    if (c.requests) {
      EXPECT_EQ(gDeskPlaceRequests[0].first, 0u);
      EXPECT_EQ(gDeskPlaceRequests[0].second, 0);
    }
    EXPECT_EQ(GetFocus() == page.hWnd, !c.captureElsewhere) << c.keys;
    if (c.captureElsewhere)
      ReleaseCapture();
    page.Mouse(WM_RBUTTONUP, c.keys, Wx(3), Wy(3));
  }
  SetWindowLongPtr(page.desk, GWLP_WNDPROC, deskProc);
}

} // namespace
