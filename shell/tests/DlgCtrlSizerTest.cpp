// The anchored layout of resizable dialogs: the rule of one control in closed form, and one pass
// over a real dialog's children (only anchored ones move, in one batch, the grip follows).
#include "DlgCtrlSizer.h"
#include "DialogInput.h"

#include "DialogDriver.h"
#include "QtTestFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct RuleCase {
  const char *letters;
  RECT expected; // for the control {10, 20, 50, 40} after a growth of (dx, dy) = (30, 16) to 200 x 120
};

TEST(AnchoredRect, EachLetterMovesItsEdgeAsTheRuleSays)
{
  const RECT old{10, 20, 50, 40};
  const int dx = 30, dy = 16, w = 200, h = 120;
  const RuleCase cases[] = {
      {"", {40, 36, 50, 40}},      // no letter: left and top follow, right and bottom stay
      {"L", {10, 36, 50, 40}},     // fixed left
      {"R", {40, 36, 80, 40}},     // moves with the right side
      {"LR", {10, 36, 80, 40}},    // stretches
      {"L]", {10, 36, 100, 40}},   // ends at the centre line
      {"[R", {40, 36, 80, 40}},    // "[" counts only with "L"
      {"L[R", {100, 36, 80, 40}},  // "[" with "L" puts the left on the centre line; crossed edges keep 0 width
      {"T", {40, 20, 50, 40}},
      {"B", {40, 36, 50, 56}},
      {"TB", {40, 20, 50, 56}},
      {"TV", {40, 20, 50, 60}},    // bottom to the centre line
      {"T^B", {40, 60, 50, 56}},   // top to the centre line; crossed edges keep 0 height
      {"LRTB", {10, 20, 80, 56}},
      {"lrtb", {40, 36, 50, 40}},  // letters are case-sensitive
      {"xxLxxBxx", {10, 36, 50, 56}}, // anywhere in the text
  };
  for (const RuleCase &c : cases) {
    RECT r = AnchoredRect(old, c.letters, dx, dy, w, h);
    RECT e = c.expected;
    if (e.right < e.left)
      e.right = e.left;
    if (e.bottom < e.top)
      e.bottom = e.top;
    EXPECT_EQ(r.left, e.left) << c.letters;
    EXPECT_EQ(r.top, e.top) << c.letters;
    EXPECT_EQ(r.right, e.right) << c.letters;
    EXPECT_EQ(r.bottom, e.bottom) << c.letters;
  }
  // Halves round toward zero; a control pushed past its other edge keeps a width and height of 0.
  const RECT odd = AnchoredRect(old, "L]T V", 0, 0, 201, 121);
  EXPECT_EQ(odd.right, 100);
  EXPECT_EQ(odd.bottom, 60);
  const RECT crossed = AnchoredRect(old, "", 100, 100, 300, 300);
  EXPECT_EQ(crossed.right - crossed.left, 0);
  EXPECT_EQ(crossed.bottom - crossed.top, 0);
}

class cMapSizer : public cDlgCtrlSizer {
public:
  std::map<int, std::string> letters;
  bool GetAnchor(HWND control, char out[16]) override
  {
    auto it = letters.find(GetDlgCtrlID(control));
    if (it == letters.end())
      return false;
    std::snprintf(out, 16, "%s", it->second.c_str());
    return true;
  }
};

class cSizedDlg : public cDlg {
public:
  cMapSizer sizer;
  bool OnInitDialog(HWND) override
  {
    CreateSizeGrip();
    sizer.Attach(this);
    return true;
  }
  bool OnSize(int, int, int) override
  {
    sizer.Layout();
    return true;
  }
};

class DlgCtrlSizer : public mdlt::testing::QtTestFixture {};

TEST_F(DlgCtrlSizer, PassMovesOnlyAnchoredControlsAndTheGrip)
{
  cSizedDlg dlg;
  dlg.sizer.letters = {{10, "LR"}, {11, "R"}, {12, "LRTB"}};
  cDlgTemplate t;
  t.Begin(WS_POPUP | WS_CAPTION | WS_THICKFRAME, 0, "Sizer", 0, 0, 200, 100, 8);
  for (int id = 10; id <= 13; ++id)
    t.AddItem(WS_BORDER, 0, "", ATOM_EDIT, 8, static_cast<int16_t>(8 + (id - 10) * 20), 60, 12, static_cast<WORD>(id));
  mdlt::testing::WhenDialogShows([&](HWND h) {
    std::map<int, RECT> before;
    for (int id = 10; id <= 13; ++id)
      before[id] = ChildRectInParent(h, GetDlgItem(h, id));
    const RECT gripBefore = ChildRectInParent(h, GetDlgItem(h, kSizeGripId));
    RECT w;
    GetWindowRect(h, &w);
    SetWindowPos(h, nullptr, 0, 0, w.right - w.left + 40, w.bottom - w.top + 24, SWP_NOMOVE | SWP_NOZORDER);
    auto after = [h](int id) { return ChildRectInParent(h, GetDlgItem(h, id)); };
    EXPECT_EQ(after(10).left, before[10].left);
    EXPECT_EQ(after(10).right, before[10].right + 40);
    EXPECT_EQ(after(11).left, before[11].left + 40);
    EXPECT_EQ(after(11).top, before[11].top + 24);
    EXPECT_EQ(after(12).bottom, before[12].bottom + 24);
    EXPECT_EQ(after(13).left, before[13].left); // no letters: never moved
    EXPECT_EQ(after(13).top, before[13].top);
    const RECT gripAfter = ChildRectInParent(h, GetDlgItem(h, kSizeGripId));
    EXPECT_EQ(gripAfter.right, gripBefore.right + 40);
    EXPECT_EQ(gripAfter.bottom, gripBefore.bottom + 24);
    // A second pass without a size change moves nothing.
    const RECT again = after(11);
    dlg.sizer.Layout();
    EXPECT_EQ(after(11).left, again.left);
    dlg.EndDialog(1);
  });
  EXPECT_EQ(dlg.DoModalIndirect(t.Words(), nullptr), 1);
}

} // namespace
