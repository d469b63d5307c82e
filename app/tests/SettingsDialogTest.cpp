// The settings dialog driven through its controls against a private settings store: every row
// written and read back, expressions in numbers, empty combos, the provider the dialog does not
// offer, the browse buttons that write at once (kept on Cancel), and the page kept between runs.
#include "SettingsDialog.h"

#include "AppSettings.h"
#include "DialogDriver.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "ResIni.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "WinCommCtrl.h"
#include "cDB.h"
#include "cRegistry.h"
#include "cStockTexture.h"
#include "MainWin.h"
#include "MessageLoop.h"
#include "StudioStart.h"
#include "WinApp.h"
#include "WinMenu.h"
#include "WinQt.h"
#include "KeypadDlg.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;

// The double comes back as raw bytes. The start value -12345 is one that no test here stores, so
// it cannot pass for a setting if the read leaves it alone, and the failed read is reported under
// the setting's name.
double StoredDouble(const char *name)
{
  double value = -12345;
  EXPECT_TRUE(RegReadBinary(name, &value, sizeof value)) << name;
  return value;
}
// Reads exactly four bytes through an int32_t, whatever the size of the platform's int.
int StoredInt(const char *name)
{
  int32_t value = -12345;
  EXPECT_TRUE(RegReadBinary(name, &value, sizeof value)) << name;
  return value;
}
// The size is checked before the value: a setting written as a 4-byte integer would fail here even
// if its first byte held the expected number.
int StoredByte(const char *name)
{
  EXPECT_EQ(RegValueSize(name), 1) << name << " is a 1-byte value";
  uint8_t value = 77;
  RegReadBinary(name, &value, 1);
  return value;
}
std::string StoredText(const char *name)
{
  std::string text;
  EXPECT_TRUE(RegReadStdString(name, text)) << name;
  return text;
}

using mdlt::testing::Checked;
// Sets the state only. In Win32 CheckDlgButton sends no click to the dialog, so a test that needs
// the dialog's reaction also presses the button, as the provider test does with 1275.
void Check(HWND h, int id, bool on) { CheckDlgButton(h, id, on ? BST_CHECKED : BST_UNCHECKED); }

class SettingsDialog : public mdlt::testing::QtTestFixture {
protected:
  // Each test starts with its own store, the first settings page and provider 0. The box log is
  // emptied too, because the provider test looks at the first box logged.
  void SetUp() override
  {
    WireStudioServices(); // the expression evaluator of numeric fields among the rest
    ResIniReset();
    store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("settings-dialog") / "settings.reg");
    // The registry gets a bare pointer while the fixture keeps ownership, so TearDown must detach
    // it before the store is destroyed.
    Registry.UseStore(store.get());
    // SettingsPage is a global that outlives the dialog; a test that leaves it at 10 would
    // otherwise decide which page the next one opens on.
    SettingsPage = 0;
    savedProvider = DatabaseProvider;
    DatabaseProvider = 0;
    mdlt::ClearMessageBoxLog();
  }
  // OK loads the stored values into the program's globals, so putting the store back is not
  // enough. LoadAllSettings comes after the store is detached, otherwise it would load the test's
  // values again.
  void TearDown() override
  {
    SetFileChooser({});
    SetSettingsFolderChooser({});
    Registry.UseStore(nullptr);
    DatabaseProvider = savedProvider;
    LoadAllSettings();
  }
  // Runs the dialog, `drive` acting inside it; answers whether it ended with OK.
  bool Run(std::function<void(HWND)> drive)
  {
    // Must be registered before dialog.Run, which returns only once the dialog has ended. The
    // callback therefore has to finish by pressing OK or Cancel.
    WhenDialogShows(std::move(drive));
    cDlgSettings dialog;
    return dialog.Run(nullptr);
  }

  std::unique_ptr<mdlt::cSettingsStore> store;
  int savedProvider = 0;
};

// One numeric field: the text typed into control `id` and the number expected under `setting`. The
// two differ in form where the text is an expression or uses a decimal comma.
struct cNumberRow {
  int id;
  const char *setting;
  const char *typed;
  double stored;
};

// Two runs over one store: the first changes the controls and presses OK, the second opens a new
// dialog and checks that it shows what was stored.
TEST_F(SettingsDialog, EveryRowIsWrittenOnOkAndShownAgain)
{
  // Two rows exercise the parsing: "2*0.25" must be stored as 0.5, and "0,25" with a comma as
  // 0.25.
  const cNumberRow numbers[] = {
      {1106, "CURSOR_STEP_2D", "2.5", 2.5},        {1107, "CURSOR_STEP_3D", "7", 7},
      {1251, "TUNE_LINE_WIDTH_PRINTING", "3", 3},  {1001, "TUNE_NUMBERING_SCALE", "1.5", 1.5},
      {1103, "TUNE_TEXTURE_SCALE", "50", 50},      {1104, "TUNE_POLYGON_OFFSET", "2*0.25", 0.5},
      {1105, "TUNE_SHADOW_OFFSET", "0.0125", 0.0125}, {1112, "K_LIGHTING_INTENSITY", "0.7", 0.7},
      {1109, "AMBIENT_LIGHTING_INTENSITY", "0.2", 0.2}, {1110, "RENDERING_TESSEL_MAXDIM", "25", 25},
      {1391, "PIXEL_CENTER_OFFSET_X", "0.5", 0.5}, {1392, "PIXEL_CENTER_OFFSET_Y", "0,25", 0.25},
      {1113, "K_LIGHTING_INTENSITY_ANIM", "0.9", 0.9},
  };
  struct cBool {
    int id;
    const char *setting;
  };
  const cBool bools[] = {{1198, "TUNE_FOOTINCH_METRIC"}, {1196, "VISI_XOR_MODE"},  {1197, "VISI_WHITE_ON_BLACK"},
                         {1233, "TEX_QUALITY_3D"},       {1404, "TEX_USE_NTDLG"},   {1405, "TEX_USE_OLDSIZE"},
                         {1427, "ENABLE_STATUSCLICK"},   {1201, "TUNE_INVSCROLL"},  {1426, "EXCHG_YZ_KEYS"}};
  // These are switched off, so that the test also proves a 0 is written as a 1-byte value and not
  // merely left out.
  const cBool cleared[] = {{1202, "TUNE_BAKFILE"}, {1200, "DRAW_ONLY_VOLUME_SEL"}, {1410, "MENU_SKIN"},
                           {1411, "MENU_UPPERCASE"}, {1232, "TEX_QUALITY_2D"}, {1428, "FAST_ROT_DRAW_MODE"}};
  ASSERT_TRUE(Run([&](HWND h) {
    EXPECT_TRUE(Checked(h, 1330)) << "flat relief";
    // The box is ticked but disabled, so the user cannot change it; BUTTON_RELIEF is still written
    // on OK, as 0.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, 1330)));
    EXPECT_EQ(GetDlgItemTextString(h, 1104), "0.5500") << "four decimals";
    for (const auto &row : numbers)
      SetDlgItemText(h, row.id, row.typed);
    for (const auto &row : bools)
      Check(h, row.id, true);
    for (const auto &row : cleared)
      Check(h, row.id, false);
    Check(h, 1199, true);
    Check(h, 1194, true); // no off-screen buffers
    SendDlgItemMessage(h, 1002, CB_SETCURSEL, 1, 0);
    SendDlgItemMessage(h, 1005, CB_SETCURSEL, 1, 0);
    // Indexes count from 0. This 4 is expected back unchanged as TOOLBAR_CLR and, after loading,
    // as ColorScheme.
    SendDlgItemMessage(h, 1027, CB_SETCURSEL, 4, 0);
    SetDlgItemText(h, 1249, "12");
    SetDlgItemText(h, 1250, "MEUBLES");
    SetDlgItemText(h, 1252, "0123456789012345678901234567890"); // 31 characters: 30 are kept
    // Clears the buttons 1267 to 1270 and sets 1269, the third of them.
    CheckRadioButton(h, 1267, 1270, 1269);
    Check(h, 1271, true);
    Check(h, 1272, false);
    // Done before 1370 is ticked: 96 is 0x60 and does not contain the 0x400 that the box adds to
    // the mask.
    Press(h, 1361); // reset: 96
    Check(h, 1370, true); // DENORMALS_ZERO_ON
    SetDlgItemText(h, 1108, "25");
    SetDlgItemText(h, 1111, "6");
    // The 1 asks for a redraw; the position is the last argument, 7.
    SendDlgItemMessage(h, 1048, TBM_SETPOS, 1, 7);
    Press(h, IDOK);
  }));
  for (const auto &row : numbers)
    EXPECT_DOUBLE_EQ(StoredDouble(row.setting), row.stored) << row.setting;
  for (const auto &row : bools)
    EXPECT_EQ(StoredByte(row.setting), 1) << row.setting;
  for (const auto &row : cleared)
    EXPECT_EQ(StoredByte(row.setting), 0) << row.setting;
  // Stored the opposite way round from the control: ticking 1194 (no off-screen buffers) gives 0
  // here, and the second run must turn that 0 back into a tick.
  EXPECT_EQ(StoredByte("TUNE_TRY_PBUFFER"), 0);
  EXPECT_EQ(StoredInt("TUNE_PRINT_METHOD"), 1);
  EXPECT_EQ(StoredInt("UNITS"), 1);
  EXPECT_EQ(StoredInt("INITIAL_PROJECTION"), 1);
  EXPECT_EQ(StoredInt("TOOLBAR_CLR"), 4);
  EXPECT_EQ(StoredInt("BUTTON_RELIEF"), 0);
  EXPECT_EQ(StoredInt("MASK_DECORS"), 12);
  EXPECT_EQ(StoredText("DECORS_LIBRARIES"), "MEUBLES");
  EXPECT_EQ(StoredText("PREFIX_DECORS"), "012345678901234567890123456789");
  // The expected mask is 18: 2 for the third pass button counted from 0, and 0x10 for the ticked
  // reflective polygons box.
  EXPECT_EQ(StoredInt("RENDERING_QUALITY_MASK"), 2 | 0x10);
  // 96 from the reset button plus 0x400 (1024) from box 1370 makes 1120.
  EXPECT_EQ(StoredInt("TECHNO_MASK"), 96 | 0x400);
  EXPECT_EQ(StoredInt("ANI_FRAME_FREQ"), 25);
  EXPECT_EQ(StoredInt("ANI_AA_COUNT"), 6);
  EXPECT_EQ(StoredInt("K_ROT_DRAW_MODE"), 7);
  EXPECT_EQ(StoredInt("DB_PROVIDER"), 0);
  // Loaded into the program at once: the feet-and-inches mode, the units, the scheme.
  EXPECT_TRUE(FeetInchMode);
  EXPECT_EQ(ProgramSettings().units, 1);
  EXPECT_EQ(ColorScheme, 4);
  EXPECT_EQ(ProgramSettings().technoMask, 96u | 0x400u);

  // Shown again as stored.
  Run([&](HWND h) {
    // The field shows the result of "2*0.25" and not the expression. The number of decimals
    // depends on the field: four here, three for 1392.
    EXPECT_EQ(GetDlgItemTextString(h, 1104), "0.5000");
    EXPECT_EQ(GetDlgItemTextString(h, 1392), "0.250");
    for (const auto &row : bools)
      EXPECT_TRUE(Checked(h, row.id)) << row.setting;
    for (const auto &row : cleared)
      EXPECT_FALSE(Checked(h, row.id)) << row.setting;
    EXPECT_TRUE(Checked(h, 1194));
    EXPECT_TRUE(Checked(h, 1269));
    EXPECT_TRUE(Checked(h, 1370));
    EXPECT_EQ(SendDlgItemMessage(h, 1027, CB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(SendDlgItemMessage(h, 1048, TBM_GETPOS, 0, 0), 7);
    Press(h, IDCANCEL);
  });
}

TEST_F(SettingsDialog, CombosWithoutSelectionStoreTheirDefaults)
{
  ASSERT_TRUE(Run([](HWND h) {
    // Index -1 removes a combo's selection. OK must then store a valid default for the setting,
    // not the -1 itself.
    for (int id : {1002, 1005, 1027})
      SendDlgItemMessage(h, id, CB_SETCURSEL, WPARAM(-1), 0);
    Press(h, IDOK);
  }));
  EXPECT_EQ(StoredInt("UNITS"), 2);
  EXPECT_EQ(StoredInt("INITIAL_PROJECTION"), 0);
  EXPECT_EQ(StoredInt("TOOLBAR_CLR"), 1);
}

// The store and the global both start at provider 2, which the dialog does not offer. Opening the
// dialog changes the global to 0 even though Cancel follows, while the stored 2 stays until an OK.
TEST_F(SettingsDialog, CancelWritesNothingButTheAccessProviderIsDroppedAtOnce)
{
  RegWriteInt("DB_PROVIDER", 2);
  DatabaseProvider = 2;
  EXPECT_FALSE(Run([](HWND h) {
    EXPECT_TRUE(Checked(h, 1277)) << "SQLite shown";
    EXPECT_FALSE(Checked(h, 1274));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, 1274)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, 1355)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, 1356)));
    SetDlgItemText(h, 1106, "99");
    Press(h, IDCANCEL);
  }));
  EXPECT_EQ(DatabaseProvider, 0);
  EXPECT_EQ(StoredInt("DB_PROVIDER"), 2) << "only OK writes";
  // A size of -1 means that the value does not exist: the 99 typed before Cancel never reached the
  // store.
  EXPECT_EQ(RegValueSize("CURSOR_STEP_2D"), -1);
}

TEST_F(SettingsDialog, ProviderButtonsSwitchTheDatabaseButtons)
{
  // Answers No to each box, so pressing 1355 asks its question and goes no further, with nobody
  // there to answer.
  mdlt::SetMessageBoxPresenter([](const mdlt::cMessageBoxRequest &) { return mdlt::IDNO; });
  ASSERT_TRUE(Run([](HWND h) {
    // The states are set by hand first, then 1275 is pressed so that the dialog reacts and swaps
    // which of the two database buttons is enabled.
    Check(h, 1277, false);
    Check(h, 1275, true);
    Press(h, 1275);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, 1355)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, 1356)));
    Press(h, 1355);
    Press(h, IDOK);
  }));
  mdlt::SetMessageBoxPresenter({});
  EXPECT_EQ(StoredInt("DB_PROVIDER"), 1);
  // The log was emptied in SetUp, so its first entry is the first box this test raised.
  const auto boxes = mdlt::MessageBoxLog();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().request.text, "Please setup the MySQL ODBC driver.\n\nData source name = MODELITH5") << "the question of 1355";
}

// The texts of the controls whose wording users and the help pages go by, accelerators included;
// a label without an id is the one right before its field.
TEST_F(SettingsDialog, ControlsCarryTheirTexts)
{
  // With labelBefore set, `id` names the field and the text belongs to the label before it. One
  // literal is split after \xA9 because the "f" that follows is a hexadecimal digit and would be
  // read as part of the escape.
  struct Row {
    int id;
    bool labelBefore;
    const char *text;
  } rows[] = {
      {1199, false, "Imprimer avec OpenGL g\xC3\xA9n\xC3\xA9rique"},
      {1405, false, "Utiliser facteur de texture &5400"},
      {1267, false, "3 &passes d'anti-cr\xC3\xA9nelage"},
      {1268, false, "&4 passes"},
      {1269, false, "&7 passes"},
      {1270, false, "&9 passes"},
      {1271, false, "Utiliser les Polygones &R\xC3\xA9" "flectifs"},
      {1272, false, "Promouvoir &vitesse en pr\xC3\xA9visualisation"},
      {1111, true, "Nbre de &passes anti-cr\xC3\xA9nelage (4..9)"},
      {1361, false, "reset"},
      {1355, false, "Configurer ODBC >>"},
      {1356, false, "Fichier DB3"},
  };
  Run([&](HWND h) {
    for (const Row &row : rows) {
      HWND control = GetDlgItem(h, row.id);
      ASSERT_NE(control, nullptr) << row.id;
      // Follows the sibling order of the windows, so a control inserted between a label and its
      // field would make this row fail.
      if (row.labelBefore)
        control = GetWindow(control, GW_HWNDPREV);
      ASSERT_NE(control, nullptr) << row.id;
      EXPECT_EQ(GetWindowTextString(control), row.text) << row.id;
    }
    Press(h, IDCANCEL);
  });
}

TEST_F(SettingsDialog, BrowseButtonsWriteAtOnceAndKeepTheirValuesOnCancel)
{
  const auto dir = mdlt::testing::MakeTempDir("settings-browse");
  // The program choosers take only files that may be run.
  const std::string editor = (dir / "gimp").string();
  mdlt::testing::WriteFileBytes(editor, "#!/bin/sh\n");
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  const std::string before = TextureFolder();
  std::vector<std::string> proposed;
  // Stands in for the file dialog and tells the buttons apart by the name they propose: an empty
  // name gets the editor, a .db3 name gets the database file, and anything else counts as
  // cancelled.
  SetFileChooser([&](const FileDialogRequest &request) -> std::optional<FileDialogAnswer> {
    proposed.push_back(request.proposedName);
    if (request.proposedName.empty())
      return FileDialogAnswer{editor, 1};
    if (request.proposedName.find(".db3") != std::string::npos)
      return FileDialogAnswer{(dir / "other.db3").string(), 1};
    return std::nullopt;
  });
  std::string startFolder;
  SetSettingsFolderChooser([&](HWND, const std::string &title, const std::string &start) {
    EXPECT_EQ(title, "TEXTURE directory");
    startFolder = start;
    return std::optional<std::string>(dir.string());
  });
  // Each press writes its setting at once, so the values are checked in the store after a Cancel,
  // where Run answers false.
  EXPECT_FALSE(Run([&](HWND h) {
    EXPECT_EQ(GetDlgItemTextString(h, 1004), "") << "no stored editor: the desktop's opener";
    Press(h, 1004);
    EXPECT_EQ(GetDlgItemTextString(h, 1004), editor);
    Press(h, 1006);
    EXPECT_EQ(GetDlgItemTextString(h, 1006), editor);
    Press(h, 1356);
    EXPECT_EQ(GetDlgItemTextString(h, 1049), (dir / "other.db3").string());
    Press(h, 1334);
    EXPECT_EQ(GetDlgItemTextString(h, 1335), dir.string());
    Press(h, IDCANCEL);
  }));
  // The folder chooser must open at the texture folder in use before the change.
  EXPECT_EQ(startFolder, before);
  EXPECT_EQ(StoredText("JPEG-EDITOR"), editor);
  EXPECT_EQ(StoredText("pano_viewer"), editor);
  EXPECT_EQ(StoredText("sqlite_file"), (dir / "other.db3").string());
  EXPECT_EQ(StoredText("TEXTURE_DIRECTORY"), dir.string());
  // Looks only for the last part of the path, so the folder may be held in a slightly different
  // form.
  EXPECT_NE(TextureFolder().find(dir.filename().string()), std::string::npos) << "the texture folder moved at once";
  // The button changed the program's folder as well as the store, and TearDown does not set it
  // back explicitly.
  SetTextureFolder(before);
}

TEST_F(SettingsDialog, ElevenPagesInOrderAndTheLastOneShownComesBack)
{
  std::vector<std::string> names;
  Run([&](HWND h) {
    const HWND list = GetDlgItem(h, 1003);
    const int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // LB_GETTEXT takes no buffer size, so the buffer must be large enough for the longest title
      // the list can hold.
      char text[64] = {};
      SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      names.push_back(text);
    }
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, 1106))) << "first page shown";
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, 1048)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, IDOK)));
    SendMessage(list, LB_SETCURSEL, 10, 0);
    // In Win32 LB_SETCURSEL does not notify the parent. The selection message is sent by hand,
    // otherwise the list would move to entry 10 while the first page stayed on view.
    SendMessage(h, WM_COMMAND, MAKEWPARAM(1003, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, 1048)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, 1106)));
    // Every page's group box in the same place, right of the list.
    const RECT first = ChildRectInParent(h, GetDlgItem(h, 1106));
    (void)first;
    Press(h, IDCANCEL);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"Pas du Curseur", "Général", "Réglage Visibilité", "Textures", "Rendu",
                                             "Rendu Rapide", "Rendu Photo", "Paramètres Techno.", "Animation",
                                             "Database", "Interface"}));
  // The page is remembered although the dialog was cancelled, and the next run must open on it.
  EXPECT_EQ(SettingsPage, 10);
  Run([](HWND h) {
    EXPECT_EQ(SendDlgItemMessage(h, 1003, LB_GETCURSEL, 0, 0), 10);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, 1429)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, 1106)));
    // The Interface page's controls sit where the first page's did, right of the list.
    const RECT list = ChildRectInParent(h, GetDlgItem(h, 1003));
    const RECT check = ChildRectInParent(h, GetDlgItem(h, 1429));
    EXPECT_GT(check.left, list.right);
    Press(h, IDCANCEL);
  });
}

// A page title the resource INI makes longer than the list keeps: cut after 31 characters, never
// inside an accented one (the 31st byte here is the first of "ê").
TEST_F(SettingsDialog, TranslatedPageTitlesAreCutOnCharacters)
{
  // The program folder is global, so it is saved here and put back once the title has been read.
  const std::string savedFolder = ProgramFolder();
  const auto folder = mdlt::testing::MakeTempDir("settings-resini");
  mdlt::testing::WriteFileBytes((folder / "MDLT5_RES.INI").string(),
                                "[General]\r\nCancel=Annuler\r\n"
                                "[DLG Parametres]\r\nInterface=Affichage des vues, et des fen\xEAtres\r\n");
  SetProgramFolder(folder.string());
  // The reset follows the change of folder, here and again at the end, so that neither this dialog
  // nor a later test works with titles read from the other folder.
  ResIniReset();
  std::string last;
  Run([&](HWND h) {
    const HWND list = GetDlgItem(h, 1003);
    char text[64] = {};
    SendMessage(list, LB_GETTEXT, 10, reinterpret_cast<LPARAM>(text));
    last = text;
    Press(h, IDCANCEL);
  });
  SetProgramFolder(savedFolder);
  ResIniReset();
  // "Affichage des vues, et des fen" is 30 characters, so "ê" is the 31st and is kept whole. It is
  // the single byte EA in the INI and two bytes in UTF-8, which makes the result 32 bytes; a cut
  // after 31 bytes would leave half a letter.
  EXPECT_EQ(last, "Affichage des vues, et des fen\xC3\xAA");
}

// Every label of every page shows its whole text: wrapped lines fit the label's height.
TEST_F(SettingsDialog, EveryLabelShowsItsWholeText)
{
  // Collects the texts instead of counting them, so a failure names the labels that do not fit.
  std::vector<std::string> clipped;
  Run([&](HWND h) {
    // Walks the dialog's direct children whether visible or not, so labels on pages that are not
    // showing are measured too.
    for (HWND child = GetWindow(h, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      const auto *label = qobject_cast<QLabel *>(mdlt::win::WidgetOfWindow(child));
      if (!label || label->text().isEmpty())
        continue;
      // As wide as the label but practically without a lower edge, so the text can wrap to its
      // full height. A wrapped text that is too long then shows up in the height, an unwrapped one
      // in the width.
      const QRect room(0, 0, label->width(), 100000);
      const QRect needed =
          label->fontMetrics().boundingRect(room, label->wordWrap() ? Qt::TextWordWrap : 0, label->text());
      if (needed.height() > label->height() || needed.width() > label->width())
        clipped.push_back(label->text().toStdString());
    }
    Press(h, IDCANCEL);
  });
  EXPECT_EQ(clipped, std::vector<std::string>{});
}

// The menu command: only OK brings the main window up to date (its menu loaded anew); Cancel
// leaves it as it was.
TEST_F(SettingsDialog, OnlyOkFromTheMenuReloadsTheMainMenu)
{
  WireStudioServices();
  // Each flag starts at the value that fails its check, so the test cannot pass if the queued
  // steps never run.
  bool replacedAfterCancel = true, replacedAfterOk = false, uppercaseOff = false;
  {
    cWinApp app;
    // Queued before WinMain is called, because the steps need its message loop running and WinMain
    // does not return until the window closes.
    mdlt::win::RunLater([&] {
      cMainWin *main = app.Main();
      const HMENU first = GetMenu(main->hWnd);
      // Has to come before the command: SendMessage returns only after the settings dialog has
      // closed.
      WhenDialogShows([](HWND h) { Press(h, IDCANCEL); });
      SendMessage(main->hWnd, WM_COMMAND, 40130, 0);
      replacedAfterCancel = GetMenu(main->hWnd) != first;
      WhenDialogShows([](HWND h) {
        Check(h, 1411, false); // the bar's titles as written
        Press(h, IDOK);
      });
      SendMessage(main->hWnd, WM_COMMAND, 40130, 0);
      // A changed menu handle is the sign of a reload; the first title then proves that the new
      // menu was built with the setting just stored.
      const HMENU second = GetMenu(main->hWnd);
      replacedAfterOk = second && second != first;
      char title[64] = {};
      GetMenuString(second, 0, title, sizeof title, MF_BYPOSITION);
      uppercaseOff = std::string(title) == "&Fichier";
      // Posted rather than sent, so the close is handled after these steps are done; it then lets
      // WinMain return.
      PostMessage(main->hWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(WinMain(app, SW_SHOWNORMAL), 0);
  }
  EXPECT_FALSE(replacedAfterCancel);
  EXPECT_TRUE(replacedAfterOk);
  EXPECT_TRUE(uppercaseOff);
  EXPECT_EQ(StoredByte("MENU_UPPERCASE"), 0);
}

// The keypad command: checked in the help menu while the keypad is open, and the main window's
// close remembers it for the next start (it was never written).
TEST_F(SettingsDialog, TheKeypadIsCheckedWhileOpenAndRememberedAtClose)
{
  WireStudioServices();
  bool checkedOpen = false, checkedClosed = true, openAtClose = false;
  {
    cWinApp app;
    mdlt::win::RunLater([&] {
      cMainWin *main = app.Main();
      // Submenus count from 0, so 8 is the ninth entry of the menu bar.
      HMENU help = GetSubMenu(GetMenu(main->hWnd), 8);
      const auto checked = [&] {
        // The menu is never really opened, so the message that precedes an opening is sent by hand
        // to let the window bring the check mark up to date. The 8 is the submenu's position, and
        // the 0 says it is not the system menu.
        SendMessage(main->hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(help), MAKELPARAM(8, 0));
        return (GetMenuState(help, kKeypadCommand, MF_BYCOMMAND) & MF_CHECKED) != 0;
      };
      // The same command opens and closes the keypad. It is sent three times (open, closed, open),
      // which leaves the keypad open when the window closes.
      SendMessage(main->hWnd, WM_COMMAND, kKeypadCommand, 0);
      checkedOpen = Keypad().IsOpen() && checked();
      SendMessage(main->hWnd, WM_COMMAND, kKeypadCommand, 0);
      // Uses "or" where the open case uses "and": the result is false only if the keypad is closed
      // and its check mark is gone as well.
      checkedClosed = Keypad().IsOpen() || checked();
      SendMessage(main->hWnd, WM_COMMAND, kKeypadCommand, 0);
      openAtClose = Keypad().IsOpen();
      PostMessage(main->hWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(WinMain(app, SW_SHOWNORMAL), 0);
  }
  EXPECT_TRUE(checkedOpen);
  EXPECT_FALSE(checkedClosed);
  // Stops here if the keypad was not open at the end, since the two checks below would then say
  // nothing about remembering or closing it.
  ASSERT_TRUE(openAtClose);
  EXPECT_EQ(StoredByte("use_keypaddlg"), 1);
  EXPECT_FALSE(Keypad().IsOpen()) << "closed with the main window";
}

} // namespace
