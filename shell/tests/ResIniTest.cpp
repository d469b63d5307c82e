// Translation through the resource INI: dialogs, menus, messages, captions and hostile formats.
#include "MenuUtils.h"
#include "MessageBoxes.h"
#include "ResIni.h"
#include "DialogInput.h"
#include "cDlg.h"

#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "DialogTemplate.h"
#include "ResourceCatalogue.h"
#include "TestEnvironment.h"
#include "WinMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A resource INI in a program folder of its own, written in Windows-1252 as the studio's are.
class ResIni : public mdlt::testing::QtTestFixture {
protected:
  void Write(const std::string &text)
  {
    folder = mdlt::testing::MakeTempDir("h9-resini").string();
    SetProgramFolder(folder);
    std::ofstream(folder + "/MDLT5_RES.INI", std::ios::binary) << text;
    ResIniReset();
  }
  void TearDown() override
  {
    SetProgramFolder(mdlt::testing::MakeTempDir("h9-resini-none").string());
    ResIniReset();
  }
  std::string folder;
};

const char *kIni = "[General]\r\nCancel=Cancel\r\nOK=Okay\r\nLang=EN\r\n"
                   "[DLG Parametres]\r\nTitle=Settings\r\nCouleur du fond=Background colour\r\nCouleur=Colour\r\n"
                   "[MENU Edition]\r\n0=&Copy\\tCtrl+C\r\n1=&Paste\r\n1.0=Paste &special\r\n"
                   "[STRINGS]\r\n11=Error\r\n30=File <%s> has %d lines\r\n31=File <%s> has %s lines\r\n"
                   "32=File <%s> %n\r\n";

TEST_F(ResIni, AbsentFileKeepsTheBuiltInTexts)
{
  SetProgramFolder(mdlt::testing::MakeTempDir("h9-resini-empty").string());
  ResIniReset();
  EXPECT_TRUE(ResIniReady());
  EXPECT_EQ(ResIniOkText(), "OK");
  EXPECT_EQ(ResIniCloseText(), "Fermer");
  EXPECT_EQ(ResIniApplyText(), "Appliquer");
  std::string buffer = "keep";
  EXPECT_EQ(ResIniString(39999, buffer), 0);
  EXPECT_EQ(ResIniString(40101, buffer), 0);
  EXPECT_EQ(buffer, "keep");
}

TEST_F(ResIni, GeneralTextsAreRead)
{
  Write(kIni);
  ASSERT_TRUE(ResIniReady());
  EXPECT_EQ(ResIniCancelText(), "Cancel");
  EXPECT_EQ(ResIniOkText(), "Okay");
  EXPECT_EQ(ResIniLanguage(), "EN");
}

TEST_F(ResIni, DialogTitleAndControlsAreTranslatedByTheirCleanedText)
{
  // The INI holds "Paramètres" folded to plain letters; the dialog keeps its accents.
  Write(kIni);
  cDlgTemplate t;
  t.Begin(WS_POPUP | WS_CAPTION, 0, "Paramètres", 0, 0, 200, 80, 8);
  t.AddItem(0, 0, "&Couleur du fond :", ATOM_STATIC, 4, 4, 100, 10, 0xFFFF);
  t.AddItem(0, 0, "Couleur...", ATOM_BUTTON, 4, 20, 100, 12, 50);
  t.AddItem(0, 0, "Autre", ATOM_STATIC, 4, 36, 100, 10, 0xFFFF);
  t.AddItem(BS_DEFPUSHBUTTON, 0, "OK", ATOM_BUTTON, 4, 50, 40, 12, IDOK);
  t.AddItem(0, 0, "Annuler", ATOM_BUTTON, 50, 50, 40, 12, IDCANCEL);
  HWND h = mdlt::win::CreateDialogIndirectParam(t.Words().data(), t.Words().size(), nullptr, nullptr, 0);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(ResIniReady());
  ResIniTranslateDialog(h, nullptr);
  const auto children = GetChildWindows(h);
  EXPECT_EQ(GetWindowTextString(h), "Settings");
  // The longer key comes first and takes the label; the shorter one the button.
  EXPECT_EQ(GetWindowTextString(children[0]), "Background colour");
  EXPECT_EQ(GetWindowTextString(children[1]), "Colour");
  EXPECT_EQ(GetWindowTextString(children[2]), "Autre");
  EXPECT_EQ(GetWindowTextString(children[3]), "Okay");
  EXPECT_EQ(GetWindowTextString(children[4]), "Cancel");
  DestroyWindow(h);
}

TEST_F(ResIni, TranslatorKeysTraceTheSectionAndChangeNothing)
{
  Write(kIni);
  cDlgTemplate t;
  t.Begin(WS_POPUP | WS_CAPTION, 0, "Paramètres", 0, 0, 200, 80, 8);
  HWND h = mdlt::win::CreateDialogIndirectParam(t.Words().data(), t.Words().size(), nullptr, nullptr, 0);
  SetKeyDown(VK_SHIFT, true);
  SetKeyDown(VK_CONTROL, true);
  ResIniTranslateDialog(h, nullptr);
  SetKeyDown(VK_SHIFT, false);
  SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(GetWindowTextString(h), "Paramètres");
  DestroyWindow(h);
}

TEST_F(ResIni, MenuItemsAreTranslatedByPathKeepingIdsAndTabs)
{
  Write(kIni);
  ASSERT_TRUE(mdlt::win::AddResourceText("MENU 9001\n POPUP \"Édition\"\n  ITEM 10 \"Co&pier\\tCtrl+C\"\n"
                                         "  POPUP \"Co&ller\"\n   ITEM 12 \"Collage spécial\" GRAYED\n  END\n END\nEND\n",
                                         "test"));
  HMENU bar = mdlt::win::LoadMenu(9001);
  HMENU edit = GetSubMenu(bar, 0);
  // The name is folded to plain letters (only lower-case accents fold) to find the section.
  ResIniTranslateMenu(edit, "édition", 2);
  EXPECT_EQ(GetMenuItem(edit, 0, MF_BYPOSITION)->text, "&Copy\tCtrl+C");
  EXPECT_EQ(GetMenuItem(edit, 0, MF_BYPOSITION)->id, 10u);
  EXPECT_EQ(GetMenuItem(edit, 1, MF_BYPOSITION)->text, "&Paste");
  auto special = GetMenuItem(bar, 12, MF_BYCOMMAND);
  ASSERT_TRUE(special);
  EXPECT_EQ(special->text, "Paste &special");
  EXPECT_TRUE(special->flags & MF_GRAYED);
  std::string path;
  EXPECT_TRUE(MenuPathOfCommand(bar, 12, path, true));
  EXPECT_EQ(path, "Édition - Paste - Paste special");
  EXPECT_FALSE(MenuPathOfCommand(bar, 999, path, true));
  DestroyMenu(bar);
}

// A run of translations (the menu bar at start-up) looks for the file once; the next run looks again.
TEST_F(ResIni, ARunOfTranslationsLooksForTheFileOnceAndTheNextRunAgain)
{
  folder = mdlt::testing::MakeTempDir("h9-resini-run").string();
  SetProgramFolder(folder);
  ResIniReset();
  ASSERT_TRUE(mdlt::win::AddResourceText("MENU 9002\n POPUP \"Édition\"\n  ITEM 10 \"Co&pier\"\n  ITEM 11 \"Co&ller\"\n"
                                         " END\nEND\n",
                                         "test"));
  HMENU bar = mdlt::win::LoadMenu(9002);
  HMENU edit = GetSubMenu(bar, 0);
  const auto first = [edit] { return GetMenuItem(edit, 0, MF_BYPOSITION)->text; };
  {
    const cResIniRun run;
    ResIniTranslateMenu(edit, "Edition", 2);
    EXPECT_EQ(first(), "Co&pier"); // no file
    // A file written during the run is not looked for again before the run ends.
    std::ofstream(folder + "/MDLT5_RES.INI", std::ios::binary) << kIni;
    ResIniTranslateMenu(edit, "Edition", 2);
    EXPECT_EQ(first(), "Co&pier");
  }
  {
    const cResIniRun run;
    ResIniTranslateMenu(edit, "Edition", 2);
    EXPECT_EQ(first(), "&Copy\tCtrl+C");
    EXPECT_EQ(GetMenuItem(edit, 1, MF_BYPOSITION)->text, "&Paste");
  }
  DestroyMenu(bar);
}

// A dialog of the dialog base, translated as it opens.
class cResIniDlg : public cDlgModeless {
public:
  bool OnInitDialog(HWND) override { return false; }
};

// Each dialog follows the resource file as it is when the dialog opens: one that appeared, was
// edited or went since the last dialog.
TEST_F(ResIni, EachDialogFollowsTheResourceFileAsItIsWhenItOpens)
{
  folder = mdlt::testing::MakeTempDir("h9-resini-dialogs").string();
  SetProgramFolder(folder);
  ResIniReset();
  ASSERT_TRUE(mdlt::win::AddResourceText("DIALOG 9003 0 0 200 80 \"Paramètres\"\n STYLE WS_POPUP|WS_CAPTION\n"
                                         " CONTROL 10 STATIC \"&Couleur du fond :\" 4 4 100 10\n"
                                         " CONTROL 1 BUTTON \"OK\" 4 50 40 12\nEND\n",
                                         "test"));
  const std::string edited = "[General]\r\nCancel=Cancel\r\nOK=Fine\r\n"
                             "[DLG Parametres]\r\nTitle=Preferences\r\nCouleur du fond=Backdrop\r\n";
  struct cStep {
    const char *file; // null: no file
    const char *title, *label, *ok;
  };
  // "General" is read once (until it gives a Cancel text): the OK text stays the first file's.
  const cStep steps[] = {
      {nullptr, "Paramètres", "&Couleur du fond :", "OK"},
      {kIni, "Settings", "Background colour", "Okay"},
      {edited.c_str(), "Preferences", "Backdrop", "Okay"},
      {nullptr, "Paramètres", "&Couleur du fond :", "Okay"},
  };
  for (const cStep &step : steps) {
    SCOPED_TRACE(step.title);
    if (step.file)
      std::ofstream(folder + "/MDLT5_RES.INI", std::ios::binary | std::ios::trunc) << step.file;
    else
      std::filesystem::remove(folder + "/MDLT5_RES.INI");
    cResIniDlg dlg;
    ASSERT_NE(dlg.CreateModeless(9003, nullptr), nullptr);
    EXPECT_EQ(GetWindowTextString(dlg.hWnd), step.title);
    EXPECT_EQ(GetWindowTextString(GetDlgItem(dlg.hWnd, 10)), step.label);
    EXPECT_EQ(GetWindowTextString(GetDlgItem(dlg.hWnd, IDOK)), step.ok);
    DestroyWindow(dlg.hWnd);
  }
}

// The built-in texts of the message tests (each test runs in its own process).
bool AddTestStrings()
{
  return mdlt::win::AddResourceText("STRINGTABLE\n 40030 \"Fichier <%s> a %d lignes\"\n"
                                    " 40031 \"Fichier <%s> a %d lignes\"\n 40032 \"Fichier <%s> a %d lignes\"\nEND\n",
                                    "test");
}

TEST_F(ResIni, MessagesAndCaptionsAreTranslated)
{
  Write(kIni);
  ASSERT_TRUE(AddTestStrings());
  mdlt::ClearMessageBoxLog();
  myError(40030, "a.txt", 12);
  auto log = mdlt::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].request.caption, "Error"); // STRINGS 11 = caption 40011
  EXPECT_EQ(log[0].request.text, "File <a.txt> has 12 lines");
}

TEST_F(ResIni, HostileFormatsFallBackToTheBuiltInText)
{
  // STRINGS 31 reads the int as a text and 32 writes through %n: both would crash if used.
  Write(kIni);
  ASSERT_TRUE(AddTestStrings());
  mdlt::ClearMessageBoxLog();
  myNota(40031, "b.txt", 7);
  myNota(40032, "c.txt", 8);
  auto log = mdlt::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].request.text, "Fichier <b.txt> a 7 lignes");
  EXPECT_EQ(log[1].request.text, "Fichier <c.txt> a 8 lignes");
  EXPECT_TRUE(SameConversions("%-5.2f and %s", "%8.3f: %s"));
  EXPECT_FALSE(SameConversions("%f and %s", "%s and %f"));
  EXPECT_FALSE(SameConversions("%d", "%d %d"));
  EXPECT_FALSE(SameConversions("%d", "%*d"));
  EXPECT_FALSE(SameConversions("%s", "%1$s"));
  EXPECT_TRUE(SameConversions("100%% %d", "%d pour 100%%"));
}

TEST(AccentsFold, FoldsOnlyTheFrenchLowerCaseLetters)
{
  std::string text = "àâçèéêëîôùû ïüá É";
  AccentsFold(text, false);
  EXPECT_EQ(text, "aaceeeeiouu ïüá É");
  text = "àçéù";
  AccentsFold(text, true);
  EXPECT_EQ(text, "ÀÇÉÙ");
}

} // namespace
