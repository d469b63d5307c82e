#include "Document.h"

#include "AtomStream.h"
#include "FileDialogs.h"
#include "FrameRules.h"
#include "MessageBox.h"
#include "MessageBoxes.h"
#include "ProgramSettings.h"
#include "ProjectFile.h"
#include "ResourceCatalogue.h"
#include "SafeFiles.h"
#include "TraceOutput.h"
#include "Utf8Text.h"
#include "WinApp.h"
#include "cArcFile.h"
#include "cAtom.h"
#include "cFontTable.h"
#include "cLua.h"
#include "cMemArc.h"
#include "cStockTexture.h"

#include <lua.hpp>

#include <filesystem>

#include <unistd.h>

std::string_view DocumentResourceText();

namespace {

void EnsureDocumentResources()
{
  static const bool added = [] {
    mdlt::win::AddResourceText(DocumentResourceText(), "app/resources/documents.res");
    return true;
  }();
  (void)added;
}

// Why a project file could not be opened at all (the open refuses what is not a regular file).
std::string ProjectOpenRefusal(const std::string &path)
{
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status))
    return {}; // said by its own text
  if (std::filesystem::is_directory(status))
    return "it is a folder";
  if (!std::filesystem::is_regular_file(status))
    return "it is not a regular file";
  return "it cannot be read";
}

// The one box of a project that was not opened: the file and why.
void TellProjectNotOpened(const std::string &path, const std::string &why)
{
  if (why.empty() && !std::filesystem::exists(std::filesystem::path(path))) {
    myError(40013, path.c_str()); // "Fichier <%s> est introuvable"
    return;
  }
  const std::string text = ResourceText(40014).value_or("Impossible d'ouvrir le fichier") + " [" + path +
                           "]: " + (why.empty() ? std::string("it cannot be read") : why) + ".";
  myErrorMsg("%s", text.c_str());
}

// The application script's save hook: "Modelith" returns a table whose "OnSave" is called.
void RunScriptSaveHook(const std::string &path)
{
  if (!WinApp())
    return;
  cLua &script = WinApp()->MainScript();
  lua_State *L = script.State();
  if (!L)
    return;
  const int top = lua_gettop(L);
  if (script.DoFile("Modelith") && lua_istable(L, -1)) {
    lua_getfield(L, -1, "OnSave");
    if (lua_isfunction(L, -1)) {
      lua_pushstring(L, path.c_str());
      LuaReport(L, lua_pcall(L, 1, 0, 0));
    }
  }
  lua_settop(L, top);
}

SaveHook &CurrentSaveHook()
{
  static SaveHook hook = RunScriptSaveHook;
  return hook;
}

// Tells the user which texts lost characters on the way to the file.
void ShowLossyTexts(const std::vector<cVirtualArc::cLossyText> &lossy)
{
  if (lossy.empty())
    return;
  std::string text = "Some texts hold characters the project file cannot store; they were saved with '?':\n";
  for (size_t i = 0; i < lossy.size() && i < 12; ++i)
    text += "\n" + lossy[i].field + ": " + mdlt::Utf8Cut(lossy[i].text, 80); // a note page's text is long
  if (lossy.size() > 12)
    text += "\n...";
  myNotaMsg("%s", text.c_str());
}

} // namespace

cStudioDocument::cStudioDocument(cMainWin &main) : main(main) { EnsureDocumentResources(); }

std::string ProjectTargetName(const std::string &path)
{
  // Digits have no case: ".320" anywhere in the file's name keeps it (not in a folder's).
  return FileNamePart(path).find(".320") != std::string_view::npos ? path : path + ".320";
}

SaveHook SetSaveHook(SaveHook hook)
{
  SaveHook previous = std::move(CurrentSaveHook());
  CurrentSaveHook() = std::move(hook);
  return previous;
}

bool cStudioDocument::QuerySave()
{
  if (!main.IsModified())
    return true;
  const int answer = myConfirm3(40015, main.DocumentName().c_str());
  if (answer == IDNO)
    return true;
  if (answer != IDYES)
    return false;
  // An unnamed project goes through Save As rather than stopping the operation.
  return SaveIfNamed() || SaveAs(false);
}

bool cStudioDocument::NewDocument()
{
  if (!QuerySave())
    return false;
  ClearTextureTable();
  cFontTable::Clear();
  cFontTable::CurrentFont();
  main.MakeDefaultPages();
  AtomSerialCounter = 1;
  main.SetModified(false);
  main.UpdateButtons();
  return true;
}

bool cStudioDocument::CloseDocument()
{
  if (!QuerySave())
    return false;
  if (main.Desk())
    ShowWindow(main.Desk(), SW_HIDE);
  while (main.PageCount() > 0)
    if (!main.RemovePage(0, false))
      break;
  ClearTextureTable();
  cFontTable::Clear();
  cFontTable::CurrentFont();
  main.SetDocumentName("");
  if (main.Desk())
    ShowWindow(main.Desk(), SW_SHOW);
  main.SetModified(false);
  main.UpdateButtons();
  return true;
}

bool cStudioDocument::OpenDocument(const std::string &path, bool quiet)
{
  cArcFile arc;
  cProjectReadResult result;
  std::vector<mdlt::cMessageBoxRequest> readersSaid;
  bool opened = false;
  {
    // The readers' reports of a damaged file are held: the one box below says what failed. Their
    // questions (an interrupted save, an old version) still go to the user.
    mdlt::cMessageBoxHold readers(mdlt::cMessageBoxHold::Takes::TellingOnly);
    cAtomReadReasons stream; // the element stream's reasons, said with the readers' reports
    opened = arc.DiskFile().Open(path, CVirtualFile::kGenericRead);
    if (opened) {
      if (main.Desk())
        ShowWindow(main.Desk(), SW_HIDE);
      result = ReadProject(main, arc);
      arc.Close();
      if (main.Desk())
        ShowWindow(main.Desk(), SW_SHOW);
    }
    readersSaid = readers.Take();
    for (const std::string &reason : stream.All())
      readersSaid.push_back({reason, "Erreur", mdlt::MB_OK, {}});
  }
  if (result.ok && result.damaged) {
    for (const mdlt::cMessageBoxRequest &held : readersSaid)
      TracePrintf("%s: %s\n", path.c_str(), held.text.c_str());
  } else {
    // Not damaged (a notice of a newer version) or not read at all: what they said, as before.
    for (const mdlt::cMessageBoxRequest &held : readersSaid)
      mdlt::ShowMessageBoxWithDetails(held.text, held.caption, held.style, held.details);
  }
  if (result.ok && result.damaged) {
    // What was read stays open, unnamed, so that no save overwrites the file with less.
    main.SetDocumentName("");
    main.SetModified(true);
    myErrorMsg("%s", ("The project " + path + " is damaged: " + result.problem +
                      ".\nWhat could be read is open as a new, unnamed project.")
                         .c_str());
    return true;
  }
  if (!result.ok) {
    // A file that could not be opened has left the open project as it was, its name and its
    // unsaved changes with it. One that could not be read has closed every page: the window is
    // no longer that project, and a save must not overwrite it with less. Said for a template or
    // a backup too.
    if (opened) {
      main.SetDocumentName("");
      main.SetModified(false);
    }
    TellProjectNotOpened(path, opened ? result.problem : ProjectOpenRefusal(path));
    return false;
  }
  if (quiet)
    return true;
  RecentFilesAdd(path);
  main.SetDocumentName(path);
  main.SetModified(false);
  return true;
}

bool cStudioDocument::RunScriptFile(const std::string &path)
{
  if (!WinApp())
    return false;
  LuaClearLastError();
  if (WinApp()->MainScript().Include(path.c_str(), false))
    return true;
  // The error has gone to the trace and stays the last script error; the user who dropped the
  // file (or named it on the command line) is told once, in the script's own words.
  TellScriptFailed(path);
  return false;
}

bool cStudioDocument::SaveDocument(const std::string &path, bool withTextures, bool backup)
{
  if (saving) {
    // A save asked from inside another one (a box or a request of the first): the first save is
    // still writing, so this one is refused rather than interleaved with it.
    TracePrintf("%s\n", "A save is already under way: the second one is not started.");
    if (!backup)
      myErrorMsg("%s", "A save is already under way.");
    return false;
  }
  struct cSaveScope {
    cMainWin &main;
    bool &saving;
    bool wasBusy;
    cSaveScope(cMainWin &main, bool &saving) : main(main), saving(saving), wasBusy(main.busy)
    {
      main.busy = true;
      saving = true;
    }
    ~cSaveScope()
    {
      main.busy = wasBusy;
      saving = false;
    }
  } scope(main, saving);

  const std::string target = ProjectTargetName(path);
  const bool localFirst = !backup && (ProgramSettings().technoMask & kTechnoSaveLocalThenMove) != 0;
  const std::string written = localFirst ? MailCopyPath() : target;
  if (written.empty()) {
    myErrorMsg("%s", "There is no private folder for the local copy of the project.");
    return false;
  }
  std::string problem, error;
  std::vector<cVirtualArc::cLossyText> lossy;
  bool ok = SaveFileAtomically(
      written,
      [&](cVirtualArc &arc) {
        const bool done = WriteProject(main, arc, withTextures && !backup, &problem);
        lossy = arc.LossyTexts();
        return done;
      },
      &error, backup || localFirst || target == MailCopyPath());
  if (ok && localFirst) {
    ok = CopyFileAtomically(written, target, &error);
    ::unlink(written.c_str());
  }
  if (!ok) {
    const std::string why = problem.empty() ? error : problem;
    if (backup)
      TracePrintf("Automatic backup not written: %s\n", why.c_str());
    else
      myErrorMsg("%s", ("Erreur: " + target + " was not saved (" + why + "). The previous file is unchanged.").c_str());
    return false;
  }
  if (!backup) {
    ShowLossyTexts(lossy);
    if (CurrentSaveHook())
      CurrentSaveHook()(target);
  }
  return true;
}

bool cStudioDocument::SaveIfNamed()
{
  if (main.DocumentName().empty() || !SaveDocument(main.DocumentName(), false, false))
    return false;
  main.SetModified(false);
  return true;
}

bool cStudioDocument::SaveAs(bool withTextures)
{
  cDlgOpenMdltFile dialog;
  dialog.path = main.DocumentName();
  if (!dialog.DoSave(main.hWnd))
    return false;
  dialog.SaveLastDir();
  const std::string name = ProjectTargetName(dialog.path);
  if (!SaveDocument(name, withTextures, false))
    return false;
  main.SetDocumentName(name);
  RecentFilesAdd(name);
  main.SetModified(false);
  return true;
}

void cStudioDocument::OpenRecent(int index)
{
  if (index < 0 || index >= kRecentFileCount || !QuerySave())
    return;
  const std::string path = recent.entries[size_t(index)];
  if (path.empty())
    return;
  if (main.Document().OpenDocument(path, false))
    return;
  for (int i = 0; i < kRecentFileCount; ++i)
    if (recent.entries[size_t(i)] == path) {
      recent.Remove(i);
      break;
    }
  // The open's own box has named the file and said why.
  RecentFilesMenu();
  main.UpdateButtons();
}

void cStudioDocument::DuplicatePage()
{
  cPageWin *page = main.GetActivePage();
  if (!page)
    return;
  cMemArc copy;
  if (!page->WritePage(copy)) {
    myErrorMsg("%s", "This page cannot be copied.");
    return;
  }
  std::string name = main.PageName(main.SelectedTab()) + "'";
  while (main.FindPageByName(name))
    name += "'";
  const int previous = main.SelectedTab();
  const int kind = page->GetKind();
  if (!main.AddPage(kind, name, false)) {
    myErrorMsg("%s", "This page cannot be copied.");
    return;
  }
  const int added = main.PageCount() - 1;
  copy.Seek(0, 0);
  bool read = false;
  std::string reason;
  std::vector<mdlt::cMessageBoxRequest> said;
  {
    // The readers' reasons are held while the copy is read: the command says the first one, once,
    // after the read. What was read before the failure stays on the new page.
    mdlt::cMessageBoxHold readers(mdlt::cMessageBoxHold::Takes::TellingOnly);
    cAtomReadReasons stream;
    if (cPageWin *duplicate = main.PageAt(added))
      read = duplicate->ReadPage(copy);
    said = readers.Take();
    reason = stream.First();
  }
  main.ActivatePage(previous, false);
  main.SelectTab(added);
  main.ActivatePage(added, true);
  if (cPageWin *duplicate = main.PageAt(added))
    duplicate->RefreshView();
  if (!reason.empty())
    myErrorMsg("%s", reason.c_str());
  else if (!said.empty())
    mdlt::ShowMessageBoxWithDetails(said[0].text, said[0].caption, said[0].style, said[0].details);
  else if (!read)
    myErrorMsg("%s", "This page cannot be copied.");
}

std::string cStudioDocument::MailCopyPath() const
{
  const auto folder = PrivateStateFolder();
  return folder ? *folder + "/MODELITH.320" : std::string();
}

void cStudioDocument::RecentFilesLoad()
{
  recent.Load();
  RecentFilesMenu();
}

void cStudioDocument::RecentFilesMenu()
{
  if (HMENU menu = GetMenu(main.hWnd))
    recent.FillMenu(GetSubMenu(menu, 0));
  if (main.hWnd)
    DrawMenuBar(main.hWnd);
}

void cStudioDocument::RecentFilesAdd(const std::string &path)
{
  recent.Add(path);
  RecentFilesMenu();
}
