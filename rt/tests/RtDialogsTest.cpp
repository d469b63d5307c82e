// The renderer's dialogs on the window layer: the Parameters dialog's fourteen keys through its
// controls, the message box's buttons and answers, the About box's version line.
#include "ParametersDialog.h"
#include "RtResources.h"
#include "RtWindow.h"
#include "TaskMessageBox.h"

#include "DialogTemplate.h"
#include "QtTestFixture.h"
#include "ResourceCatalogue.h"
#include "TestEnvironment.h"
#include "WinMessages.h"
#include "WinWindow.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using namespace mdlt::win;

// Drives the renderer's dialogs without a user: controls are read and set by id, and buttons are
// pressed by sending WM_COMMAND. The parameters test writes a settings file, opens the dialog over
// it and compares first the control texts, then the file after Cancel and after OK. The message
// box is checked in three stages: the split of its button list, the template built from it, and
// the answer of a box really shown. SetUp gives each test a settings path in a temporary folder,
// and the file exists only once something writes it.
class RtDialogs : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    EnsureRtResources();
    dir = mdlt::testing::MakeTempDir("rt-dialogs");
    iniPath = (dir / "RT.INI").string();
  }
  // Reads the file anew on each call, so it shows what has reached the disk and not what a cRtIni
  // may hold in memory. A missing file reads as an empty string.
  std::string IniText()
  {
    std::ifstream in(iniPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Dialog 140 as a modeless dialog over `ini`.
  HWND OpenParameters(cRtIni &ini)
  {
    const auto words = DialogResource(kParametersDialog);
    if (!words)
      return nullptr;
    // The dialog procedure receives the address of ini, not a copy, so ini must stay alive as long
    // as the dialog uses it.
    return CreateDialogIndirectParam(words->data(), words->size(), nullptr, ParametersDlgProc,
                                     reinterpret_cast<LPARAM>(&ini));
  }
  std::filesystem::path dir;
  std::string iniPath;
};

TEST_F(RtDialogs, TheParametersDialogShowsAndWritesTheFourteenKeysThroughItsControls)
{
  // The temporary stream closes at the end of this statement, so the whole text is on disk before
  // the cRtIni below is made.
  std::ofstream(iniPath) << "[renderer]\nambient=-0.3\nambient_ao=0.25\nmaxDuration(Minutes)=-90\nkLight=1e5\n"
                            "nToneMapper=1\nvariance_min=3\nmax_frame=200\npass_ao=4\nvp_cx=640\nvp_cy=480\n"
                            "vp_use=0\ntrace_mode=5\ndisableSleepMode=0\n";
  cRtIni ini(iniPath);
  HWND dialog = OpenParameters(ini);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetWindowTextString(dialog), "Parameters");
  // Opening: F as "%.2f" of the absolute value, U the absolute value, B checked when non-zero;
  // maxContribution is missing and shows its default.
  const std::map<int, std::string> shown = {{1003, "0.30"}, {1004, "0.25"},      {1005, "1.00"}, {1010, "90"},
                                            {1006, "100000.00"}, {1007, "1"}, {1008, "3.00"}, {1009, "200"},
                                            {1015, "4"},    {1012, "640"},      {1013, "480"}};
  for (const auto &[id, text] : shown)
    EXPECT_EQ(GetDlgItemTextString(dialog, id), text) << id;
  // The three check boxes are vp_use (1011), trace_mode (1002) and disableSleepMode (1014);
  // trace_mode=5 shows that a value other than 1 also counts as checked.
  EXPECT_EQ(IsDlgButtonChecked(dialog, 1011), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 1002), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 1014), BST_UNCHECKED);
  EXPECT_EQ(IniText().find("maxContribution"), std::string::npos); // opening writes nothing

  // Cancel writes nothing.
  const std::string before = IniText();
  // An edit that is pending when Cancel arrives: if Cancel saved, the 9 would appear in the file.
  SetDlgItemText(dialog, 1003, "9");
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(IniText(), before);
  DestroyWindow(dialog);

  // OK: every key written from its control, by kind.
  dialog = OpenParameters(ini);
  ASSERT_NE(dialog, nullptr);
  // Real number fields take what they can parse: "2.5e0" gives 2.5, " 1.5" gives 1.5 and "x1"
  // gives 0. Whole number fields are stricter: "12 minutes" and "-5" leave their keys alone, so
  // maxDuration keeps the file's -90 and not the 90 that was shown.
  const std::map<int, std::string> typed = {{1003, "0.3"},  {1004, "x1"},   {1005, "2.5e0"}, {1010, "12 minutes"},
                                            {1006, "75000"}, {1007, "0"},   {1008, " 1.5"},  {1009, "-5"},
                                            {1015, "16"},   {1012, "1024"}, {1013, "768"}};
  for (const auto &[id, text] : typed)
    ASSERT_TRUE(SetDlgItemText(dialog, id, text.c_str())) << id;
  // Each box is set to the opposite of its opening state, so a box that is not written back fails
  // the comparison.
  CheckDlgButton(dialog, 1011, BST_CHECKED);
  CheckDlgButton(dialog, 1002, BST_UNCHECKED);
  CheckDlgButton(dialog, 1014, BST_CHECKED);
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  DestroyWindow(dialog);
  cRtIni back(iniPath);
  back.SetSection("renderer");
  const std::map<std::string, std::string> written = {
      {"ambient", "0.3"},     {"ambient_ao", "0"},      {"maxContribution", "2.5"},
      {"maxDuration(Minutes)", "-90"}, // not a number: kept
      {"kLight", "75000"},    {"nToneMapper", "0"},     {"variance_min", "1.5"},
      {"max_frame", "200"},   // negative: kept
      {"pass_ao", "16"},      {"vp_cx", "1024"},        {"vp_cy", "768"},
      {"vp_use", "1"},        {"trace_mode", "0"},      {"disableSleepMode", "1"}};
  // Ties the table to the dialog's own rows: a parameter added there fails here until its expected
  // value is listed.
  ASSERT_EQ(written.size(), ParameterRows().size());
  for (const auto &[key, value] : written)
    EXPECT_EQ(back.Get(key.c_str()), value) << key;
}

TEST_F(RtDialogs, TheMessageBoxHasTheListsButtonsAndAnswersThePressedOne)
{
  // The list: cut at 36 characters, at most six pieces, empty pieces skipped, OK when empty.
  struct {
    const char *list;
    std::vector<std::string> buttons;
  } const lists[] = {
      {"", {"OK"}},
      {"Yes,No", {"Yes", "No"}},
      {",a,,b,", {"a", "b"}},
      {"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5", "6"}},
      {"abcdefghijklmnopqrstuvwxyzabcdefgh,ijkl", {"abcdefghijklmnopqrstuvwxyzabcdefgh", "i"}},
  };
  // In the last list the 34 letters and the comma take 35 characters, so only the "i" of the
  // second piece fits within the 36.
  for (const auto &l : lists)
    EXPECT_EQ(TaskButtons(l.list), l.buttons) << l.list;

  // The template: the text as it stands, buttons 1.. with the first the default.
  const auto words = TaskMessageBoxTemplate("Yes,No", "Confirm", "Save & quit ?\n\nSure");
  std::string error;
  const auto t = ReadDialogTemplate(words.data(), words.size(), &error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->title, "Confirm");
  ASSERT_EQ(t->items.size(), 3u);
  EXPECT_EQ(t->items[0].text, "Save & quit ?\n\nSure");
  // Without SS_NOPREFIX a static control would take the "&" as a mnemonic mark and not draw it.
  EXPECT_TRUE(t->items[0].style & SS_NOPREFIX);
  EXPECT_EQ(t->items[1].id, 1);
  EXPECT_EQ(t->items[1].text, "Yes");
  EXPECT_EQ(t->items[1].style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(t->items[2].id, 2);
  EXPECT_EQ(t->items[2].text, "No");

  // Shown modally on the owner's top-left corner; the answer is the button pressed, Escape is No.
  RegisterWindowClass("RtDialogsOwner", DefWindowProc);
  HWND owner = CreateWindowEx(0, "RtDialogsOwner", "owner", WS_OVERLAPPEDWINDOW, 120, 90, 400, 300, nullptr, 0, nullptr);
  ASSERT_NE(owner, nullptr);
  ShowWindow(owner, SW_SHOW);
  // IDCANCEL has the value 2, which is also the id of the second button, so Escape answers No in a
  // two-button box.
  for (const auto &[press, expected] : std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {IDCANCEL, 2}}) {
    RECT box{}, at{};
    std::string second;
    // TaskMessageBox does not return until it is answered, so the press must be queued before the
    // call and runs inside the box's own event loop.
    QTimer::singleShot(0, [&, press = press] {
      HWND dialog = GetActiveWindow();
      // When the active window is missing or still the owner, the box is found as the parent of
      // the control that has the focus.
      if (!dialog || dialog == owner)
        dialog = GetParent(GetFocus());
      // The position and the button text are read before the press, because the press ends the
      // box.
      GetWindowRect(dialog, &box);
      second = GetDlgItemTextString(dialog, 2);
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), 0);
    });
    EXPECT_EQ(TaskMessageBox(owner, "Yes,No", "Confirm", "Do you want to save it ?"), expected) << press;
    GetWindowRect(owner, &at);
    EXPECT_EQ(second, "No");
    EXPECT_EQ(box.left, at.left);
    EXPECT_EQ(box.top, at.top);
  }
  DestroyWindow(owner);
}

TEST_F(RtDialogs, TheAboutBoxShowsTheProgramAndItsVersion)
{
  const auto words = DialogResource(kAboutDialog);
  ASSERT_TRUE(words);
  HWND dialog = CreateDialogIndirectParam(words->data(), words->size(), nullptr, AboutDlgProc, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetWindowTextString(dialog), "Info");
  EXPECT_EQ(GetDlgItemTextString(dialog, kAboutVersionControl), "VERSION  5.0\n");
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // OK only has to hide this modeless dialog; the window itself lives until DestroyWindow.
  EXPECT_FALSE(IsWindowVisible(dialog));
  DestroyWindow(dialog);
}

} // namespace
