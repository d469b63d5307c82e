// The information, text, label, light, object list and name dialogs driven through their controls
// under the offscreen platform: what each stores, what it shows, the settings it writes or leaves.
#include "InfoTextDialogs.h"
#include "LightDialog.h"
#include "ObjectDialogs.h"
#include "TextLabelDialogs.h"

#include "ColorDialogs.h"
#include "DialogDriver.h"
#include "DialogServices.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "QtTestFixture.h"
#include "SliderDriver.h"
#include "cAtomBox.h"
#include "cAtomLabel2D.h"
#include "cAtomList.h"
#include "cAtomSpot3D.h"
#include "cFontTable.h"
#include "cRegistry.h"
#include "cView3D.h"

#include "WinCommCtrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using mdlt::testing::MoveSlider;
using mdlt::testing::Press;
using mdlt::testing::Slider;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

using mdlt::testing::Checked;
using mdlt::testing::Enabled;
using mdlt::testing::Click;
using mdlt::testing::Type;

// z defaults to 0, so flat outlines can be written with two coordinates.
cVertex3D V(float x, float y, float z = 0)
{
  cVertex3D v;
  v.x = x, v.y = y, v.z = z;
  return v;
}

// n counts pieces, not bytes: 9000 times a two-byte letter gives 18000 bytes.
std::string Repeat(const char *piece, int n)
{
  std::string out;
  for (int i = 0; i < n; ++i)
    out += piece;
  return out;
}

// Drives real dialogs, which read and write stored settings. Each test starts with those listed
// here absent, so an expectation of "nothing stored" cannot be upset by the test before it.
class InfoLightDialogs : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    for (const char *value : {"text2d_flags", "text2d_autosize", "2D_DEFAULT_FONT", "SPOT_RADIUS", "SPOT_POWER",
                              "SPOT_FLAGS", "SPOT_BW", "ObjListDlg_POS", "dlg_objname_showclass"})
      RegDeleteValue(value);
    // One label per bit of the 32-bit class mask, numbered from 0.
    for (int i = 0; i < 32; ++i)
      RegDeleteValue(("obj_class_" + std::to_string(i)).c_str());
    // The last label outlives its dialog. Left in place, a text from another test would show up in
    // a label opened empty.
    LastLabel() = {};
  }
};

// ---- points report -------------------------------------------------------------------------------

// Perimeters, surface and angles against closed forms: a square of side 10, the 3-4-5 triangle
// (angles 90, atan(4/3) and atan(3/4)), two points, and three collinear points whose cosine
// rounds beyond -1 (acos gave nan before it was clamped).
TEST(PointsReport, MatchesClosedForms)
{
  struct Case {
    const char *name;
    std::vector<cVertex3D> points;
    // In the cases below the degree sign's literal is closed before the minutes: a hex escape
    // takes in every hex digit that follows, so B0 directly followed by 00 would be read as one
    // longer escape.
    std::vector<std::string> lines; // expected in this order
  };
  // The open perimeter leaves out the side from the last point to the first: the square gives 3 x
  // 10 = 30, then 40 closed; the triangle 4 + 5 = 9, then 12. Minutes are the decimals times 60:
  // 36.87 degrees gives 0.87 x 60 = 52', and 53.13 gives 08'. In the 3D case both sides measure
  // 10; without z the first would vanish and the total would be 10.
  const Case cases[] = {
      {"square 10",
       {V(0, 0), V(10, 0), V(10, 10), V(0, 10)},
       {"Open Perimeter : \t30.00\r\n", "Closed Perimeter : \t40.00\r\n\r\n", "Enclosed Surface : \t100.00\r\n\r\n",
        "Angles\r\n------------\r\n", "1: \t90.00 \t(   90\xC2\xB0" "00')\r\n", "4: \t90.00 \t(   90\xC2\xB0" "00')\r\n"}},
      {"triangle 3-4-5",
       {V(0, 0), V(4, 0), V(0, 3)},
       {"Open Perimeter : \t9.00\r\n", "Closed Perimeter : \t12.00\r\n\r\n", "Enclosed Surface : \t6.00\r\n\r\n",
        "1: \t90.00 \t(   90\xC2\xB0" "00')\r\n", "2: \t36.87 \t(   36\xC2\xB0" "52')\r\n",
        "3: \t53.13 \t(   53\xC2\xB0" "08')\r\n"}},
      {"two points", {V(0, 0), V(5, 0)}, {"Enclosed Surface : \t0.00\r\n", "1: \t0.00 \t(    0\xC2\xB0" "00')\r\n"}},
      {"collinear", {V(0.1f, 0.1f), V(0.3f, 0.3f), V(0.7f, 0.7f)}, {"2: \t180.00 \t(  180\xC2\xB0" "00')\r\n"}},
      {"3D points keep their z", {V(0, 0, 0), V(0, 0, 10), V(0, 10, 10)}, {"Open Perimeter : \t20.00\r\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report = PointsReportText(c.points.data(), int(c.points.size()));
    EXPECT_EQ(report.find("nan"), std::string::npos) << report;
    // The search restarts behind each match, which is what proves the order. A missing line leaves
    // the position alone, so the lines after it are still looked for and reported on their own.
    size_t at = 0;
    for (const std::string &line : c.lines) {
      const size_t found = report.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << report;
      if (found != std::string::npos)
        at = found + line.size();
    }
  }
  // A null array is accepted with a count of zero and gives an empty report.
  EXPECT_EQ(PointsReportText(nullptr, 0), "");
}

// ---- information texts ---------------------------------------------------------------------------

TEST(InfoText, StoredLengthsFollowTheRole)
{
  // 9000 letters of two bytes each. The expected 8192 letters take 16384 bytes, so a limit counted
  // in bytes would fail here.
  const std::string accents = Repeat("\xC3\xA9", 9000);
  struct Case {
    const char *name;
    cInfoTextRole role;
    std::string edited, stored;
  };
  // The two roles differ at both ends: an element text is cut at 8192 characters, a page text at
  // 2047, and a page text below two characters is stored as none. The accented letter has two
  // bytes but is one character, so it falls under that minimum.
  const Case cases[] = {
      {"element text of 9000 characters cut to 8192", cInfoTextRole::Element, std::string(9000, 'a'), std::string(8192, 'a')},
      {"element text cut at characters", cInfoTextRole::Element, accents, Repeat("\xC3\xA9", 8192)},
      {"empty element text: none", cInfoTextRole::Element, "", ""},
      {"page text of one character: none", cInfoTextRole::Page, "x", ""},
      {"page text of two characters kept", cInfoTextRole::Page, "xy", "xy"},
      // A page text over the limit was deleted on OK; it is cut instead.
      {"page text over 2047 characters cut", cInfoTextRole::Page, std::string(3000, 'p'), std::string(2047, 'p')},
      {"one accented letter is one character", cInfoTextRole::Page, "\xC3\xA9", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StoredInfoText(c.role, c.edited), c.stored);
  }
}

TEST_F(InfoLightDialogs, InfoTextIsReplacedOnlyWhenChanged)
{
  std::string text = std::string(9000, 'k');
  // The handler is set before the call that opens the dialog, since that call returns once the
  // dialog is closed. Each handler must therefore end by closing it.
  WhenDialogShows([](HWND d) {
    // The edit shows all 9000 characters, more than the 8192 kept on storing, so opening a long
    // text does not shorten it.
    EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1000)).size(), 9000u);
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunInfoTextDialog(nullptr, cInfoTextRole::Element, text));
  EXPECT_EQ(text.size(), 9000u) << "an unchanged text stays as it was, even on OK";

  WhenDialogShows([](HWND d) {
    // One more character and another letter: the text now counts as changed, so OK applies the
    // limit and 8192 remain.
    SetDlgItemText(d, 1000, std::string(9001, 'n').c_str());
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunInfoTextDialog(nullptr, cInfoTextRole::Element, text));
  EXPECT_EQ(text, std::string(8192, 'n'));

  std::string page = "old";
  WhenDialogShows([](HWND d) {
    SetDlgItemText(d, 1000, "new page text");
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunInfoTextDialog(nullptr, cInfoTextRole::Page, page));
  EXPECT_EQ(page, "old");
}

TEST_F(InfoLightDialogs, PointsReportShowsInTheDialog)
{
  // Shared by the dialog and by the direct call below, so both texts come from the same points.
  const cVertex3D square[4] = {V(0, 0), V(10, 0), V(10, 10), V(0, 10)};
  std::string shown;
  WhenDialogShows([&](HWND d) {
    shown = GetWindowTextString(GetDlgItem(d, 1000));
    Press(d, IDOK);
  });
  cStudioViewPointDialogs dialogs;
  dialogs.ShowPointsInfo(nullptr, square, 4);
  EXPECT_EQ(shown, PointsReportText(square, 4));
}

// ---- 2D text ---------------------------------------------------------------------------------------

TEST(Text2DTexts, SoftBreaksAndShownLines)
{
  // A lone CR is a soft break, even as the last character, and becomes a blank. A CR followed by
  // LF is a hard break and stays. The result tells whether anything was replaced.
  std::string text = "a\rb\r\nc\r";
  EXPECT_TRUE(SoftBreaksToBlanks(text));
  EXPECT_EQ(text, "a b\r\nc ");
  std::string plain = "a\r\nb";
  EXPECT_FALSE(SoftBreaksToBlanks(plain));
  // A row ending in a blank was wrapped: "first words " loses its blank and is joined by a lone
  // CR. "second" has no such blank, so it ends in CR LF, and the empty row adds a CR LF of its
  // own.
  EXPECT_EQ(TextFromShownLines({"first words ", "second", "", "last"}), "first words\rsecond\r\n\r\nlast");
  EXPECT_EQ(TextFromShownLines({"only "}), "only ") << "the last line is taken unchanged";
}

TEST_F(InfoLightDialogs, TextDialogShowsSoftBreaksAndKeepsOnlyItsFlags)
{
  std::string text = "a\rb";
  cLogFont *font = nullptr;
  int32_t flags = 0x7FFF0001; // stray bits from a record
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1000)), "a b");
    EXPECT_TRUE(Checked(d, 1232)) << "Formater: the text held a soft break";
    EXPECT_EQ(SendDlgItemMessage(d, 1055, CB_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(Enabled(d, 1192)) << "Par défaut only in creation";
    // A click toggles the box, which the check above found ticked.
    Click(d, 1232); // Formater off
    Click(d, 1193); // Interligne +
    SendDlgItemMessage(d, 1055, CB_SETCURSEL, 2, 0);
    SetDlgItemText(d, 1000, "x\ty");
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunText2DDialog(nullptr, text, font, flags, false));
  EXPECT_EQ(text, "x y") << "tabs become blanks";
  // The 2 is the combo row chosen above and replaces the 1 in the low bits; 0x300 comes with the
  // clicked options. The stray high bits 0x7FFF0000 are gone.
  EXPECT_EQ(flags, 2 | 0x300);
  // A size of -1 means that the value does not exist.
  EXPECT_EQ(RegValueSize("text2d_flags"), -1) << "editing never stores the defaults";
  bool autosize = false;
  EXPECT_TRUE(RegReadBool("text2d_autosize", autosize)) << "written on every OK";

  int32_t before = flags;
  WhenDialogShows([](HWND d) { Press(d, IDCANCEL); });
  EXPECT_FALSE(RunText2DDialog(nullptr, text, font, flags, false));
  EXPECT_EQ(flags, before);
}

// A text that held a soft break opens with the caret at its start and nothing selected (the dialog
// manager's focus selects an edit's whole text first); another text opens all selected.
TEST_F(InfoLightDialogs, FormattedTextOpensWithTheCaretAtTheStart)
{
  // The same words twice, with and without a lone CR, so the soft break alone makes the
  // difference.
  for (const std::string opening : {"one two\rthree", "one two three"}) {
    std::string text = opening;
    cLogFont *font = nullptr;
    int32_t flags = 0;
    // Starts at -1, whose two words are both 65535, so the checks fail if the posted step never
    // runs.
    LRESULT selection = -1;
    // The inner step copies d, because the handler's parameter is gone when it runs. selection may
    // be taken by reference: it lives until the dialog has returned.
    WhenDialogShows([&](HWND d) {
      // Looked at after what the dialog posted itself while opening.
      RunLater([&, d] {
        selection = SendDlgItemMessage(d, 1000, EM_GETSEL, 0, 0);
        Press(d, IDCANCEL);
      });
    });
    EXPECT_FALSE(RunText2DDialog(nullptr, text, font, flags, false));
    const bool formatted = opening.find('\r') != std::string::npos;
    EXPECT_EQ(LOWORD(selection), 0) << opening;
    // EM_GETSEL packs the start in the low word and the end in the high word. "one two three"
    // selected whole reads 0 and 13; a caret at the start reads 0 and 0.
    EXPECT_EQ(HIWORD(selection), formatted ? 0 : opening.size()) << opening;
  }
}

// The edit shows the text in its font at the fixed height 18, and "Adapter" widens the dialog
// towards the paragraph's longest line measured in that font (a dialog without it keeps its
// opening width).
TEST_F(InfoLightDialogs, AdapterWidensTheDialogToTheLongestLineInTheEditFont)
{
  const std::string opening = "les murs de la cuisine sont peints\rpuis vernis";
  cLogFont *font = cFontTable::CurrentFont();
  int widths[2] = {0, 0}, fontHeights[2] = {0, 0};
  // Two openings with the same text and font, the setting being off in the first and on in the
  // second, so the widths can be compared.
  for (int adapt = 0; adapt < 2; ++adapt) {
    // The window rectangle kept under this name would carry the size of one opening into the next.
    RegDeleteValue("DlgText2D.WINRECT");
    RegWriteBool("text2d_autosize", adapt != 0);
    std::string text = opening;
    int32_t flags = 0;
    WhenDialogShows([&](HWND d) {
      RECT r{};
      GetWindowRect(d, &r);
      widths[adapt] = r.right - r.left;
      LOGFONT shown{};
      // GetObject returns 0 when it gets no font. The height then stays 0 and the check for -18
      // fails.
      if (GetObject(reinterpret_cast<HFONT>(SendDlgItemMessage(d, 1000, WM_GETFONT, 0, 0)), sizeof shown, &shown))
        fontHeights[adapt] = shown.lfHeight;
      Press(d, IDCANCEL);
    });
    EXPECT_FALSE(RunText2DDialog(nullptr, text, font, flags, false));
    // A negative lfHeight asks for a character height, a positive one for a cell height.
    EXPECT_EQ(fontHeights[adapt], -18) << "adapt " << adapt;
  }
  // SetUp does not clear this value, so it is removed here for the tests that follow.
  RegDeleteValue("DlgText2D.WINRECT");
  EXPECT_GT(widths[1], widths[0] + 40) << "widened to the longest line";
}

TEST_F(InfoLightDialogs, FormattedTextComesBackWithSoftBreaksWhereTheEditWraps)
{
  // The lone CR is there to open the dialog with Formater ticked; the text itself is replaced in
  // the handler.
  std::string text = "one\rtwo"; // formatted
  cLogFont *font = nullptr;
  int32_t flags = 0;
  const std::string paragraph = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron";
  WhenDialogShows([&](HWND d) {
    SetDlgItemText(d, 1000, (paragraph + "\r\nend").c_str());
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunText2DDialog(nullptr, text, font, flags, false));
  ASSERT_NE(text.find('\r'), std::string::npos);
  // The typed hard break survives: CR LF and "end" are the last five characters. They are cut off
  // below, so that any CR left in the paragraph comes from a wrap.
  EXPECT_EQ(text.substr(text.size() - 5), "\r\nend");
  // The paragraph's blanks at the wraps became lone CRs: turned back, the words are intact.
  std::string back = text.substr(0, text.size() - 5);
  EXPECT_TRUE(SoftBreaksToBlanks(back)) << "the paragraph wrapped in the edit";
  // Each wrap replaced exactly one blank, so turning the CRs back must give the typed paragraph,
  // with no blank lost or doubled.
  EXPECT_EQ(back, paragraph);
}

// A text without a visible character is refused: OK keeps the dialog open (an empty text once made
// an element that could be neither seen nor picked).
TEST_F(InfoLightDialogs, NewTextWithoutAVisibleCharacterIsRefused)
{
  cStudioView2DCreationDialogs dialogs;
  // An empty text, and one made of blanks and a line break alone.
  for (const char *typed : {"", "  \r\n "}) {
    SCOPED_TRACE(typed);
    std::string text;
    int32_t flags = 0;
    cLogFont *font = nullptr;
    // An OK that is taken writes the autosize setting.
    RegDeleteValue("text2d_autosize");
    // OK leaves the dialog open here, so the handler goes on to press Cancel; without it the call
    // below would not return.
    WhenDialogShows([&](HWND d) {
      SetDlgItemText(d, 1000, typed);
      Press(d, IDOK);
      EXPECT_EQ(RegValueSize("text2d_autosize"), -1) << "the OK was taken";
      Press(d, IDCANCEL);
    });
    EXPECT_FALSE(dialogs.AskNewText2D(nullptr, text, flags, font));
  }
}

TEST_F(InfoLightDialogs, NewTextStoresItsDefaultsWhenAsked)
{
  // Stands for defaults kept by an earlier creation: the combo must open on row 1 although flags
  // comes in as -1.
  const int32_t stored = 1;
  RegWriteBinary("text2d_flags", &stored, sizeof stored);
  cStudioView2DCreationDialogs dialogs;
  std::string text;
  int32_t flags = -1;
  cLogFont *font = nullptr;
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(SendDlgItemMessage(d, 1055, CB_GETCURSEL, 0, 0), 1) << "the stored flags";
    EXPECT_TRUE(Enabled(d, 1192));
    SetDlgItemText(d, 1000, "Porte");
    SendDlgItemMessage(d, 1055, CB_SETCURSEL, 2, 0);
    // Asks for the choices to be kept as defaults. Without a tick here the stored 1 would not be
    // expected to become 2.
    Click(d, 1192);
    Press(d, IDOK);
  });
  ASSERT_TRUE(dialogs.AskNewText2D(nullptr, text, flags, font));
  EXPECT_EQ(text, "Porte");
  EXPECT_EQ(flags, 2);
  int32_t now = 0;
  ASSERT_TRUE(RegReadBinary("text2d_flags", &now, sizeof now));
  EXPECT_EQ(now, 2);
}

// ---- label -----------------------------------------------------------------------------------------

TEST_F(InfoLightDialogs, LabelWithoutTextShowsTheLastOne)
{
  cStudioLabel2DDialog dialog;
  std::string text = "Cuisine";
  // Frame on and circle off, so the click on 1470 below is what makes circle come back true.
  bool frame = true, circle = false;
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1466)), "Cuisine");
    EXPECT_TRUE(Checked(d, 1468));
    EXPECT_TRUE(Checked(d, 1469));
    Click(d, 1470);
    Press(d, IDOK);
  });
  ASSERT_TRUE(dialog.EditLabel2D(nullptr, text, frame, circle));
  EXPECT_TRUE(circle);

  // An empty text takes over the whole last label: frame and circle are passed as false here and
  // still come back true, as the first dialog left them.
  std::string empty;
  bool f2 = false, c2 = false;
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1466)), "Cuisine") << "the last label text";
    EXPECT_TRUE(Checked(d, 1470));
    Press(d, IDOK);
  });
  ASSERT_TRUE(dialog.EditLabel2D(nullptr, empty, f2, c2));
  EXPECT_EQ(empty, "Cuisine");
  EXPECT_TRUE(f2);
  EXPECT_TRUE(c2);

  // A label with a text of its own, cancelled: the text must stay and not be replaced by
  // "Cuisine".
  std::string kept = "x";
  WhenDialogShows([](HWND d) { Press(d, IDCANCEL); });
  EXPECT_FALSE(dialog.EditLabel2D(nullptr, kept, f2, c2));
  EXPECT_EQ(kept, "x");
}

// The box takes exactly what a label keeps: a text filling it comes back whole from the element's
// edit (the box once took 127 characters and the label dropped the last).
TEST_F(InfoLightDialogs, LabelBoxTakesWhatTheLabelKeeps)
{
  cStudioLabel2DDialog dialog;
  // Makes the element's own Edit open this dialog. It is a local object, so the previous one is
  // put back before the test ends.
  cLabel2DDialog *previous = SetLabel2DDialog(&dialog);
  cAtomLabel2D label;
  const std::string full(kLabelTextCharacters, 'w');
  WhenDialogShows([&](HWND d) {
    HWND edit = GetDlgItem(d, 1466);
    // The limit is checked on its own because SetWindowText is not held to it: EM_GETLIMITTEXT
    // governs what a user can type.
    EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), LRESULT(kLabelTextCharacters));
    SetWindowText(edit, full.c_str());
    Press(d, IDOK);
  });
  EXPECT_EQ(label.Edit(nullptr, nullptr), 1);
  EXPECT_EQ(label.text, full);
  SetLabel2DDialog(previous);
}

// ---- light -----------------------------------------------------------------------------------------

TEST_F(InfoLightDialogs, LightDialogShowsAndAppliesItsFields)
{
  cAtomSpot3D light;
  // The field shows the diameter as an integer: 2 x 1.6 = 3.2 reads 3. OK takes the field back, 3
  // / 2 = 1.5, so the radius changes although nobody typed in it.
  light.radius = 1.6f;
  light.flags = 0x01;
  light.SetName("LAMPE", true);
  WhenDialogShows([](HWND d) {
    EXPECT_FALSE(Enabled(d, 1121));
    EXPECT_FALSE(Enabled(d, 1122));
    EXPECT_FALSE(Enabled(d, 1026)) << "one light: no stepping, no namesakes";
    EXPECT_NE(GetWindowTextString(d).find("(1)"), std::string::npos) << GetWindowTextString(d);
    EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1056)), "3") << "integer part of 2 x 1.6";
    EXPECT_TRUE(Checked(d, 1106)) << "equal channels: black and white";
    // In black and white the three channels move together, so one slider sets all of them to 200,
    // stored as 200 / 255 = 0.784.
    MoveSlider(d, 1018, 200);
    EXPECT_EQ(Slider(d, 1016), 200);
    EXPECT_EQ(Slider(d, 1017), 200);
    Click(d, 1053); // cone
    Click(d, 1025); // glow
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunLightDialog(nullptr, light, 1, true));
  EXPECT_FLOAT_EQ(light.radius, 1.5f);
  EXPECT_NEAR(light.colour[0], 200 / 255.0, 1e-6);
  EXPECT_NEAR(light.colour[2], 200 / 255.0, 1e-6);
  EXPECT_EQ(light.colour[3], 0.0f);
  // The bit set beforehand stays, and the two clicked boxes add 0x02 and 0x10.
  EXPECT_EQ(light.flags, 0x01 | 0x02 | 0x10);
  EXPECT_EQ(RegValueSize("SPOT_FLAGS"), -1) << "par défaut unchecked: nothing stored";
}

TEST_F(InfoLightDialogs, LightCancelRestoresTheLightAndDefaultsAreStored)
{
  cAtomSpot3D light;
  light.SetName("OLD", true);
  // Full red, read back further down as the first stored power byte, 255.
  light.colour[0] = 1.0f;
  WhenDialogShows([](HWND d) {
    Type(d, 1085, "renamed");
    Type(d, 1056, "8");
    Click(d, 1024);
    Press(d, IDCANCEL);
  });
  // Cancel must undo the name, the diameter and the ticked box together. The expected radius 0 and
  // kFlagBright are what a new light holds, since the test set neither.
  EXPECT_FALSE(RunLightDialog(nullptr, light, 0, false));
  EXPECT_STREQ(light.Name(), "OLD");
  EXPECT_EQ(light.radius, 0.0f);
  EXPECT_EQ(light.flags, cAtomSpot3D::kFlagBright);

  WhenDialogShows([](HWND d) {
    EXPECT_FALSE(Enabled(d, 1055)) << "test not allowed";
    Type(d, 1085, "neon");
    Type(d, 1056, "4");
    Click(d, 1192);
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunLightDialog(nullptr, light, 0, false));
  EXPECT_STREQ(light.Name(), "NEON");
  double radius = 0;
  ASSERT_TRUE(RegReadBinary("SPOT_RADIUS", &radius, sizeof radius));
  // The field takes a diameter, so 4 is stored as the radius 2, and as a double.
  EXPECT_EQ(radius, 2.0);
  // One byte per channel, scaled from 0..1 to 0..255.
  uint8_t power[4] = {};
  ASSERT_TRUE(RegReadBinary("SPOT_POWER", power, sizeof power));
  EXPECT_EQ(power[0], 255);
  EXPECT_EQ(power[3], 0);
}

// The name field is cut on characters, never inside one: sixteen two-byte letters (32 bytes) are
// kept whole, where a cut at 31 bytes left half a letter at the end of the name.
TEST_F(InfoLightDialogs, LightNameIsCutOnACharacter)
{
  // Plain letters come back in capitals while the accented ones come back as typed. An emptied
  // field leaves no name, so "OLD" must not survive.
  const struct {
    std::string typed, kept;
  } cases[] = {
      {Repeat("\xC3\xA9", 16), Repeat("\xC3\xA9", 16)},
      {"lampe du salon", "LAMPE DU SALON"},
      {"", ""},
  };
  for (const auto &c : cases) {
    cAtomSpot3D light;
    light.SetName("OLD", true);
    WhenDialogShows([&](HWND d) {
      Type(d, 1085, c.typed.c_str());
      Press(d, IDOK);
    });
    ASSERT_TRUE(RunLightDialog(nullptr, light, 0, false));
    // An unnamed light may return null, from which a std::string must not be built.
    EXPECT_EQ(std::string(light.Name() ? light.Name() : ""), c.kept) << c.typed;
  }
}

TEST_F(InfoLightDialogs, BrightnessStepsStayInRange)
{
  cAtomSpot3D light;
  for (float &c : light.colour)
    c = 1.0f;
  WhenDialogShows([](HWND d) {
    // Starts from white, so each of the three steps already meets the upper limit.
    for (int i = 0; i < 3; ++i) {
      // The message an up-down control sends to its parent, filled in by hand. The dialog reads
      // iDelta 0 as brighter and 1 as darker.
      NMUPDOWN n;
      n.hdr.hwndFrom = GetDlgItem(d, 1035);
      n.hdr.idFrom = 1035;
      n.hdr.code = UDN_DELTAPOS;
      n.iDelta = 0; // brighter
      SendMessage(d, WM_NOTIFY, 1035, reinterpret_cast<LPARAM>(&n));
    }
    EXPECT_EQ(Slider(d, 1016), 255) << "white cannot get brighter";
    NMUPDOWN darker;
    darker.hdr.hwndFrom = GetDlgItem(d, 1035);
    darker.hdr.idFrom = 1035;
    darker.hdr.code = UDN_DELTAPOS;
    darker.iDelta = 1;
    SendMessage(d, WM_NOTIFY, 1035, reinterpret_cast<LPARAM>(&darker));
    EXPECT_LT(Slider(d, 1016), 255);
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunLightDialog(nullptr, light, 0, false));
  // The stored channel is held to 1.0, as the slider is to 255, whatever steps came before.
  EXPECT_LE(light.colour[0], 1.0f);
}

TEST_F(InfoLightDialogs, NewLightTakesItsDirectionFromThePoints)
{
  // No points and 33 points are refused with null. No handler is set for these two calls, as no
  // dialog is expected to open.
  EXPECT_EQ(NewSpot3D(nullptr, 0, nullptr, nullptr), nullptr);
  std::vector<cVertex3D> many(33, V(0, 0));
  EXPECT_EQ(NewSpot3D(nullptr, 33, many.data(), nullptr), nullptr);
  InstallDialogServices();
  RegisterOglDrawModes();
  RegisterElements3D();
  cView3D view;
  const cVertex3D one[1] = {V(1, 2, 3)};
  bool listed = false;
  WhenDialogShows([&](HWND d) {
    // Has to be read while the dialog is open: the light is taken out of the view again before the
    // call returns.
    listed = view.MainList().Count() == 1;
    Press(d, IDOK);
  });
  // The caller owns the light it gets back. With a single point there is nothing to aim at, so the
  // light points straight down.
  std::unique_ptr<cAtomSpot3D> down(NewSpot3D(nullptr, 1, one, &view));
  ASSERT_TRUE(down);
  EXPECT_TRUE(listed) << "shown in the view while the dialog runs";
  EXPECT_EQ(view.MainList().Count(), 0) << "and unlinked after";
  EXPECT_EQ(down->direction.y, -1.0f);
  EXPECT_EQ(down->points.size(), 1u);

  // The direction runs from the second point to the third: (0, 0, 2), normalised to z = 1. Taken
  // from the first point it would be (5, 0, 2), with z near 0.37. The third point gives the
  // direction and is not kept, so two points remain.
  const cVertex3D three[3] = {V(0, 0), V(5, 0), V(5, 0, 2)};
  WhenDialogShows([](HWND d) { Press(d, IDOK); });
  std::unique_ptr<cAtomSpot3D> cone(NewSpot3D(nullptr, 3, three, nullptr));
  ASSERT_TRUE(cone);
  EXPECT_EQ(cone->points.size(), 2u);
  EXPECT_FLOAT_EQ(cone->direction.z, 1.0f);

  WhenDialogShows([](HWND d) { Press(d, IDCANCEL); });
  // Cancel gives null, and the count below shows that the light does not stay behind in the view.
  EXPECT_EQ(NewSpot3D(nullptr, 1, one, &view), nullptr);
  EXPECT_EQ(view.MainList().Count(), 0);
}

// ---- object list and name --------------------------------------------------------------------------

std::string ItemText(HWND list, int row, int column)
{
  // Zeroed, so that a cell without text reads as an empty string.
  char text[128] = {};
  LVITEM item;
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessage(list, LVM_GETITEMTEXT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

TEST_F(InfoLightDialogs, ObjectListShowsSortsAndKeepsItsColumn)
{
  InstallDialogServices();
  RegisterOglDrawModes();
  RegisterElements3D();
  cView3D view;
  // Added as unnamed box, lamp, named box, so that neither sort leaves the rows as they were: by
  // type the lamp goes last, by name it comes second.
  auto *box = new cAtomBox;
  view.MainList().Append(box);
  auto *lamp = new cAtomSpot3D;
  lamp->SetName("ALPHA", true);
  view.MainList().Append(lamp);
  auto *named = new cAtomBox;
  named->SetName("ZED", true);
  view.MainList().Append(named);
  WhenDialogShows([&](HWND d) {
    HWND list = GetDlgItem(d, 1060);
    ASSERT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1031)), "0 / 3");
    // A click on a column header reaches the dialog as this notification. The same structure is
    // sent three times with another column.
    NMLISTVIEW click;
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = 1060;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iSubItem = 2; // "Type"
    SendMessage(d, WM_NOTIFY, 1060, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(ItemText(list, 0, 1), "Anonyme");
    EXPECT_EQ(ItemText(list, 1, 1), "ZED");
    EXPECT_EQ(ItemText(list, 2, 1), "ALPHA");
    EXPECT_EQ(ItemText(list, 2, 2), "SPOT3D");
    click.iSubItem = 1; // by name: the unnamed box, then ALPHA, then ZED
    SendMessage(d, WM_NOTIFY, 1060, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(ItemText(list, 1, 1), "ALPHA");
    EXPECT_EQ(ItemText(list, 2, 1), "ZED");
    // Back to the Type column, because the column sorted last is the one stored on closing. It
    // also puts the unnamed box in row 0, which is selected next.
    click.iSubItem = 2;
    SendMessage(d, WM_NOTIFY, 1060, reinterpret_cast<LPARAM>(&click));
    // Select the current row's element.
    LVITEM state;
    // LVM_SETITEMSTATE changes the bits named in stateMask, so mask and value are set alike to
    // turn both on.
    state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    Press(d, 1061);
    EXPECT_EQ(GetWindowTextString(GetDlgItem(d, 1031)), "1 / 3");
    Press(d, IDOK);
  });
  RunObjectListDialog(view);
  // Row 0 was the unnamed box, so the selection made in the list has reached the element itself.
  EXPECT_NE(box->selectionNumber, 0);
  int32_t column = -1;
  ASSERT_TRUE(RegReadBinary("ObjListDlg_POS", &column, sizeof column));
  EXPECT_EQ(column, 2) << "the Type column is kept for the next opening";
}

TEST_F(InfoLightDialogs, NameDialogClassesAndTheirLabels)
{
  std::string name = "OLD";
  // Bit 29 belongs to row 29, which shows "30 DECOR": rows and bits count from 0, the numbers on
  // screen from 1.
  uint32_t classes = 1u << 29;
  WhenDialogShows([](HWND d) {
    HWND list = GetDlgItem(d, 1058);
    EXPECT_EQ(ItemText(list, 29, 0), "30 DECOR");
    EXPECT_EQ(ItemText(list, 0, 0), "1 linear");
    // A list view keeps a check box as a state image: 1 is unticked, 2 is ticked.
    EXPECT_EQ(SendMessage(list, LVM_GETITEMSTATE, 29, LVIS_STATEIMAGEMASK), LPARAM(INDEXTOSTATEIMAGEMASK(2)));
    EXPECT_TRUE(Checked(d, 1042));
    // The user edits row 3's label: only the label is offered, the number stays.
    auto edit = reinterpret_cast<HWND>(SendMessage(list, LVM_EDITLABEL, 2, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetWindowTextString(edit), "linear");
    SetWindowText(edit, "Murs");
    // Return ends the label edit and commits it. The row then reads "3 Murs", the number being put
    // back in front of the typed label.
    SendMessage(edit, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(ItemText(list, 2, 0), "3 Murs");
    Click(d, 1042); // hide the classes
    Type(d, 1085, "new");
    // Cancel drops the typed name and leaves the classes, but the checks below expect the new
    // label and the hidden class list to be stored.
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunObjectNameDialog(nullptr, name, classes));
  EXPECT_EQ(name, "OLD");
  EXPECT_EQ(classes, 1u << 29);
  EXPECT_EQ(ClassLabel(2), "Murs") << "edited labels are stored even on Cancel";
  EXPECT_EQ(ClassLabel(29), "DECOR");
  bool show = true;
  ASSERT_TRUE(RegReadBool("dlg_objname_showclass", show));
  EXPECT_FALSE(show);

  WhenDialogShows([](HWND d) {
    HWND list = GetDlgItem(d, 1058);
    // This opening reads the setting stored by the cancelled dialog, so the list starts hidden.
    EXPECT_FALSE(IsWindowVisible(list));
    LVITEM state;
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = INDEXTOSTATEIMAGEMASK(2);
    // Ticks row 0, which adds bit 0. Bit 29 came in with classes and must survive, even though the
    // list is hidden.
    SendMessage(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    Type(d, 1085, "porte");
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunObjectNameDialog(nullptr, name, classes));
  // The name comes back in capitals.
  EXPECT_EQ(name, "PORTE");
  EXPECT_EQ(classes, (1u << 29) | 1u);
}

} // namespace
