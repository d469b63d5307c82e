// The operations on the project as a whole: new, the save question, open, save (always atomic),
// save as, close, the mail copy, the recent files and page duplication.
#pragma once

#include "MainWin.h"
#include "RecentFiles.h"

#include <functional>
#include <string>

class cStudioDocument : public cMainDocument {
public:
  explicit cStudioDocument(cMainWin &main);

  bool SaveIfNamed() override;
  bool SaveAs(bool withTextures) override;
  bool OpenDocument(const std::string &path, bool quiet) override;
  bool RunScriptFile(const std::string &path) override;

  // Asks to save a modified project; false when the caller must stop (Cancel, or nothing saved).
  bool QuerySave();
  // A new project with the default pages; false when the save question stopped it.
  bool NewDocument();
  // Every page closed and the project unnamed; false when the save question stopped it.
  bool CloseDocument();
  // Writes the project to `path` (".320" added unless the name holds it). The file is replaced
  // atomically; a failure leaves the old file and is reported (traced only for the backup).
  // A backup is written without textures, without the local copy and without the save hook.
  bool SaveDocument(const std::string &path, bool withTextures, bool backup);
  // Opens recent entry `index` after the save question; an entry that cannot be opened leaves
  // the list with the box "Fichier <%s> est introuvable".
  void OpenRecent(int index);
  // The active page copied under its name followed by "'" (more while the name is taken).
  void DuplicatePage();

  // The copy sent by mail and the local copy of a save: in this user's private folder.
  std::string MailCopyPath() const;
  cRecentFiles &Recent() { return recent; }
  // The recent files in the File menu of the main window's menu.
  // Reads the recent files from the settings and rebuilds their menu items.
  void RecentFilesLoad();
  void RecentFilesMenu();
  void RecentFilesAdd(const std::string &path);

  bool Saving() const { return saving; }

private:
  cMainWin &main;
  cRecentFiles recent;
  bool saving = false;
};

// The target of a save: `path` with ".320" added unless it holds ".320" (any case).
std::string ProjectTargetName(const std::string &path);

// Runs after every successful save that is not the backup, with the saved path. The default runs
// the application script's "OnSave" function.
using SaveHook = std::function<void(const std::string &path)>;
SaveHook SetSaveHook(SaveHook hook);
