// File dialogs: each class's filter and folders, the dialog folder carried from one dialog to the
// next, last folders in the settings, case-blind filters, the template title and the Qt dialog.
#include "FileDialogs.h"

#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "WinMenu.h"
#include "cRegistry.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// The window procedure is a plain function with no object behind it, so the messages it sees are
// collected at namespace scope. A test must clear the list before the action it wants to observe.
std::vector<UINT> ownerMessages;
LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  ownerMessages.push_back(message);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Fixture that replaces the user and the user's surroundings. HOME, the program folder and the
// start folder are fresh temporary directories, and a chooser records each request and answers
// from next and nextFilter. Tests can thus check both what a dialog asked for and what it made of
// the answer, with no window shown.
class FileDialogs : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    programFolder = mdlt::testing::MakeTempDir("file-dialogs-program").string();
    SetProgramFolder(programFolder);
    // The user's documents folder, where project dialogs start without a last folder.
    const std::filesystem::path home = mdlt::testing::MakeTempDir("file-dialogs-home");
    documents = (home / "Documents").string();
    std::filesystem::create_directories(documents);
    // The text is copied into a string at once, because the setenv below may invalidate the
    // pointer getenv returned.
    if (const char *was = std::getenv("HOME"))
      previousHome = was;
    setenv("HOME", home.c_str(), 1);
    // Settings outlive a single test. A last folder or provider left by an earlier one would
    // change the folders and filters expected here.
    for (const char *value : {"MDLT_LAST_DIR", "TPL_LAST_DIR", "MDLT_DIR_IMAGE", "DB_PROVIDER"})
      RegDeleteValue(value);
    // Dialogs whose class names no folder of its own open here until another dialog is confirmed.
    SetFileDialogFolder(mdlt::testing::MakeTempDir("file-dialogs-start").string());
    // The user: records each request, then chooses `next` (or cancels when it is empty).
    SetFileChooser([this](const FileDialogRequest &request) -> std::optional<FileDialogAnswer> {
      requests.push_back(request);
      // An empty optional is how a chooser reports a cancel.
      if (next.empty())
        return std::nullopt;
      return FileDialogAnswer{next, nextFilter};
    });
  }
  void TearDown() override
  {
    // The chooser holds the fixture's address, so it must be removed before the fixture is
    // destroyed.
    SetFileChooser({});
    setenv("HOME", previousHome.c_str(), 1);
  }

  std::string programFolder, documents, previousHome;
  std::vector<FileDialogRequest> requests;
  // Path the simulated user picks; empty means cancel, which is also the state at the start of
  // each test.
  std::string next;
  // Number of the chosen file type, counted from 1.
  int nextFilter = 1;
};

TEST_F(FileDialogs, EachClassGivesItsFilterFoldersAndLastFolderValue)
{
  // The source is shared by all dialogs, so it is set for this test only and taken away at its
  // end.
  SetTextureFolderSource([] { return std::string("/textures"); });
  struct Case {
    const char *what;
    std::unique_ptr<cDlgOpenFile> dialog;
    std::vector<FileFilter> filters;
    // Empty when the class names no folder; the dialog then opens in the shared dialog folder.
    std::optional<std::string> initialDir;
    // Name of the setting that stores the last folder. Some classes share one: a folder saved by
    // the image dialog is also the one the JPEG dialog finds.
    const char *lastDirValue;
  };
  std::vector<Case> cases;
  // The documents folder is expected because SetUp deleted MDLT_LAST_DIR; a stored folder that
  // exists would win.
  cases.push_back({"project", std::make_unique<cDlgOpenMdltFile>(), {{"Modelith Project (*.320)", "*.320"}},
                   documents, "MDLT_LAST_DIR"});
  cases.push_back({"template", std::make_unique<cDlgOpenMdltTemplate>(), {{"Modelith Project (*.320)", "*.320"}},
                   documents, "TPL_LAST_DIR"});
  cases.push_back({"program", std::make_unique<cDlgOpenExe>(), {{"Executable", "*"}}, std::nullopt,
                   "MDLT_LAST_DIR"});
  cases.push_back({"image",
                   std::make_unique<cDlgOpenImage>(),
                   {{"JPG JPEG - JPG", "*.JPG"},
                    {"BMP Windows Bitmap", "*.BMP"},
                    {"GIF Compuserve", "*.GIF"},
                    {"JIF JPEG - JFIF", "*.JIF"},
                    {"ICO Windows Icons", "*.ICO"},
                    {"*.*", "*.*"}},
                   std::nullopt,
                   "MDLT_DIR_IMAGE"});
  cases.push_back({"jpeg", std::make_unique<cDlgSaveJPG>(), {{"Jpeg image .JPG", "*.JPG"}}, std::nullopt, "MDLT_DIR_IMAGE"});
  cases.push_back({"sqlite", std::make_unique<cDlgOpenSQlite>(), {{"SQLITE3 .DB3", "*.DB3"}}, std::nullopt, "MDLT_DIR_SQLITE"});
  cases.push_back({"texture description", std::make_unique<cDlgSaveTex>(), {{"TEXTURE.TEX", "*.TEX"}},
                   programFolder + "/TEXTURE", "MDLT_DIR_TEX"});
  // Several patterns under one label make a single file type, separated by semicolons.
  cases.push_back({"texture", std::make_unique<cDlgChooseTextureEx>(),
                   {{"Textures", "*.BMP;*.GIF;*.ICO;*.JIF;*.JPG;*.TEX"}}, "/textures", "MDLT_DIR_TEX"});
  cases.push_back({"script's default", std::make_unique<cDlgOpenAny>(), {{"Files... ( .* )", "*.*"}}, std::nullopt,
                   "MDLT_DIR_OPENFILE"});
  for (Case &c : cases) {
    // GetFilter returns the system's null-separated form, so it is parsed before the comparison.
    EXPECT_EQ(ParseFileFilter(c.dialog->GetFilter()), c.filters) << c.what;
    EXPECT_EQ(c.dialog->GetInitialDir(), c.initialDir) << c.what;
    EXPECT_STREQ(c.dialog->GetLastDirValue(), c.lastDirValue) << c.what;
  }
  SetTextureFolderSource({});
}

// Programs carry no extension here: the chooser lists the files that may be run and takes only those.
TEST_F(FileDialogs, TheProgramChooserListsAndTakesExecutableFilesOnly)
{
  const std::filesystem::path d = mdlt::testing::MakeTempDir("file-dialogs-exe");
  mdlt::testing::WriteFileBytes(d / "editor", "#!/bin/sh\n");
  // Gives the owner the execute permission. The text file written next to it gets none, and that
  // is the only difference that matters here.
  std::filesystem::permissions(d / "editor", std::filesystem::perms::owner_all);
  mdlt::testing::WriteFileBytes(d / "notes.txt", "text");
  // The chooser hands back either path without checking it, so the refusal of notes.txt comes from
  // DoOpen itself and not from the list shown to the user.
  for (const auto &[name, taken] : std::vector<std::pair<std::string, bool>>{{"editor", true}, {"notes.txt", false}}) {
    next = (d / name).string();
    cDlgOpenExe dialog;
    EXPECT_EQ(dialog.DoOpen(nullptr), taken) << name;
  }
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(requests.back().executablesOnly);
  const auto qt = MakeQtFileDialog(requests.back());
  EXPECT_TRUE(qt->filter() & QDir::Executable);
  EXPECT_TRUE(qt->filter() & QDir::Files);
  // A default request must not ask for executables, or ordinary dialogs would hide most files.
  EXPECT_FALSE(MakeQtFileDialog(FileDialogRequest{})->filter() & QDir::Executable);
}

TEST_F(FileDialogs, DatabaseFilterFollowsTheProvider)
{
  const std::vector<std::pair<int32_t, FileFilter>> cases = {
      {0, {"SQLite files (*.db3)", "*.db3"}},
      {3, {"SQLite files (*.db3)", "*.db3"}},
      {2, {"MBD files (*.MDB)", "*.MDB"}},
      {1, {"Database file (*.*)", "*.*"}},
  };
  for (const auto &[provider, filter] : cases) {
    // The provider is stored as a raw 32-bit integer, so the size passed must be that of int32_t.
    RegWriteBinary("DB_PROVIDER", &provider, sizeof provider);
    EXPECT_EQ(ParseFileFilter(cDlgOpenMDB().GetFilter()), std::vector<FileFilter>{filter}) << provider;
  }
  RegDeleteValue("DB_PROVIDER");
  // With the setting absent the filter is the same as for provider 0.
  EXPECT_EQ(ParseFileFilter(cDlgOpenMDB().GetFilter()), (std::vector<FileFilter>{{"SQLite files (*.db3)", "*.db3"}}));
}

TEST_F(FileDialogs, DialogsInTheCurrentFolderOpenWhereTheLastOneEnded)
{
  const std::string d = mdlt::testing::MakeTempDir("file-dialogs-d").string();
  const std::string start = FileDialogFolder();
  next = d + "/photo.JPG";
  cDlgOpenImage image;
  ASSERT_TRUE(image.DoOpen(nullptr));
  EXPECT_EQ(image.path, next);
  EXPECT_EQ(image.fileTitle, "photo.JPG");
  // The image class names no folder, so the request carries the shared one set in SetUp.
  EXPECT_EQ(requests.back().folder, start);

  next.clear(); // cancelled: the folder stays
  // A different class on purpose: the folder of the image dialog has to carry over to it.
  cDlgOpenMDB database;
  EXPECT_FALSE(database.DoOpen(nullptr));
  EXPECT_EQ(requests.back().folder, d);
  // The shared folder moves only when a file is chosen; this dialog was cancelled and left it at
  // d.
  EXPECT_EQ(FileDialogFolder(), d);
}

TEST_F(FileDialogs, ProjectDialogProposesTheNameAndKeepsItsLastFolder)
{
  const std::string projects = mdlt::testing::MakeTempDir("file-dialogs-projects").string();
  cDlgOpenMdltFile first;
  // A path set before the call becomes the proposed name. After a cancel it must be unchanged, as
  // checked below.
  first.path = "house.320";
  EXPECT_FALSE(first.DoSave(nullptr)); // cancelled
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].proposedName, "house.320");
  EXPECT_TRUE(requests[0].save);
  EXPECT_TRUE(requests[0].helpButton);
  // No last folder yet: the user's documents, never the program's own folder (which lies in the
  // source tree for a program run from its build tree).
  EXPECT_EQ(requests[0].folder, documents);
  EXPECT_EQ(first.path, "house.320");

  next = projects + "/house.320";
  cDlgOpenMdltFile second;
  ASSERT_TRUE(second.DoOpen(nullptr));
  // Stores the folder of the chosen file without its name, under the setting given by
  // GetLastDirValue.
  second.SaveLastDir();
  std::string stored;
  ASSERT_TRUE(RegReadStdString("MDLT_LAST_DIR", stored));
  EXPECT_EQ(stored, projects);

  cDlgOpenMdltFile third;
  // The result does not matter here; the call is made for the request it records.
  third.DoOpen(nullptr);
  EXPECT_EQ(requests.back().folder, projects);
  cDlgOpenMdltTemplate templ; // keeps its own value
  EXPECT_EQ(templ.GetInitialDir(), documents);
  // A last folder that has gone since: the documents again.
  std::filesystem::remove_all(projects);
  // MDLT_LAST_DIR still names the removed folder, so GetInitialDir has to check that it exists
  // before using it.
  cDlgOpenMdltFile fourth;
  EXPECT_EQ(fourth.GetInitialDir(), documents);
}

TEST_F(FileDialogs, ScriptDialogsShowNoHelpButton)
{
  cDlgOpenAny script;
  script.SetFilter("Lua scripts", "*.lua;*.txt");
  // With next empty the dialog is cancelled, but its request has been recorded by then.
  EXPECT_FALSE(script.DoOpen(nullptr));
  EXPECT_FALSE(requests.back().helpButton);
  EXPECT_EQ(requests.back().filters, (std::vector<FileFilter>{{"Lua scripts", "*.lua;*.txt"}}));
  cDlgOpenAny unset;
  unset.DoOpen(nullptr);
  EXPECT_FALSE(requests.back().helpButton);
}

TEST_F(FileDialogs, ExportListIsBuiltOnceWithObjAndDxfFirst)
{
  int listed = 0;
  SetExportFormatLister([&] {
    ++listed;
    // Each pair is a format name and its extension without the dot; {"Collada", "dae"} becomes
    // "Collada ( .dae )" with the pattern "*.dae".
    return std::vector<std::pair<std::string, std::string>>{{"Collada", "dae"}, {"Stanford Polygon", "ply"}};
  });
  const std::vector<FileFilter> expected = {{"Wavefront.OBJ", "*.OBJ"},
                                            {"Autocad.DXF", "*.DXF"},
                                            {"Collada ( .dae )", "*.dae"},
                                            {"Stanford Polygon ( .ply )", "*.ply"}};
  cDlgChooseEXPORT first, second;
  next = "/tmp/out.ply";
  // Type 4 is the PLY entry: the two fixed formats come first, then the listed ones in their own
  // order.
  nextFilter = 4;
  ASSERT_TRUE(first.DoSave(nullptr));
  EXPECT_EQ(first.filterIndex, 4);
  EXPECT_EQ(requests.back().filters, expected);
  second.DoSave(nullptr);
  EXPECT_EQ(requests.back().filters, expected);
  // Two objects asked for the filter and the lister ran once, so the list is shared between
  // objects. The import filter below is kept per object.
  EXPECT_EQ(listed, 1);
  // The lister captures a local counter by reference and must not stay registered past this test.
  SetExportFormatLister({});
}

TEST_F(FileDialogs, ImportFilterComesFromTheExchangeLibrary)
{
  int built = 0;
  SetImportFilterBuilder([&] {
    ++built;
    // The explicit length keeps the embedded nulls; without it the string would end after
    // "Models". The 21 is 6 + 1 + 11 + 2 characters plus the literal's own closing null.
    return std::string("Models\0*.3ds;*.obj\0\0", 21);
  });
  cDlgChooseIMPORT dialog;
  // The first call builds the filter, and the call in the next line must reuse it for the count to
  // stay at 1.
  dialog.GetFilter();
  EXPECT_EQ(ParseFileFilter(dialog.GetFilter()), (std::vector<FileFilter>{{"Models", "*.3ds;*.obj"}}));
  EXPECT_EQ(built, 1); // once per object
  SetImportFilterBuilder({});
}

TEST(FileFilter, PatternsMatchRegardlessOfCase)
{
  struct Case {
    const char *patterns;
    const char *name;
    bool matches;
  };
  // The pattern must cover the whole name, so "*.320" does not take "house.3200". "*.*" also takes
  // a name without a dot, a blank after the semicolon is ignored, and an empty pattern list
  // matches nothing.
  const std::vector<Case> cases = {
      {"*.JPG", "photo.jpg", true},   {"*.JPG", "PHOTO.JPG", true},  {"*.db3", "LIB.DB3", true},
      {"*.320", "house.320", true},   {"*.320", "house.3200", false}, {"*.BMP;*.GIF", "a.gif", true},
      {"*.BMP; *.GIF", "a.Gif", true}, {"*.BMP;*.GIF", "a.png", false}, {"*.*", "README", true},
      {"", "a.jpg", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FileFilterMatches(c.patterns, c.name), c.matches) << c.patterns << " " << c.name;
  // Each letter becomes a bracket pair holding both cases, while digits and punctuation stay as
  // they are, so "*.320" comes back unchanged.
  EXPECT_EQ(CaseBlindPattern("*.JPG"), "*.[jJ][pP][gG]");
  EXPECT_EQ(CaseBlindPattern("*.320"), "*.320");
  // The system's form, and what is left when it is cut short.
  EXPECT_EQ(ParseFileFilter(std::string("A\0*.a\0B\0*.b\0\0", 14)), (std::vector<FileFilter>{{"A", "*.a"}, {"B", "*.b"}}));
  // The label "B" has no pattern after it, so that entry is dropped and the complete one before it
  // is kept.
  EXPECT_EQ(ParseFileFilter(std::string("A\0*.a\0B", 7)), (std::vector<FileFilter>{{"A", "*.a"}}));
  EXPECT_TRUE(ParseFileFilter("").empty());
}

TEST_F(FileDialogs, TemplateTitleComesFromTheMenu)
{
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU fresh = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 40001, "&Open...\tCtrl+O");
  AppendMenu(fresh, MF_STRING, kNewFromTemplateCommand, "Based on &another...\tCtrl+B");
  // For MF_POPUP the third argument is the submenu's handle, not a command id.
  AppendMenu(file, MF_POPUP, reinterpret_cast<uintptr_t>(fresh), "&New");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
  // The title is the path of menu texts down to the command, joined with " - ". Ampersands, the
  // shortcut after the tab and the trailing dots are removed.
  EXPECT_EQ(TemplateDialogTitle(bar), "File - New - Based on another");

  HMENU flat = CreateMenu();
  AppendMenu(flat, MF_STRING, kNewFromTemplateCommand, "&Template..");
  EXPECT_EQ(TemplateDialogTitle(flat), "Template");
  HMENU none = CreateMenu();
  AppendMenu(none, MF_STRING, 1, "Other");
  EXPECT_EQ(TemplateDialogTitle(none), "");
  // Destroying the bar also destroys the two popups attached to it, so they get no calls of their
  // own.
  DestroyMenu(bar);
  DestroyMenu(flat);
  DestroyMenu(none);
}

TEST_F(FileDialogs, QtDialogShowsCaseBlindFiltersAndTheHelpButton)
{
  const std::string folder = mdlt::testing::MakeTempDir("file-dialogs-qt").string();
  FileDialogRequest request;
  request.filters = {{"Textures", "*.BMP;*.JPG"}, {"*.*", "*.*"}};
  request.folder = folder;
  request.proposedName = "wall.jpg";
  request.title = "Choose";
  request.helpButton = true;
  auto dialog = MakeQtFileDialog(request);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Choose");
  EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder);
  ASSERT_EQ(dialog->nameFilters().size(), 2);
  // Qt separates patterns by blanks, so the semicolons are replaced and each pattern is made
  // case-blind.
  EXPECT_EQ(dialog->nameFilters()[0].toStdString(), "Textures (*.[bB][mM][pP] *.[jJ][pP][gG])");
  // "*.*" is handed to Qt as "*", which takes names without a dot too, in line with
  // FileFilterMatches.
  EXPECT_EQ(dialog->nameFilters()[1].toStdString(), "*.* (*)");
  // The chosen type's number, also with its patterns hidden from the list.
  EXPECT_EQ(QtDialogFilterNumber(*dialog), 1);
  dialog->selectNameFilter(dialog->nameFilters()[1]);
  EXPECT_EQ(QtDialogFilterNumber(*dialog), 2);
  auto *buttons = dialog->findChild<QDialogButtonBox *>();
  // A fatal check, because the next line dereferences the pointer.
  ASSERT_NE(buttons, nullptr);
  EXPECT_NE(buttons->button(QDialogButtonBox::Help), nullptr);

  // The Help button asks the owner window.
  RegisterWindowClass("FileDialogOwner", &OwnerProc);
  HWND owner = CreateWindowEx(0, "FileDialogOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, 0, nullptr);
  ASSERT_TRUE(owner);
  request.owner = owner;
  auto owned = MakeQtFileDialog(request);
  // Creating the window already sent it messages; clearing the list leaves only those that follow
  // the click.
  ownerMessages.clear();
  owned->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Help)->click();
  // Other messages may arrive as well, so the help message is searched for instead of being
  // expected at a fixed position.
  EXPECT_NE(std::find(ownerMessages.begin(), ownerMessages.end(), FileDialogHelpMessage()), ownerMessages.end());
  // The dialog is released before the owner window it refers to.
  owned.reset();
  DestroyWindow(owner);
  // The request is used once more below and must not carry the handle of a destroyed window.
  request.owner = nullptr;

  request.helpButton = false;
  request.save = true;
  auto save = MakeQtFileDialog(request);
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(save->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Help), nullptr);
}

} // namespace
