// Dialogs built from templates and resources, driven by messages; generated dialogs; the numeric
// field rule; the single-value box.
#include "ArithmeticEvaluator.h"
#include "DialogInput.h"
#include "MessageBoxes.h"
#include "ResIni.h"
#include "cDlgInput.h"

#include "ProgramFolder.h"
#include "DialogDriver.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;

// Fixture that puts the process-wide settings into a known state before each test: an empty
// program folder, decimal fields and an arithmetic evaluator. The evaluator is handed over by
// address, so TearDown unregisters it while the member still exists; GoogleTest destroys the
// fixture only afterwards.
class Dialogs : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    // No resource INI: the built-in texts stay.
    SetProgramFolder(mdlt::testing::MakeTempDir("h9-dialogs").string());
    ResIniReset();
    SetExpressionEvaluator(&evaluator);
    FeetInchMode = false;
  }
  void TearDown() override { SetExpressionEvaluator(nullptr); }
  cArithmeticEvaluator evaluator;
};

// A dialog of our own on a template written in memory.
class cNameDlg : public cDlg {
public:
  // Both members go to the controls in OnInitDialog and come back only in OnOK, so a cancelled
  // dialog leaves them as the caller set them. The ids 10 and 11 must match those in NameTemplate.
  std::string name;
  double size = 0;
  bool OnInitDialog(HWND) override
  {
    SetDlgItemText(hWnd, 10, name.c_str());
    SetDlgNumber(11, size, 3);
    return true;
  }
  void OnOK() override
  {
    // Both fields are read before the base OnOK, which ends the dialog.
    name = GetItemTextString(10, 255);
    size = ReadNumberField(GetDlgItem(hWnd, 11));
    cDlg::OnOK();
  }
};

// Gives the dialog as 16-bit template words: two edits and two buttons. The edits name their class
// differently, one by atom and one by string, so both encodings are covered. WS_CHILD and
// DS_SETFONT are not passed in, yet TemplateWordsReadBackAsWritten expects them, so the builder
// has to add them.
std::vector<uint16_t> NameTemplate()
{
  cDlgTemplate t;
  t.Begin(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, "Nom", 0, 0, 160, 60, 8);
  t.AddItem(WS_BORDER | WS_TABSTOP, 0, "", ATOM_EDIT, 8, 8, 100, 12, 10);
  t.AddItem(WS_BORDER | WS_TABSTOP, 0, "", "EDIT", 8, 24, 100, 12, 11);
  t.AddItem(BS_DEFPUSHBUTTON | WS_TABSTOP, 0, "OK", ATOM_BUTTON, 8, 40, 40, 14, IDOK);
  t.AddItem(WS_TABSTOP, 0, "Annuler", ATOM_BUTTON, 60, 40, 40, 14, IDCANCEL);
  return t.Words();
}

TEST_F(Dialogs, TemplateDialogDrivenByMessagesGivesItsValuesBack)
{
  cNameDlg dlg;
  dlg.name = "avant";
  dlg.size = 1.5;
  // The callback has to be registered before DoModalIndirect, which returns only once the dialog
  // has ended. It plays the user and must therefore close the dialog itself.
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(GetDlgItemTextString(h, 10), "avant");
    EXPECT_EQ(GetDlgItemTextString(h, 11), "1.500");
    SetDlgItemText(h, 10, "après");
    // A comma counts as the decimal sign and the text is evaluated as an expression: 2.5 * 2 gives
    // the 5.0 expected below.
    SetDlgItemText(h, 11, "2,5*2");
    Press(h, IDOK);
  });
  EXPECT_EQ(dlg.DoModalIndirect(NameTemplate(), nullptr), 1);
  EXPECT_EQ(dlg.name, "après");
  EXPECT_DOUBLE_EQ(dlg.size, 5.0);
  EXPECT_EQ(dlg.hWnd, nullptr); // unbound after WM_NCDESTROY
}

TEST_F(Dialogs, EscapeAndCloseBoxCancel)
{
  // Round 0 sends WM_CLOSE, round 1 the IDCANCEL command, which is also what the Escape key
  // becomes in a dialog. Both must end with result 2, where OK gives 1.
  for (int way = 0; way < 2; ++way) {
    cNameDlg dlg;
    dlg.name = "x";
    WhenDialogShows([way](HWND h) {
      SetDlgItemText(h, 10, "changed");
      if (way == 0)
        SendMessage(h, WM_CLOSE, 0, 0); // the close box
      else
        Press(h, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModalIndirect(NameTemplate(), nullptr), 2);
    // The edit held "changed" when the dialog ended; OnOK did not run, so the member was not
    // overwritten.
    EXPECT_EQ(dlg.name, "x");
  }
}

TEST_F(Dialogs, TemplateWordsReadBackAsWritten)
{
  const auto words = NameTemplate();
  std::string error;
  // The size is a count of 16-bit words, not of bytes. The result tests false on refusal, and the
  // reason is then in error.
  auto t = mdlt::win::ReadDialogTemplate(words.data(), words.size(), &error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->title, "Nom");
  EXPECT_TRUE(t->style & DS_SETFONT);
  ASSERT_EQ(t->items.size(), 4u);
  EXPECT_EQ(t->items[1].className, "EDIT");
  EXPECT_EQ(t->items[3].text, "Annuler");
  EXPECT_TRUE(t->items[0].style & WS_CHILD);
  // Cut short anywhere: refused, never read past the end.
  for (size_t n = 0; n < words.size(); ++n)
    EXPECT_FALSE(mdlt::win::ReadDialogTemplate(words.data(), n, &error)) << n;
}

// ---------------------------------------------------------------------------------------------
// The numeric field rule

struct cNumberCase {
  const char *text;
  bool feetInch;
  // In feet-and-inches mode the result is in centimetres when the text has marks: 5'6" is 66
  // inches, and 66 * 2.54 = 167.64.
  double expected;
};

// Deriving from Dialogs brings in the registered evaluator, which the expression cases need.
class NumberField : public Dialogs, public ::testing::WithParamInterface<cNumberCase> {};

TEST_P(NumberField, ReadsAsTheRuleSays)
{
  const cNumberCase c = GetParam();
  FeetInchMode = c.feetInch;
  // A plain host window and a bare edit are enough: ReadNumberField takes only the edit's handle,
  // so no cDlg is involved.
  HWND parent = CreateWindowEx(0, "#32770", "host", WS_POPUP, 0, 0, 100, 50, nullptr, 0, nullptr);
  HWND edit = CreateWindowEx(0, "EDIT", c.text, WS_CHILD, 0, 0, 80, 20, parent, 5, nullptr);
  EXPECT_NEAR(ReadNumberField(edit), c.expected, 1e-9) << '"' << c.text << '"';
  // Destroying the host destroys its child edit too.
  DestroyWindow(parent);
  FeetInchMode = false;
}

// In decimal mode a leading number counts and the rest is dropped ("3 apples" gives 3), while text
// without a number gives 0. In feet mode an expression is not evaluated, so "(1+2)" gives 0, but
// an unmarked "12,5" is still read as a plain number. The product -1e300*1e300 overflows a double
// to minus infinity and must still come back as the lower limit.
INSTANTIATE_TEST_SUITE_P(Texts, NumberField,
                         ::testing::Values(cNumberCase{"2,5*2", false, 5.0}, cNumberCase{".5", false, 0.5},
                                           cNumberCase{"abc", false, 0.0}, cNumberCase{"3 apples", false, 3.0},
                                           cNumberCase{"", false, 0.0}, cNumberCase{"(1+2)*2", false, 6.0},
                                           cNumberCase{"5'6\"", true, 167.64}, cNumberCase{"-1'", true, -30.48},
                                           cNumberCase{"(1+2)", true, 0.0}, cNumberCase{"12,5", true, 12.5},
                                           // Beyond what the studio can draw and measure: clamped.
                                           cNumberCase{"1e30", false, kMaxFieldValue},
                                           cNumberCase{"-1e300*1e300", false, -kMaxFieldValue},
                                           cNumberCase{"9999999", false, 9999999.0}));

TEST_F(Dialogs, SetDlgNumberAndTheTextRing)
{
  cNameDlg dlg;
  WhenDialogShows([&dlg](HWND h) {
    // A value this close to zero is shown as a bare "0", without the four decimals asked for; 1.5
    // below does get its three.
    dlg.SetDlgNumber(10, 1e-21, 4);
    EXPECT_EQ(GetDlgItemTextString(h, 10), "0");
    dlg.SetDlgNumber(10, 1.5, 3);
    EXPECT_EQ(GetDlgItemTextString(h, 10), "1.500");
    // The fifth call reuses the buffer of the first.
    SetDlgItemText(h, 11, "last");
    // GetItemText returns a pointer into one of four shared buffers. The result is valid only
    // until the fourth call after it, so a caller that keeps the text longer must copy it.
    const char *first = dlg.GetItemText(10, 255);
    for (int i = 0; i < 3; ++i)
      dlg.GetItemText(10, 255);
    dlg.GetItemText(11, 255);
    EXPECT_STREQ(first, "last");
    // A limit on a static control does nothing; on an edit it cuts what is typed.
    dlg.SetTextLimit(IDOK, 2);
    dlg.SetTextLimit(10, 3);
    Press(h, IDCANCEL);
  });
  dlg.DoModalIndirect(NameTemplate(), nullptr);
}

TEST_F(Dialogs, ReadModifiedNumberReadsOnlyWhatWasTyped)
{
  cNameDlg dlg;
  // OnInitDialog shows this with three decimals as 1.235. Reading the text back would lose the
  // remaining digits, which is why an untouched field has to return the value passed in.
  dlg.size = 1.23456789;
  WhenDialogShows([&dlg](HWND h) {
    // Shown rounded and left alone: the full value stays.
    EXPECT_DOUBLE_EQ(dlg.ReadModifiedNumber(11, 1.23456789), 1.23456789);
    // Typed (the control's modified flag set): the text is read as a number field.
    SetDlgItemText(h, 11, "2,5*2");
    // Setting the text from code does not count as typing, so the flag that a keystroke would set
    // is set by hand.
    SendMessage(GetDlgItem(h, 11), EM_SETMODIFY, 1, 0);
    EXPECT_DOUBLE_EQ(dlg.ReadModifiedNumber(11, 1.23456789), 5.0);
    // Filled again by the program: untouched once more.
    dlg.SetDlgLength(11, 7.125);
    EXPECT_DOUBLE_EQ(dlg.ReadModifiedNumber(11, 7.125), 7.125);
    // With no control to ask, the fallback value is returned, just as for an untouched field.
    EXPECT_DOUBLE_EQ(dlg.ReadModifiedNumber(999, 3.0), 3.0) << "no such control";
    Press(h, IDCANCEL);
  });
  dlg.DoModalIndirect(NameTemplate(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Generated dialogs

TEST_F(Dialogs, FormatParserReadsLabelsNumbersLettersAndFlags)
{
  std::vector<DialogField> f;
  // Each field is a label, a percent sign, an optional number, a letter and an optional flag,
  // closed by a semicolon. The empty piece between ";;" yields no field, which leaves five.
  ASSERT_TRUE(ParseDialogFormat("  &X %20f; &Y %20f+;;Nom %-3s-; %0E;Bits %m;", f));
  ASSERT_EQ(f.size(), 5u);
  // Blanks before the label are dropped, but the one before the percent sign stays.
  EXPECT_EQ(f[0].label, "&X ");
  EXPECT_EQ(f[0].number, 20);
  EXPECT_EQ(f[0].letter, 'f');
  EXPECT_TRUE(f[1].focus);
  EXPECT_EQ(f[2].number, 8); // below 1 becomes 8 for 's'
  // The minus after the letter disables the field; the one before the 3 is only the sign of the
  // number.
  EXPECT_TRUE(f[2].disabled);
  EXPECT_EQ(f[3].letter, 'E');
  EXPECT_EQ(f[4].letter, 'm');
  // A piece without a percent sign makes the whole parse fail.
  EXPECT_FALSE(ParseDialogFormat("no percent here;", f));
}

TEST_F(Dialogs, GeneratedDialogShowsValuesAndWritesThemBackOnOk)
{
  float x = 1.25f, y = 2.0f, fixed = 9.0f;
  // The value 2 is binary 10, so the box for bit 1 starts checked and the one for bit 0 clear.
  // Both boxes are bound to this same variable.
  int count = 4, bits = 2;
  bool check = false, radioA = true, radioB = false;
  std::string name = "old";
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(GetWindowTextString(h), "Déplacer");
    // Control ids are 100 plus the field's position in the format, counted from 0: x is 100 and
    // the name, the eleventh field, is 110.
    EXPECT_EQ(GetDlgItemTextString(h, 100), "1.25");
    EXPECT_EQ(GetDlgItemTextString(h, 103), "4");
    EXPECT_EQ(IsDlgButtonChecked(h, 104), 0u);
    EXPECT_EQ(IsDlgButtonChecked(h, 105), 1u); // bit 1 of 2
    EXPECT_EQ(IsDlgButtonChecked(h, 106), 0u); // bit 0 of 2
    EXPECT_EQ(IsDlgButtonChecked(h, 108), 1u);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, 102))); // the '-' field
    // The '+' field has the focus with its text selected.
    EXPECT_EQ(GetFocus(), GetDlgItem(h, 101));
    SetDlgItemText(h, 100, "3*2");
    // Text without a number reads as 0, hence the 0 expected for y.
    SetDlgItemText(h, 101, "abc");
    // A disabled control still accepts text set by code, so this shows that its variable is
    // skipped when the values are written back.
    SetDlgItemText(h, 102, "77");
    SetDlgItemText(h, 103, "-12");
    SendDlgItemMessage(h, 104, BM_CLICK, 0, 0);
    SendDlgItemMessage(h, 105, BM_CLICK, 0, 0); // clears bit 1
    SendDlgItemMessage(h, 109, BM_CLICK, 0, 0); // the second radio of the group
    SetDlgItemText(h, 110, "nouveau");
    Press(h, IDOK);
  });
  // The pointers follow the fields in order, and each type must suit its letter. The "%0e" field
  // takes an id (107) but no variable, so eleven fields go with ten pointers.
  const bool ok = DialogInput(nullptr, 0, "Déplacer",
                              "&X %20f; &Y %20f+; Fixe %8f-; &N %4d; &Coché %1b; Bit 1 %1m; Bit 0 %0m; %0e;"
                              "A %1B; B %1B; &Nom %20s;",
                              &x, &y, &fixed, &count, &check, &bits, &bits, &radioA, &radioB, &name);
  EXPECT_TRUE(ok);
  EXPECT_FLOAT_EQ(x, 6.0f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  EXPECT_FLOAT_EQ(fixed, 9.0f); // disabled: untouched
  EXPECT_EQ(count, -12);
  EXPECT_TRUE(check);
  EXPECT_EQ(bits, 0);
  EXPECT_FALSE(radioA);
  EXPECT_TRUE(radioB);
  EXPECT_EQ(name, "nouveau");
}

TEST_F(Dialogs, GeneratedFieldsKeepValuesWiderThanTheirLimitWhenOkIsPressedUntouched)
{
  // The field width limits typing only: a "%4d" field showing 123456 writes back 123456.
  int n = 123456;
  std::string s = "a text longer than five";
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(GetDlgItemTextString(h, 100), "123456");
    EXPECT_EQ(GetDlgItemTextString(h, 101), "a text longer than five");
    Press(h, IDOK);
  });
  // Six digits against a width of 4 and 23 characters against a width of 5: neither may be cut on
  // the way in or out.
  EXPECT_TRUE(DialogInput(nullptr, 0, "T", "N %4d; S %5s;", &n, &s));
  EXPECT_EQ(n, 123456);
  EXPECT_EQ(s, "a text longer than five");
}

TEST_F(Dialogs, GeneratedDialogCancelLeavesEveryVariable)
{
  int n = 5;
  std::string s = "keep";
  WhenDialogShows([](HWND h) {
    SetDlgItemText(h, 100, "99");
    SetDlgItemText(h, 101, "lost");
    Press(h, IDCANCEL);
  });
  // Both fields were changed before the cancel, so a write-back on this path would show in n or s.
  EXPECT_FALSE(DialogInput(nullptr, 0, "T", "N %4d; S %10s;", &n, &s));
  EXPECT_EQ(n, 5);
  EXPECT_EQ(s, "keep");
}

TEST_F(Dialogs, GeneratedDialogLayoutFollowsTheFieldWidths)
{
  float x = 0, y = 0;
  WhenDialogShows([](HWND h) {
    RECT e;
    GetWindowRect(GetDlgItem(h, 100), &e);
    // The expected width is given in dialog units and converted by the dialog itself, so the check
    // holds whatever font it uses.
    RECT unit{0, 0, 84, 12};
    MapDialogRect(h, &unit);
    EXPECT_EQ(e.right - e.left, unit.right); // 4 * 20 + 4 dialog units
    // "Annuler" ends 8 pixels left of the frame's right edge.
    RECT frame, cancel;
    // Control 98 is the frame. Both rectangles are in screen coordinates and can be compared
    // directly.
    GetWindowRect(GetDlgItem(h, 98), &frame);
    GetWindowRect(GetDlgItem(h, IDCANCEL), &cancel);
    EXPECT_EQ(cancel.right, frame.right - 8);
    Press(h, IDCANCEL);
  });
  DialogInput(nullptr, 0, "Pas", "&X %20f; &Y %20f;", &x, &y);
}

TEST_F(Dialogs, GeneratedDialogErrors)
{
  // The log is shared, so it is emptied first; entries 0 and 1 below are then the boxes of the
  // first two calls.
  mdlt::ClearMessageBoxLog();
  int n = 0;
  EXPECT_FALSE(DialogInput(nullptr, 0, nullptr, "N %4d;", &n));
  // There is no field type 'q'; this call produces the second logged message.
  EXPECT_FALSE(DialogInput(nullptr, 0, "T", "N %4q;", &n));
  EXPECT_FALSE(DialogInput(nullptr, 0, "T", "N %4d", &n, &n)); // one variable too many
  float wrongKind = 0;
  // The pointer's type is checked against the letter: a float for a 'd' field is refused instead
  // of being written as an int.
  EXPECT_FALSE(DialogInput(nullptr, 0, "T", "N %4d;", &wrongKind));
  const auto log = mdlt::MessageBoxLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].request.text, "Missing dialog title - contact distributor");
  EXPECT_EQ(log[0].request.caption, "Erreur");
  EXPECT_EQ(log[1].request.text, "Type indéfini");
}

// ---------------------------------------------------------------------------------------------

TEST_F(Dialogs, SingleValueBoxReadsTextNumberAndInteger)
{
  cDlgInput box;
  box.mode = cDlgInput::kNumber;
  box.number = 12.345;
  WhenDialogShows([](HWND h) {
    EXPECT_EQ(GetWindowTextString(h), "Valeur");
    EXPECT_EQ(GetDlgItemTextString(h, 1063), "Entrez la valeur");
    // The number is shown with two decimals, so 12.345 appears as 12.35.
    EXPECT_EQ(GetDlgItemTextString(h, 1000), "12.35");
    SetDlgItemText(h, 1000, "3,5");
    Press(h, IDOK);
  });
  ASSERT_TRUE(box.DoModal("Entrez la valeur", "Valeur"));
  EXPECT_EQ(box.value, "3,5");
  // This box stops at the comma, so "3,5" gives 3, unlike ReadNumberField, which takes a comma as
  // the decimal sign. The text in value stays as typed.
  EXPECT_DOUBLE_EQ(box.number, 3.0);
  EXPECT_EQ(box.integer, 3);

  // A size beyond what the studio can draw and measure comes back as the largest it takes.
  WhenDialogShows([](HWND h) {
    SetDlgItemText(h, 1000, "1e30");
    Press(h, IDOK);
  });
  ASSERT_TRUE(box.DoModal("Entrez la valeur", "Valeur"));
  EXPECT_DOUBLE_EQ(box.number, kMaxFieldValue);

  cDlgInput cancelled;
  cancelled.value = "same";
  WhenDialogShows([](HWND h) { Press(h, IDCANCEL); });
  // The 300-character prompt is cut to 255, and a null title is accepted.
  EXPECT_FALSE(cancelled.DoModal(std::string(300, 'p').c_str(), nullptr));
  EXPECT_EQ(cancelled.value, "same");
  EXPECT_EQ(cancelled.prompt.size(), 255u);
}

} // namespace
