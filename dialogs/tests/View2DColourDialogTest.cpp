// A real 2D view with the colour dialog the studio gives it: the dialog is made hidden from the
// stored 2D defaults once the event loop runs after the view's creation (or at once by 40026), command 40026 shows it filled from the selection and hides it, Apply
// colours the selected elements through the view's answers, and the dialog goes with the view.
#include "ColorDialogs.h"
#include "DialogDriver.h"
#include "DialogServices.h"
#include "DrawModes.h"
#include "Elements2D.h"
#include "MessageBox.h"
#include "MessageBoxes.h"
#include "PointElementServices.h"
#include "QtTestFixture.h"
#include "SliderDriver.h"
#include "ViewColourDialogs.h"
#include "cAtomList.h"
#include "cAtomPolyg2D.h"
#include "cRegistry.h"
#include "cView2D.h"

#include "WinCommCtrl.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using mdlt::testing::MoveSlider;
using mdlt::testing::Press;
using mdlt::testing::Slider;
using namespace mdlt::win;


class View2DColourDialog : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    RegisterOglDrawModes();
    RegisterElements2D();
    savedStyle = Current2DStyle;
    mdlt::ClearMessageBoxLog();
    // The stored 2D defaults a new view's dialog starts with.
    const std::array<uint8_t, 4> fill{12, 34, 56, 255};
    RegWriteBinary("2d_fillcolor", fill.data(), 4);
    InstallDialogServices();
    RegisterWindowClass("ColourDialogDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "ColourDialogDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, nullptr);
    ASSERT_TRUE(view.CreatePageWindow(desk));
    ShowWindow(view.hWnd, SW_SHOW);
  }
  void TearDown() override
  {
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
    SetViewColourDialogMaker(nullptr);
    SetPointElementDialogs(nullptr);
    RegDeleteValue("2d_fillcolor");
    Current2DStyle = savedStyle;
  }
  cAtomPolyg2D *AddSquare(float x, bool selected)
  {
    const cVertex2D corners[4] = {{x, 0, 0, 0}, {x + 1, 0, 0, 0}, {x + 1, 1, 0, 0}, {x, 1, 0, 0}};
    cAtomPolyg2D *p = NewPolyg2D(4, corners);
    view.MainList().Append(p);
    p->Select(selected);
    return p;
  }
  HWND Dialog() const { return view.colourDialog ? view.colourDialog->Window() : nullptr; }

  cView2D view;
  HWND desk = nullptr;
  c2DStyle savedStyle;
};

TEST_F(View2DColourDialog, CommandShowsTheDialogFromTheSelectionAndApplyColoursTheSelection)
{
  EXPECT_EQ(Dialog(), nullptr) << "the view's first picture does not wait for it";
  ProcessEvents();
  HWND d = Dialog();
  ASSERT_NE(d, nullptr) << "made once the event loop runs";
  EXPECT_FALSE(IsWindowVisible(d));
  // Nothing selected at creation: the stored defaults.
  EXPECT_EQ(Slider(d, 1016), 12);
  EXPECT_EQ(Slider(d, 1017), 56);

  cAtomPolyg2D *first = AddSquare(0, true);
  cAtomPolyg2D *second = AddSquare(2, true);
  cAtomPolyg2D *other = AddSquare(4, false);
  cColorMaterial red;
  red.r = 200, red.g = 10, red.b = 20, red.a = 255;
  first->SetFillColor(&red);
  first->SetLineWidth(9);
  first->SetFillStyle(3);

  // 40026 shows the dialog read from the first selected element, and ticks the command.
  SendMessage(view.hWnd, WM_COMMAND, 40026, 0);
  EXPECT_TRUE(IsWindowVisible(d));
  EXPECT_TRUE(view.colorDialogOpen);
  EXPECT_EQ(Slider(d, 1016), 200);
  EXPECT_EQ(Slider(d, 1018), 10);
  EXPECT_EQ(GetDlgItemTextString(d, 1300), "9");
  EXPECT_EQ(SendDlgItemMessage(d, 1140, LB_GETCURSEL, 0, 0), 3);

  // Apply: every selected element takes the colours; the view's answer "something selected" means
  // no question about defaults.
  const uint8_t otherWidth = other->GetLineWidth();
  MoveSlider(d, 1018, 77);
  MoveSlider(d, 1019, 66); // line green
  const uint8_t width = otherWidth == 4 ? 5 : 4;
  SetDlgItemText(d, 1300, std::to_string(width).c_str());
  Press(d, IDOK);
  for (cAtomPolyg2D *p : {first, second}) {
    ASSERT_NE(p->GetFillColor(), nullptr);
    EXPECT_EQ(p->GetFillColor()->r, 200);
    EXPECT_EQ(p->GetFillColor()->g, 77);
    ASSERT_NE(p->GetLineColor(), nullptr);
    EXPECT_EQ(p->GetLineColor()->g, 66);
    EXPECT_EQ(p->GetLineWidth(), width);
    EXPECT_EQ(p->GetFillStyle(), 3);
  }
  EXPECT_EQ(other->GetLineWidth(), otherWidth) << "not selected";
  EXPECT_TRUE(mdlt::MessageBoxLog().empty());

  // The dialog's Cancel goes through the view's 40026: hidden, unticked; 40026 again shows it.
  Press(d, IDCANCEL);
  EXPECT_FALSE(IsWindowVisible(d));
  EXPECT_FALSE(view.colorDialogOpen);
  SendMessage(view.hWnd, WM_COMMAND, 40026, 0);
  EXPECT_TRUE(IsWindowVisible(d));

  // The dialog goes with the view.
  DestroyWindow(view.hWnd);
  EXPECT_FALSE(IsWindow(d));
  EXPECT_EQ(view.colourDialog, nullptr);
}

TEST_F(View2DColourDialog, CommandBeforeTheLoopMakesTheDialogAtOnceAndTheLoopNoSecond)
{
  SendMessage(view.hWnd, WM_COMMAND, 40026, 0);
  HWND d = Dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(IsWindowVisible(d));
  EXPECT_EQ(Slider(d, 1016), 12) << "from the stored defaults";
  ProcessEvents();
  EXPECT_EQ(Dialog(), d) << "the one made stays";
  EXPECT_TRUE(IsWindowVisible(d));

  // A view gone before the loop runs leaves no dialog behind (nor a call on what is gone).
  cView2D gone;
  ASSERT_TRUE(gone.CreatePageWindow(desk));
  DestroyWindow(gone.hWnd);
  ProcessEvents();
  EXPECT_EQ(gone.colourDialog, nullptr);
}

TEST_F(View2DColourDialog, ApplyWithNothingSelectedHearsTheViewsNoAndOffersDefaults)
{
  AddSquare(0, false);
  SendMessage(view.hWnd, WM_COMMAND, 40026, 0);
  HWND d = Dialog();
  ASSERT_NE(d, nullptr);
  mdlt::cScopedMessageBoxPresenter presenter([](const mdlt::cMessageBoxRequest &) { return IDNO; });
  Press(d, IDOK);
  const auto boxes = mdlt::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u) << "the view answered 0 to code 11";
  EXPECT_EQ(boxes.back().request.text.rfind("Il n'y a pas d'objet sélectionné.", 0), 0u);
}

} // namespace
