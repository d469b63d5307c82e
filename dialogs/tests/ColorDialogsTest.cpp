// The colour dialogs against a view double that answers WM_USER+102 as a view does: the codes and
// their order, the defaults question, the custom colours of the chooser, and the material
// dialog's controls.
#include "ColorDialogs.h"

#include "DialogDriver.h"
#include "DialogServices.h"
#include "MaterialPresets.h"
#include "MessageBox.h"
#include "MessageBoxes.h"
#include "PointElementServices.h"
#include "QtTestFixture.h"
#include "SliderDriver.h"
#include "ViewColourDialogs.h"
#include "cAtom2D.h"
#include "cRegistry.h"

#include "WinCommCtrl.h"
#include "WinMenu.h"
#include "WinPaint.h"
#include "WinQt.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using mdlt::testing::MoveSlider;
using mdlt::testing::Press;
using mdlt::testing::Slider;
using namespace mdlt::win;

// ---- the view double ------------------------------------------------------------------------------

struct cViewDouble {
  std::vector<int> codes;        // every code heard, in order
  // For codes 6, 8 and 10 the lParam is the number itself, not an address, so it is stored as it
  // comes.
  std::vector<LPARAM> values;    // the values of the value codes (6, 8, 10)
  int commands40026 = 0;
  // When false, the query codes leave the caller's buffer untouched and code 11 answers 0.
  bool selection = true;
  // What the selection holds.
  cColor2D line, fill;
  // Three different values, so a dialog that mixes up two of these properties fails the test.
  uint8_t lineStyle = 2, fillStyle = 5, lineWidth = 7;
  cColor3D material;
  // What was applied.
  cColor2D appliedLine, appliedFill;
  cColor3D appliedMaterial;
};
// ViewProc is a plain function without an object, so it finds the running test's double here.
// SetUp sets it and TearDown clears it; while it is null, messages go straight to DefWindowProc.
cViewDouble *gView = nullptr;

// One procedure serves both kinds of view; the window's title, given by MakeView, decides how
// lParam is read.
LRESULT ViewProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == kColourViewMessage && gView) {
    // WPARAM is unsigned. Going through intptr_t brings back the sign, so the material dialog's
    // codes -1 and -2 arrive as negative numbers.
    const int code = static_cast<int>(static_cast<intptr_t>(w));
    // The code is recorded before it is handled, so queries that get no answer for lack of a
    // selection are in the list too.
    gView->codes.push_back(code);
    // For the style and width queries lParam is the address of a single byte; writing anything
    // wider would overrun the caller's variable.
    auto byte = [l](uint8_t value) { *reinterpret_cast<uint8_t *>(l) = value; };
    if (GetWindowTextString(h) == "2D") {
      // The codes go in pairs, odd to read and the next even one to apply: 1/2 line colour, 3/4
      // fill colour, 5/6 line style, 7/8 fill style, 9/10 line width. Code 11 stands alone and
      // asks whether anything is selected.
      switch (code) {
      case 1: if (gView->selection) *reinterpret_cast<cColor2D *>(l) = gView->line; break;
      case 2: gView->appliedLine = *reinterpret_cast<cColor2D *>(l); break;
      case 3: if (gView->selection) *reinterpret_cast<cColor2D *>(l) = gView->fill; break;
      case 4: gView->appliedFill = *reinterpret_cast<cColor2D *>(l); break;
      case 5: if (gView->selection) byte(gView->lineStyle); break;
      case 7: if (gView->selection) byte(gView->fillStyle); break;
      case 9: if (gView->selection) byte(gView->lineWidth); break;
      case 6: case 8: case 10: gView->values.push_back(l); break;
      case 11: *reinterpret_cast<int *>(l) = gView->selection ? 1 : 0; break;
      }
    } else if (code < 0) {
      *reinterpret_cast<cColor3D *>(l) = gView->material;
    } else {
      // Codes 1 and 2 both store the whole material, and negative codes both return the whole one.
      // The double does not act out any difference between them; tests tell them apart by the
      // recorded codes.
      gView->appliedMaterial = *reinterpret_cast<cColor3D *>(l);
    }
    return 1;
  }
  // The command is counted and still passed on to DefWindowProc. The double does not hide the
  // dialog, so a test can check the count and that the window exists, but not its visibility.
  if (m == WM_COMMAND && LOWORD(w) == kColourDialogCommand && gView)
    ++gView->commands40026;
  return DefWindowProc(h, m, w, l);
}

// Sets the three channels and leaves the rest of cColor2D at its defaults. Tests compare such
// colours through Packed().
cColor2D Colour2D(uint8_t r, uint8_t g, uint8_t b)
{
  cColor2D c;
  c.r = r, c.g = g, c.b = b;
  return c;
}


// Gives each test a fresh view double and puts back the global state the dialogs touch: the
// current 2D style, the simulated modifier key and the colour chooser. Windows stored in view2D or
// view3D are destroyed by TearDown.
class ColorDialogs : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    // MaterialDialog inherits this function, so the class is registered once for each of the two
    // suites.
    RegisterWindowClass("ColourViewDouble", &ViewProc);
  }
  void SetUp() override
  {
    // Set before a test makes its view, so that the double hears the window from its first
    // message.
    gView = &view;
    // All six channel values differ, so a swapped channel or an exchange of line and fill shows up
    // in the sliders.
    view.line = Colour2D(10, 20, 30);
    view.fill = Colour2D(200, 150, 100);
    savedStyle = Current2DStyle;
    mdlt::ClearMessageBoxLog();
    SimulatedModifierKey = 0;
  }
  void TearDown() override
  {
    // A test that destroys its view itself must null the handle first, or it would be destroyed a
    // second time here. gView is still set at this point, so late messages from a dialog still
    // reach the double.
    for (HWND h : {view2D, view3D})
      if (h)
        DestroyWindow(h);
    gView = nullptr;
    Current2DStyle = savedStyle;
    SimulatedModifierKey = 0;
    // The choosers set by tests capture local variables by reference, so they must not outlive the
    // test.
    SetColourChooser(nullptr);
  }
  // The kind becomes the window title, which ViewProc compares with "2D"; other text gives a
  // material view.
  HWND MakeView(const char *kind)
  {
    HWND h = CreateWindowEx(0, "ColourViewDouble", kind, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                            0, nullptr);
    EXPECT_NE(h, nullptr);
    return h;
  }
  cViewDouble view;
  c2DStyle savedStyle;
  HWND view2D = nullptr, view3D = nullptr;
};

// ---- the chooser ------------------------------------------------------------------------------------

TEST_F(ColorDialogs, CustomColoursOfTheChooserLastAcrossCalls)
{
  // Each chooser call adds the custom colours it was handed, before changing them, so seen[n] is
  // what call n started with.
  std::vector<CustomColours> seen;
  SetColourChooser([&](HWND, COLORREF &colour, CustomColours &custom) {
    seen.push_back(custom);
    // The size is taken after the push, so the first call leaves 0x00123457 and the second
    // 0x00123458. Different numbers show which call a stored value came from.
    custom[3] = 0x00123456 + COLORREF(seen.size());
    colour = 0x000000FF;
    return true;
  });
  // Clears all sixteen entries under the default names, so the first call starts from known
  // colours whatever the registry held.
  const uint32_t zero = 0;
  for (int i = 0; i < 16; ++i)
    RegWriteBinary(("USER_CLR" + std::to_string(i)).c_str(), &zero, 4);
  COLORREF colour = 0x00808080;
  ASSERT_TRUE(ChooseUserColor(nullptr, colour));
  EXPECT_EQ(colour, 0x000000FFu);
  ASSERT_TRUE(ChooseUserColor(nullptr, colour));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0][3], 0u);
  EXPECT_EQ(seen[1][3], 0x00123457u) << "the colour defined in the first call is there at the next";
  // The registry holds the second call's value, so the colours are written back after each
  // accepted call, not just the first.
  uint32_t stored = 0;
  ASSERT_TRUE(RegReadBinary("USER_CLR3", &stored, 4));
  EXPECT_EQ(stored, 0x00123458u);

  // Another set of names keeps its own colours; Cancel writes nothing back.
  SetColourChooser([&](HWND, COLORREF &, CustomColours &custom) {
    seen.push_back(custom);
    // Changes every custom colour and then cancels, so any write-back would be visible in the
    // registry.
    custom.fill(0x00ABCDEF);
    return false;
  });
  COLORREF kept = 0x00010203;
  // The pattern is filled with the index of the colour, which makes MY_CLR0 the first name of this
  // set.
  EXPECT_FALSE(ChooseUserColor(nullptr, kept, "MY_CLR%d"));
  EXPECT_EQ(kept, 0x00010203u);
  // Entry 3 is 0 here, not the 0x00123458 stored under USER_CLR3: the two sets do not mix.
  EXPECT_EQ(seen.back()[3], 0u);
  EXPECT_FALSE(RegReadBinary("MY_CLR0", &stored, 4));
  ASSERT_TRUE(RegReadBinary("USER_CLR0", &stored, 4));
  EXPECT_EQ(stored, 0u);
}

// ---- 2D ---------------------------------------------------------------------------------------------

TEST_F(ColorDialogs, TwoDimensionalDialogReadsTheSelectionAndAppliesInOrder)
{
  // Walks one dialog through opening, editing, applying, reading again and cancelling. The code
  // list is cleared between phases so that each comparison covers one phase.
  view2D = MakeView("2D");
  cColorDlg2D dialog;
  HWND d = dialog.Create(view2D);
  ASSERT_NE(d, nullptr);
  // Reading order: fill colour, line colour, line width, line style, fill style.
  EXPECT_EQ(view.codes, (std::vector<int>{3, 1, 9, 5, 7})) << "the selection's colours appear at once";
  // The slider ids do not run red, green, blue. For the fill, 1016 is red, 1017 blue and 1018
  // green; for the line, 1019 is green, 1020 blue and 1021 red.
  EXPECT_EQ(Slider(d, 1016), 200);
  EXPECT_EQ(Slider(d, 1017), 100) << "1017 is the fill's blue";
  EXPECT_EQ(Slider(d, 1021), 10);
  EXPECT_EQ(GetDlgItemTextString(d, 1300), "7");
  // The list index is the style number itself, with no offset.
  EXPECT_EQ(SendDlgItemMessage(d, 1061, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendDlgItemMessage(d, 1140, LB_GETCURSEL, 0, 0), 5);

  view.codes.clear();
  // Changes one channel of each colour; the other channels must reach the view as they were read.
  MoveSlider(d, 1018, 33);
  MoveSlider(d, 1020, 44);
  SetDlgItemText(d, 1300, "12");
  SendDlgItemMessage(d, 1061, LB_SETCURSEL, 3, 0);
  SendDlgItemMessage(d, 1140, LB_SETCURSEL, 7, 0);
  Press(d, IDOK);
  // Applying follows the reading order with the even codes, then asks with 11 whether a selection
  // was there to take them.
  EXPECT_EQ(view.codes, (std::vector<int>{4, 2, 10, 6, 8, 11}));
  // In the order sent: width 12 with code 10, line style 3 with code 6, fill style 7 with code 8.
  EXPECT_EQ(view.values, (std::vector<LPARAM>{12, 3, 7}));
  EXPECT_EQ(view.appliedFill.Packed(), Colour2D(200, 33, 100).Packed());
  EXPECT_EQ(view.appliedLine.Packed(), Colour2D(10, 20, 44).Packed());
  EXPECT_TRUE(mdlt::MessageBoxLog().empty()) << "a selection took the colours: no question";

  // "Lire couleur" asks again; Cancel goes through the view, which hides the dialog.
  view.codes.clear();
  // Changes the view's side, so the new text in the width field can come only from a second read.
  view.lineWidth = 3;
  Press(d, 1079);
  EXPECT_EQ(view.codes, (std::vector<int>{3, 1, 9, 5, 7}));
  EXPECT_EQ(GetDlgItemTextString(d, 1300), "3");
  Press(d, IDCANCEL);
  EXPECT_EQ(view.commands40026, 1);
  EXPECT_TRUE(IsWindow(d)) << "Cancel does not destroy the dialog";
}

TEST_F(ColorDialogs, WidthAboveTheLargestBecomesTheLargestAtOnce)
{
  view2D = MakeView("2D");
  cColorDlg2D dialog;
  HWND d = dialog.Create(view2D);
  ASSERT_NE(d, nullptr);
  // Setting the text is enough to trigger the correction; no focus change or OK is needed. 25 is
  // the largest width and stays, 40 is cut to it.
  for (auto [typed, shown] : {std::pair{"40", "25"}, std::pair{"25", "25"}, std::pair{"9", "9"}}) {
    SetDlgItemText(d, 1300, typed);
    EXPECT_EQ(GetDlgItemTextString(d, 1300), shown) << typed;
  }
}

TEST_F(ColorDialogs, ApplyWithoutSelectionOffersTheColoursAsDefaults)
{
  view2D = MakeView("2D");
  view.selection = false;
  // "No" comes first on purpose: the checks after the loop need the style that the "Yes" round
  // leaves in Current2DStyle and in the store.
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    // Back to the defaults (fill red 128, width 0) in each round, so the "No" branch can tell that
    // nothing was written.
    Current2DStyle = c2DStyle{};
    // Answers the question in place of a user, for this round alone, as the presenter goes at the
    // end of the loop body.
    mdlt::cScopedMessageBoxPresenter presenter([answer](const mdlt::cMessageBoxRequest &) { return answer; });
    cColorDlg2D dialog;
    HWND d = dialog.Create(view2D);
    ASSERT_NE(d, nullptr);
    MoveSlider(d, 1016, 11);
    MoveSlider(d, 1019, 22);
    SetDlgItemText(d, 1300, "4");
    SendDlgItemMessage(d, 1061, LB_SETCURSEL, 1, 0);
    SendDlgItemMessage(d, 1140, LB_SETCURSEL, 6, 0);
    Press(d, IDOK);
    const auto boxes = mdlt::MessageBoxLog();
    ASSERT_FALSE(boxes.empty());
    // rfind with position 0 tests for a prefix: it returns 0 only when the text begins with this
    // sentence.
    EXPECT_EQ(boxes.back().request.text.rfind("Il n'y a pas d'objet sélectionné.", 0), 0u);
    if (answer == IDNO) {
      EXPECT_EQ(Current2DStyle.lineWidth, 0);
      EXPECT_EQ(Current2DStyle.fillColor.r, 128);
      continue;
    }
    EXPECT_EQ(Current2DStyle.fillColor.r, 11);
    EXPECT_EQ(Current2DStyle.lineColor.g, 22);
    EXPECT_EQ(Current2DStyle.lineWidth, 4);
    EXPECT_EQ(Current2DStyle.lineStyle, 1);
    EXPECT_EQ(Current2DStyle.fillStyle, 6);
  }
  // A view made later starts with the stored values.
  const c2DStyle stored = Current2DStyle;
  // Wiped to the defaults first, so the values checked below can come only from
  // LoadCurrent2DStyle.
  Current2DStyle = c2DStyle{};
  LoadCurrent2DStyle();
  EXPECT_EQ(Current2DStyle.fillColor.Packed(), stored.fillColor.Packed());
  EXPECT_EQ(Current2DStyle.lineColor.Packed(), stored.lineColor.Packed());
  EXPECT_EQ(Current2DStyle.lineWidth, 4);
  EXPECT_EQ(Current2DStyle.lineStyle, 1);
  EXPECT_EQ(Current2DStyle.fillStyle, 6);
}

TEST_F(ColorDialogs, ModalTwoDimensionalDialogEditsItsOwnColours)
{
  cColorModalDlg2D dialog;
  dialog.fill = Colour2D(1, 2, 3);
  // Limits the dialog to the fill: the line's slider 1021 is disabled, as is the read button 1079,
  // since there is no view to read from.
  dialog.fillOnly = true;
  // Run does not return until the dialog closes, so the steps to perform must be registered before
  // it is called.
  mdlt::testing::WhenDialogShows([](HWND d) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1079)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1021)));
    EXPECT_EQ(GetDlgItemTextString(d, IDOK), "OK");
    EXPECT_EQ(Slider(d, 1016), 1);
    MoveSlider(d, 1017, 99);
    Press(d, IDOK);
  });
  ASSERT_TRUE(dialog.Run(nullptr));
  // The result comes back in the dialog object's own field, not through view codes.
  EXPECT_EQ(dialog.fill.b, 99);
}

TEST_F(ColorDialogs, DialogGoesWithItsView)
{
  view2D = MakeView("2D");
  cColorDlg2D dialog;
  HWND d = dialog.Create(view2D);
  ASSERT_NE(d, nullptr);
  // The exchange nulls view2D before the window goes, so TearDown does not destroy it again.
  DestroyWindow(std::exchange(view2D, nullptr));
  EXPECT_FALSE(IsWindow(d));
  // The C++ object outlives its window and must forget the handle.
  EXPECT_EQ(dialog.hWnd, nullptr);
}

// ---- 3D ---------------------------------------------------------------------------------------------

class MaterialDialog : public ColorDialogs {
protected:
  void SetUp() override
  {
    // The base part must run first: it sets gView, which the view made next relies on.
    ColorDialogs::SetUp();
    view3D = MakeView("3D");
    d = dialog.Create(view3D);
    ASSERT_NE(d, nullptr);
  }
  // As a fixture member the dialog object is still alive in TearDown, when destroying the view
  // takes its window away.
  cColorDlg3D dialog;
  HWND d = nullptr;
};

TEST_F(MaterialDialog, ApplyAndReadUseTheirCodesAndShiftOrCtrlTheComponentOnes)
{
  // 66 / 255 is 0.2588, shown with two decimals.
  EXPECT_EQ(GetDlgItemTextString(d, 1030), "Brillance 0.26") << "specular 66 of 255";
  MoveSlider(d, 1016, 250);
  Press(d, IDOK);
  // Stands in for a held key. It is a global, so it goes back to 0 right after the press, before
  // the next button reads it.
  SimulatedModifierKey = VK_SHIFT;
  Press(d, IDOK);
  SimulatedModifierKey = 0;
  // OK sends 1, and 2 with Shift. The list was not cleared after SetUp, so this also shows that
  // opening the material dialog asks the view nothing, unlike the 2D one.
  EXPECT_EQ(view.codes, (std::vector<int>{1, 2}));
  EXPECT_EQ(view.appliedMaterial.r, 250);
  EXPECT_EQ(view.appliedMaterial.a, 255);

  view.codes.clear();
  view.material.r = 7;
  view.material.SetReflect(0.5f);
  Press(d, 1079);
  SimulatedModifierKey = VK_CONTROL;
  Press(d, 1079);
  SimulatedModifierKey = 0;
  // Reading sends -1, and -2 with Ctrl.
  EXPECT_EQ(view.codes, (std::vector<int>{-1, -2}));
  EXPECT_EQ(Slider(d, 1016), 7);
  EXPECT_EQ(GetDlgItemTextString(d, 1033), "Reflexion 0.50");

  Press(d, IDCANCEL);
  EXPECT_EQ(view.commands40026, 1);
}

TEST_F(MaterialDialog, FieldsAreRepairedOnApply)
{
  struct Case {
    const char *factor, *rotation;
    float storedFactor;
    int storedRotation;
  };
  // A factor of 0, or one as tiny as 0.00000001, becomes 1, while a negative one is kept.
  // Rotations are brought into 0..359: 400 - 360 = 40, -30 + 360 = 330, and 720 is two full turns,
  // so 0.
  const Case cases[] = {{"0", "400", 1.0f, 40}, {"2.5", "-30", 2.5f, 330}, {"0.00000001", "359", 1.0f, 359},
                        {"-3", "720", -3.0f, 0}};
  for (const Case &c : cases) {
    SetDlgItemText(d, 1104, c.factor);
    SetDlgItemText(d, 1107, c.rotation);
    Press(d, IDOK);
    EXPECT_FLOAT_EQ(view.appliedMaterial.GetTexFactor(), c.storedFactor) << c.factor;
    EXPECT_EQ(view.appliedMaterial.GetTexRotation(), c.storedRotation) << c.rotation;
  }
}

TEST_F(MaterialDialog, OrientAndScaleButtons)
{
  // The button does not add 90 degrees: from 0 it goes to 90, and from 90 or 45 it goes back to 0.
  const std::pair<const char *, const char *> orient[] = {{"0", "90"}, {"90", "0"}, {"45", "0"}};
  for (auto [before, after] : orient) {
    SetDlgItemText(d, 1107, before);
    Press(d, 1375);
    EXPECT_EQ(GetDlgItemTextString(d, 1107), after) << before;
  }
  SetDlgItemText(d, 1104, "1.25");
  // 1376 flips the sign of the factor and rewrites the field with four decimals.
  Press(d, 1376);
  EXPECT_EQ(GetDlgItemTextString(d, 1104), "-1.2500");
}

TEST_F(MaterialDialog, LightnessStepsFollowHueSaturationLightness)
{
  // Expected colours from Python's colorsys (rgb_to_hls, lightness ± step / 255 clamped to 0..1,
  // hls_to_rgb, rounded to bytes); the colour words are made by truncation, hence one unit of slack.
  struct Case {
    uint8_t rgb[3];
    int step; // lightness change in 255ths per press: positive lighter
    int presses;
    uint8_t expected[3];
  };
  // First row: lightness is (200 + 50) / 2 = 125, saturation 150 / 250 = 0.6. Five steps up give
  // 130; the largest channel is 130 + 153 - 78 = 205, the smallest 260 - 205 = 55. Green stays a
  // third of the way between them: 55 + 50 = 105.
  const Case cases[] = {
      {{200, 100, 50}, 5, 1, {205, 105, 55}},  {{200, 100, 50}, -5, 1, {192, 96, 48}},
      {{200, 100, 50}, 1, 1, {202, 101, 50}},  {{10, 120, 240}, 5, 1, {15, 125, 245}},
      {{10, 120, 240}, -1, 1, {10, 119, 238}}, {{60, 200, 90}, -5, 1, {55, 195, 85}},
      // Saturation at white and black.
      {{250, 250, 250}, 5, 2, {255, 255, 255}}, {{3, 2, 1}, -5, 1, {0, 0, 0}}, {{0, 0, 0}, -5, 3, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    dialog.material.r = c.rgb[0], dialog.material.g = c.rgb[1], dialog.material.b = c.rgb[2];
    // Writing the material directly does not move the sliders; Refresh brings the dialog in line
    // before the arrows are pressed.
    dialog.Refresh();
    // Shift makes the arrow move by 1 instead of 5.
    SimulatedModifierKey = std::abs(c.step) == 1 ? VK_SHIFT : 0;
    for (int i = 0; i < c.presses; ++i) {
      // The notification an up-down control sends its parent before it moves, built by hand so
      // that no mouse is needed.
      NMUPDOWN n;
      n.hdr.hwndFrom = GetDlgItem(d, 1035);
      n.hdr.idFrom = 1035;
      n.hdr.code = UDN_DELTAPOS;
      n.iDelta = c.step > 0 ? -1 : 1; // the arrow that lowers the position lightens
      SendMessage(d, WM_NOTIFY, 1035, reinterpret_cast<LPARAM>(&n));
    }
    SimulatedModifierKey = 0;
    // Slider ids run red, blue, green, so channels 0, 1, 2 map to 1016, 1018, 1017.
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(Slider(d, 1016 + (k == 0 ? 0 : k == 1 ? 2 : 1)), c.expected[k], 1)
          << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]) << " channel " << k;
  }
}

TEST_F(MaterialDialog, PresetsAndTheMaterialClipboard)
{
  UINT choice = 6; // "brass"
  // The presenter reads choice by reference, so assigning choice later changes the answer to the
  // next menu. The previous presenter is kept and put back at the end.
  const PopupMenuPresenter previous = SetPopupMenuPresenter([&](HMENU, POINT) { return choice; });
  Press(d, 1409);
  int found = 0;
  const cColor3D &brass = FindMaterialPreset("brass", found);
  // Exactly one preset must match before brass can serve as the reference for the comparisons.
  ASSERT_EQ(found, 1);
  EXPECT_EQ(dialog.material.Compare(brass), 0);
  EXPECT_EQ(Slider(d, 1016), brass.r);

  Press(d, 1407); // copy brass
  choice = 0;     // the menu closed without a choice changes nothing
  Press(d, 1409);
  EXPECT_EQ(dialog.material.Compare(brass), 0);
  choice = 2; // "black"
  Press(d, 1409);
  // Shows that the material really left brass, so that the paste below has something to undo.
  EXPECT_NE(dialog.material.Compare(brass), 0);
  Press(d, 1408); // paste
  EXPECT_EQ(dialog.material.Compare(brass), 0);
  // Pasting does not empty the clipboard.
  EXPECT_EQ(MaterialClipboard().Compare(brass), 0);
  SetPopupMenuPresenter(previous);
}

TEST_F(MaterialDialog, EffectChecksAndBoxesReachTheMaterial)
{
  // The effect number is a set of bits, one per list item: 2 is bit 1, so item 1 is ticked and
  // item 0 is not. A list view shows a tick as state image 2 and an empty box as state image 1.
  dialog.material.SetEffect1(2);
  dialog.material.SetMetal(true);
  dialog.Refresh();
  EXPECT_EQ(IsDlgButtonChecked(d, 1255), BST_CHECKED);
  EXPECT_EQ(SendDlgItemMessage(d, 1043, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
  EXPECT_EQ(SendDlgItemMessage(d, 1043, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
  LVITEM check;
  // The mask limits the change to the check box image; the item's other states stay as they are.
  check.stateMask = LVIS_STATEIMAGEMASK;
  check.state = INDEXTOSTATEIMAGEMASK(2);
  SendDlgItemMessage(d, 1043, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&check));
  CheckDlgButton(d, 1255, BST_UNCHECKED);
  CheckDlgButton(d, 1233, BST_CHECKED);
  Press(d, IDOK);
  // Item 0 adds bit 0 to the 2 already there: 1 + 2 = 3.
  EXPECT_EQ(view.appliedMaterial.GetEffect1(), 3);
  EXPECT_FALSE(view.appliedMaterial.IsMetal());
  EXPECT_TRUE(view.appliedMaterial.IsTexSymmetric());
}

TEST_F(ColorDialogs, ModalMaterialDialogReturnsTheMaterial)
{
  cColorModalDlg3D dialog;
  dialog.material.r = 9;
  mdlt::testing::WhenDialogShows([](HWND d) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1079)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1001)));
    EXPECT_EQ(Slider(d, 1016), 9);
    MoveSlider(d, 1018, 77);
    Press(d, IDOK);
  });
  // Without a view the material travels in and out through the object's own field.
  ASSERT_TRUE(dialog.Run(nullptr));
  EXPECT_EQ(dialog.material.g, 77);
  mdlt::testing::WhenDialogShows([](HWND d) {
    MoveSlider(d, 1018, 1);
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(dialog.Run(nullptr));
}

} // namespace

namespace {

TEST_F(ColorDialogs, ViewsGetTheirDialogHiddenAndToggleItAndLoseItWithThemselves)
{
  // Installs the maker that MakeViewColourDialog relies on; once it is removed at the end of the
  // test, the same function returns null.
  InstallDialogServices();
  for (bool threeD : {false, true}) {
    SCOPED_TRACE(threeD);
    // A local handle, because the test destroys this view itself and TearDown must not see it.
    HWND v = MakeView(threeD ? "3D" : "2D");
    std::unique_ptr<cViewColourDialog> dialog = MakeViewColourDialog(v, threeD);
    ASSERT_NE(dialog, nullptr);
    HWND d = dialog->Window();
    EXPECT_EQ(GetWindowTextString(d), "Colorisation");
    // Control 1300 is the 2D line width and 1255 the metal box, so finding one tells which dialog
    // was made.
    EXPECT_NE(GetDlgItem(d, threeD ? 1255 : 1300), nullptr) << "the dialog of the view's kind";
    EXPECT_FALSE(IsWindowVisible(d));
    EXPECT_TRUE(ToggleViewColourDialog(dialog.get()));
    EXPECT_TRUE(IsWindowVisible(d));
    EXPECT_TRUE(ToggleViewColourDialog(dialog.get()));
    EXPECT_FALSE(IsWindowVisible(d));
    DestroyWindow(v);
    EXPECT_FALSE(IsWindow(d));
    EXPECT_EQ(dialog->Window(), nullptr);
    // With the window gone there is nothing to show or hide, and the toggle reports that with
    // false.
    EXPECT_FALSE(ToggleViewColourDialog(dialog.get()));
  }
  // Both settings are global, so they are taken out again for the tests that follow.
  SetViewColourDialogMaker(nullptr);
  SetPointElementDialogs(nullptr);
  EXPECT_EQ(MakeViewColourDialog(nullptr, false), nullptr);
}

} // namespace

namespace {

// The picture the dialog draws for one item of a style list.
QImage DrawnItem(HWND dialog, int listId, int item, bool selected, int width, int height)
{
  HBITMAP picture = CreateCompatibleBitmap(nullptr, width, height);
  DRAWITEMSTRUCT draw;
  draw.CtlType = ODT_LISTBOX;
  draw.CtlID = UINT(listId);
  draw.itemID = UINT(item);
  draw.itemAction = ODA_DRAWENTIRE;
  draw.itemState = selected ? ODS_SELECTED : 0;
  draw.hwndItem = GetDlgItem(dialog, listId);
  draw.rcItem = RECT{0, 0, width, height};
  SendDrawItem(dialog, picture, &draw);
  // The image is copied out before DeleteObject, since the pointer belongs to the bitmap.
  QImage image = QImageOfBitmap(picture) ? *QImageOfBitmap(picture) : QImage();
  DeleteObject(picture);
  return image;
}

TEST_F(ColorDialogs, StyleListsAreDrawnByTheDialog)
{
  view2D = MakeView("2D");
  cColorDlg2D dialog;
  HWND d = dialog.Create(view2D);
  ASSERT_NE(d, nullptr);
  for (auto [list, height] : {std::pair{1061, 24u}, std::pair{1140, 32u}}) {
    MEASUREITEMSTRUCT measure;
    measure.CtlType = ODT_LISTBOX;
    measure.CtlID = UINT(list);
    // The dialog answers by filling itemHeight in the structure, as Windows asks the owner of a
    // variable owner-drawn list.
    SendMessage(d, WM_MEASUREITEM, WPARAM(list), reinterpret_cast<LPARAM>(&measure));
    EXPECT_EQ(measure.itemHeight, height) << list;
  }
  // Fill styles: 0x808000 (COLORREF) solid, inverted when selected, empty for style 7, a 2-pixel
  // line along the bottom.
  const QColor teal(0, 0x80, 0x80);
  QImage solid = DrawnItem(d, 1140, 0, false, 100, 32);
  EXPECT_EQ(solid.pixelColor(50, 16), teal);
  // The item is 32 pixels high, so rows 30 and 31 are the two rows of the bottom line.
  EXPECT_EQ(solid.pixelColor(50, 31), QColor(0, 0, 0));
  EXPECT_EQ(solid.pixelColor(50, 30), QColor(0, 0, 0));
  // Each channel is inverted: 0 becomes 255 and 0x80 becomes 0x7F.
  EXPECT_EQ(DrawnItem(d, 1140, 0, true, 100, 32).pixelColor(50, 16), QColor(255, 0x7F, 0x7F));
  EXPECT_EQ(DrawnItem(d, 1140, 7, false, 100, 32).pixelColor(50, 16), QColor(255, 255, 255));
  QImage hatch = DrawnItem(d, 1140, 4, false, 100, 32); // horizontal lines: both colours in a column
  int tealRows = 0, whiteRows = 0;
  // Rows 3 to 26 stay clear of the item's top edge and of its bottom line. Whatever is not teal
  // counts as white.
  for (int y = 3; y < 27; ++y)
    (hatch.pixelColor(50, y) == teal ? tealRows : whiteRows) += 1;
  EXPECT_GT(tealRows, 0);
  EXPECT_GT(whiteRows, tealRows);
  // Line styles: a black band at mid-height, 4 pixels when selected, 1 otherwise; style 1 dashes
  // of 6 pixels.
  auto bandRows = [](const QImage &image, int x) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
      rows += image.pixelColor(x, y) == QColor(0, 0, 0);
    return rows;
  };
  EXPECT_EQ(bandRows(DrawnItem(d, 1061, 0, true, 100, 24), 50), 4);
  // The line starts at x = 4, so dashes cover 4..9 and 16..21 with a gap at 10..15. The samples at
  // 6, 12 and 18 fall inside each stretch, away from its ends.
  const QImage dashed = DrawnItem(d, 1061, 1, false, 100, 24);
  EXPECT_EQ(bandRows(dashed, 4 + 2), 1) << "dash";
  EXPECT_EQ(bandRows(dashed, 4 + 6 + 2), 0) << "gap";
  EXPECT_EQ(bandRows(dashed, 4 + 12 + 2), 1) << "next dash";
}

} // namespace
