// The dialog base's shared services: the context-help button, the colour schemes and the dialog
// colours, bitmaps on buttons and tooltips.
#include "DialogInput.h"
#include "ResIni.h"
#include "cDlg.h"

#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "ResourceCatalogue.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Registered once for the whole suite, so the tests address everything here by number. Controls 10
// to 13 give one static, edit, list box and button to ask colours about; a changed id or pixel has
// to be followed in the expectations below.
constexpr const char *kResources = R"(
DIALOG 9601 0 0 200 90 "Base"
  STYLE DS_MODALFRAME|WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_CONTEXTHELP|WS_VISIBLE
  CONTROL 10 STATIC "Libellé" 8 8 80 10
  CONTROL 11 EDIT "texte" 8 20 80 12 WS_BORDER|WS_TABSTOP
  CONTROL 12 LISTBOX "" 100 8 80 40 WS_BORDER
  CONTROL 13 BUTTON "Bouton" 8 40 60 14 WS_TABSTOP
END

# White with a black arch; the white pixel under the arch does not touch the corner's white.
BITMAP 9602
  "5 3 2 1"
  ". c #FFFFFF"
  "# c #000000"
  "....."
  ".###."
  ".#.#."
END
)";

// A modeless dialog that records what the dialog base hands it.
class cBaseDlg : public cDlgModeless {
public:
  // Handed out by GetHelpId. It may be set after the dialog is created, because the base asks for
  // it when the help button is pressed.
  int helpId = 0;
  std::vector<HELPINFO> helps;
  std::vector<UINT> colourQuestions; // WM_CTLCOLOR* that reached the dialog
  // Owned by the test that sets it; null leaves the edit without a brush of its own.
  HBRUSH editBrush = nullptr;        // the dialog's own brush for its edit

  bool OnInitDialog(HWND) override { return true; }
  int GetHelpId() override { return helpId; }
  bool OnHelp(HELPINFO *info) override
  {
    helps.push_back(*info);
    return true;
  }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    // The range works because the Win32 numbers are consecutive: edit, list box, button, dialog,
    // scroll bar, static. WM_CTLCOLORMSGBOX lies just below and is not recorded.
    if (message >= WM_CTLCOLOREDIT && message <= WM_CTLCOLORSTATIC)
      colourQuestions.push_back(message);
    // Recording does not answer the question: the base still gets each message, so the tests see
    // its real reply.
    return cDlgModeless::OnMessage(message, wParam, lParam);
  }
  HBRUSH GetCtlBrush(HDC, HWND control) override
  {
    // Null for every other control leaves the choice to the base, which then uses DialogBrush or
    // gives no brush.
    return control == GetDlgItem(hWnd, 11) ? editBrush : nullptr;
  }
  // The tooltip's text request, answered with the control's own text.
  LRESULT OnNotify(int id, NMHDR *header) override
  {
    if (header->code != TTN_GETDISPINFO)
      return cDlgModeless::OnNotify(id, header);
    auto *info = reinterpret_cast<NMTTDISPINFO *>(header);
    // idFrom carries the control's window handle, not its id, matching the uId that the tooltip
    // test puts in its query.
    info->lpszText = const_cast<char *>(GetText(reinterpret_cast<HWND>(header->idFrom), 80));
    return 0;
  }
};

class DialogBase : public mdlt::testing::QtTestFixture {
protected:
  static void SetUpTestSuite()
  {
    QtTestFixture::SetUpTestSuite();
    // The first entry is read only when the registration fails, since gtest evaluates streamed
    // text only for a failed assertion.
    std::vector<std::string> errors;
    ASSERT_TRUE(AddResourceText(kResources, "DialogBaseTest", &errors)) << errors.front();
  }
  void SetUp() override
  {
    SetProgramFolder(mdlt::testing::MakeTempDir("h9b-dialog-base").string());
    ResIniReset();
    // Black removes any brush before the dialog exists, so the colour questions asked while it
    // shows start from a known state.
    ReplaceDialogBrush(0);
    ASSERT_NE(dlg.CreateModeless(9601, nullptr), nullptr);
    // Lets the pending show and paint work run; ShownDialogAsksItsColoursThroughTheDialogBase
    // relies on the questions recorded up to here.
    ProcessEvents();
  }
  void TearDown() override
  {
    // gtest calls TearDown even after a fatal failure in SetUp, so there may be no window to
    // destroy.
    if (dlg.hWnd)
      DestroyWindow(dlg.hWnd);
    // The brush goes after the window that was answering with it. Brush and scheme are globals and
    // would otherwise reach the next test.
    ReplaceDialogBrush(0);
    ColorScheme = 0;
    ProcessEvents();
  }
  // Sends a colour question about control `id` (0: the dialog) with a fresh context.
  LRESULT Ask(UINT message, int id, COLORREF *background = nullptr)
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HWND control = id ? GetDlgItem(dlg.hWnd, id) : dlg.hWnd;
    const LRESULT answer = SendMessage(dlg.hWnd, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    // Read before the context is deleted: the base leaves the text background in the context, not
    // in its answer.
    if (background)
      *background = GetBkColor(dc);
    DeleteDC(dc);
    return answer;
  }
  cBaseDlg dlg;
};

// ---------------------------------------------------------------------------------------------
// The context-help button

struct cHelpCase {
  int helpId;
  // When false, no HELPINFO is expected and the two fields below are not compared.
  bool sent;
  int contextType;
  int controlId;
};

class ContextHelp : public DialogBase, public ::testing::WithParamInterface<cHelpCase> {};

TEST_P(ContextHelp, ButtonBecomesWmHelpAsTheHelpIdSays)
{
  const cHelpCase c = GetParam();
  dlg.helpId = c.helpId;
  // As dialog procedure the common procedure answers "handled": the dialog manager does nothing more.
  EXPECT_EQ(WndProcCommon(dlg.hWnd, WM_SYSCOMMAND, SC_CONTEXTHELP, 0), 1);
  // Fatal on a mismatch, because the checks below index the first entry.
  ASSERT_EQ(dlg.helps.size(), c.sent ? 1u : 0u);
  if (c.sent) {
    // The 64-bit layout: three 4-byte fields, 4 bytes of padding, two 8-byte fields and an 8-byte
    // point make 40.
    EXPECT_EQ(dlg.helps[0].cbSize, 40u);
    EXPECT_EQ(dlg.helps[0].iContextType, c.contextType);
    EXPECT_EQ(dlg.helps[0].iCtrlId, c.controlId);
  }
  EXPECT_TRUE(IsWindow(dlg.hWnd)); // the dialog stays open
}

INSTANTIATE_TEST_SUITE_P(HelpIds, ContextHelp,
                         ::testing::Values(cHelpCase{-1, false, 0, 0}, cHelpCase{0, true, HELPINFO_WINDOW, 0},
                                           cHelpCase{42, true, HELPINFO_MENUITEM, 42}));

TEST_F(DialogBase, GeneratedDialogHasTheHelpButtonOnlyWithAHelpId)
{
  for (int helpId : {0, 77}) {
    bool hasButton = false;
    // Queued before DialogInput because that call blocks until its dialog closes; the lambda runs
    // inside its message loop. The title check keeps it off the fixture's own dialog, which is
    // open at the same time.
    RunLater([&hasButton] {
      for (HWND h : GetTopLevelWindows())
        if (GetClassNameString(h) == "#32770" && IsWindowVisible(h) && GetWindowTextString(h) == "Aide") {
          hasButton = GetWindowLongPtr(h, GWL_STYLE) & DS_CONTEXTHELP;
          // Pressed, the button is handled without ending the dialog.
          SendMessage(h, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
          EXPECT_TRUE(IsWindowVisible(h));
          // Cancelling is what lets DialogInput return, with the false expected below; without it
          // the test would hang.
          SendMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    });
    int n = 1;
    EXPECT_FALSE(DialogInput(nullptr, helpId, "Aide", "N %4d;", &n));
    // Id 0 gives no button here, although a dialog that has the button still sends window help for
    // id 0, as the cases above show.
    EXPECT_EQ(hasButton, helpId != 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Colours

TEST_F(DialogBase, DialogBrushColoursTheDialogItsStaticsAndScrollBars)
{
  ReplaceDialogBrush(RGB(200, 209, 224));
  ASSERT_NE(DialogBrush, nullptr);
  const auto brush = reinterpret_cast<LRESULT>(DialogBrush);
  EXPECT_EQ(Ask(WM_CTLCOLORDLG, 0), brush);
  // The answer must also stand in the dialog's message-result slot, not just in the return value.
  EXPECT_EQ(GetWindowLongPtr(dlg.hWnd, DWLP_MSGRESULT), brush);
  // The dialog has no scroll bar, so its own handle is passed as the control.
  EXPECT_EQ(Ask(WM_CTLCOLORSCROLLBAR, 0), brush);
  COLORREF background = 0;
  EXPECT_EQ(Ask(WM_CTLCOLORSTATIC, 10, &background), brush);
  EXPECT_EQ(background, RGB(200, 209, 224)); // the text cells share the brush's colour
  // Edits only with a brush of the dialog's own; list boxes and buttons never.
  EXPECT_EQ(Ask(WM_CTLCOLOREDIT, 11), 0);
  EXPECT_EQ(Ask(WM_CTLCOLORLISTBOX, 12), 0);
  EXPECT_EQ(Ask(WM_CTLCOLORBTN, 13), 0);
  HBRUSH own = CreateSolidBrush(RGB(255, 255, 200));
  dlg.editBrush = own;
  EXPECT_EQ(Ask(WM_CTLCOLOREDIT, 11), reinterpret_cast<LRESULT>(own));
  // The dialog's own brush goes before DialogBrush for a static too (a read-only edit asks so).
  EXPECT_EQ(Ask(WM_CTLCOLORSTATIC, 11), reinterpret_cast<LRESULT>(own));
  // Cleared before the brush is deleted, so that no later question is answered with a dead handle.
  dlg.editBrush = nullptr;
  DeleteObject(own);

  // Black means the system colours: no brush at all.
  ReplaceDialogBrush(RGB(0, 0, 0));
  EXPECT_EQ(DialogBrush, nullptr);
  EXPECT_EQ(Ask(WM_CTLCOLORDLG, 0), 0);
  EXPECT_EQ(Ask(WM_CTLCOLORSTATIC, 10), 0);
}

TEST_F(DialogBase, ShownDialogAsksItsColoursThroughTheDialogBase)
{
  // The window layer asks as the dialog and its controls show; the dialog base answers.
  auto asked = [&](UINT m) {
    return std::find(dlg.colourQuestions.begin(), dlg.colourQuestions.end(), m) != dlg.colourQuestions.end();
  };
  EXPECT_TRUE(asked(WM_CTLCOLORDLG));
  EXPECT_TRUE(asked(WM_CTLCOLORSTATIC));
  EXPECT_TRUE(asked(WM_CTLCOLOREDIT));
  EXPECT_TRUE(asked(WM_CTLCOLORLISTBOX));
  EXPECT_TRUE(asked(WM_CTLCOLORBTN));
}

TEST_F(DialogBase, ReplacingTheDialogBrushDeletesTheOldOne)
{
  ReplaceDialogBrush(RGB(1, 2, 3));
  HBRUSH first = DialogBrush;
  ReplaceDialogBrush(RGB(4, 5, 6));
  COLORREF c = 0;
  // False means the handle no longer names a brush. This also needs the second brush to have a
  // different handle value from the first.
  EXPECT_FALSE(GetBrushColor(first, &c));
  ASSERT_TRUE(GetBrushColor(DialogBrush, &c));
  EXPECT_EQ(c, RGB(4, 5, 6));
  EXPECT_EQ(DialogBrushColor, RGB(4, 5, 6));
}

struct cSchemeCase {
  int scheme;
  // The face colour is expected in three globals: face, dialog and gradient top.
  COLORREF face, alt, light, shadow;
};

class ColourSchemes : public ::testing::TestWithParam<cSchemeCase> {};

TEST_P(ColourSchemes, SetTheSchemeColours)
{
  const cSchemeCase c = GetParam();
  ColorScheme = c.scheme;
  ApplyColorScheme();
  EXPECT_EQ(SchemeFaceColor, c.face);
  EXPECT_EQ(SchemeDialogColor, c.face);
  EXPECT_EQ(SchemeGradientTopColor, c.face);
  EXPECT_EQ(SchemeAltFaceColor, c.alt);
  EXPECT_EQ(SchemeLightColor, c.light);
  EXPECT_EQ(SchemeShadowColor, c.shadow);
  // This fixture has no TearDown, so the global is put back here; the checks above are non-fatal
  // and cannot skip it.
  ColorScheme = 0;
}

// In each row every channel falls from light through face and alt to shadow, as in scheme 4: 224,
// 196, 180, 144.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourSchemes,
    ::testing::Values(
        cSchemeCase{1, RGB(200, 209, 224), RGB(181, 192, 213), RGB(240, 243, 247), RGB(123, 142, 174)},
        cSchemeCase{2, RGB(205, 220, 216), RGB(188, 205, 193), RGB(238, 247, 242), RGB(90, 146, 112)},
        cSchemeCase{3, RGB(219, 204, 196), RGB(205, 188, 193), RGB(243, 233, 238), RGB(186, 160, 143)},
        cSchemeCase{4, RGB(196, 196, 196), RGB(180, 180, 180), RGB(224, 224, 224), RGB(144, 144, 144)},
        cSchemeCase{5, RGB(176, 176, 176), RGB(162, 162, 162), RGB(204, 204, 204), RGB(134, 134, 134)}));

TEST(ColourSchemes, AnyOtherValueGivesTheSystemColours)
{
  // Covers the default, the first number past the table and a negative one.
  for (int scheme : {0, 6, -1}) {
    ColorScheme = scheme;
    ApplyColorScheme();
    EXPECT_EQ(SchemeFaceColor, GetSysColor(COLOR_BTNFACE)) << scheme;
    EXPECT_EQ(SchemeDialogColor, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(SchemeAltFaceColor, GetSysColor(COLOR_BTNFACE));
    // Unlike in schemes 1 to 5, the gradient top differs in source from the face: it takes the
    // highlight colour.
    EXPECT_EQ(SchemeGradientTopColor, GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(SchemeLightColor, GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(SchemeShadowColor, GetSysColor(COLOR_BTNSHADOW));
  }
  ColorScheme = 0;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps on buttons and tooltips

TEST_F(DialogBase, ButtonBitmapGetsTheFaceColourBehindIt)
{
  HBITMAP bitmap = dlg.SetButtonBitmap(13, 9602);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(SendDlgItemMessage(dlg.hWnd, 13, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
  EXPECT_EQ(GetBitmapPixel(bitmap, 0, 0), GetSysColor(COLOR_BTNFACE));
  // The fill reaches this pixel from (0,0) along the top row and down the right column, all white.
  // Pixel (2,2) is closed in by black at (1,2), (3,2) and (2,1), so it keeps its white.
  EXPECT_EQ(GetBitmapPixel(bitmap, 4, 2), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetBitmapPixel(bitmap, 2, 2), RGB(255, 255, 255)); // not connected to the corner
  EXPECT_EQ(GetBitmapPixel(bitmap, 2, 1), RGB(0, 0, 0));

  // A missing resource or button changes nothing.
  EXPECT_EQ(dlg.SetButtonBitmap(13, 9699), nullptr);
  // The failed call must leave the earlier bitmap on the button.
  EXPECT_EQ(SendDlgItemMessage(dlg.hWnd, 13, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
  EXPECT_EQ(dlg.SetButtonBitmap(77, 9602), nullptr);
}

TEST_F(DialogBase, TooltipOfAControlAsksTheDialogForItsText)
{
  HWND tip = CreateTooltipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(GetClassNameString(tip), "tooltips_class32");
  EXPECT_TRUE(GetWindowLongPtr(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetParent(tip), nullptr);
  EXPECT_TRUE(dlg.AddTooltip(tip, 11));
  EXPECT_FALSE(dlg.AddTooltip(tip, 999)); // no such control

  TOOLINFO query;
  query.cbSize = sizeof query;
  query.hwnd = dlg.hWnd;
  query.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dlg.hWnd, 11));
  char text[64] = {};
  // TTM_GETTEXT writes into the caller's buffer, whose size goes in wParam.
  query.lpszText = text;
  SendMessage(tip, TTM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(&query));
  EXPECT_STREQ(text, "texte");
  // Asked anew: the text follows the control's.
  SetDlgItemText(dlg.hWnd, 11, "nouveau");
  // The request passes through OnNotify again; a text stored at the first query would still read
  // "texte".
  SendMessage(tip, TTM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(&query));
  EXPECT_STREQ(text, "nouveau");
  // The tooltip has no parent, so it is destroyed here rather than left to the dialog's teardown.
  DestroyWindow(tip);
}

} // namespace
