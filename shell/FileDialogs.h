// File dialogs: one family of classes around the open and save dialogs. Each class gives its filter,
// its initial folder and the settings value that keeps its last folder.
#pragma once

#include "cWin.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QFileDialog;

// One filter entry: a description and its patterns separated by ';' ("*.BMP;*.GIF").
using FileFilter = std::pair<std::string, std::string>;

// The filter text in the system's form (description, NUL, patterns, NUL, ..., a final NUL) as a list.
std::vector<FileFilter> ParseFileFilter(std::string_view systemForm);
// True when `name` matches one of the ';'-separated patterns, letters compared regardless of case.
bool FileFilterMatches(std::string_view patterns, std::string_view name);
// A pattern that matches the same names whatever the case of their letters ("*.JPG" -> "*.[jJ][pP][gG]").
std::string CaseBlindPattern(std::string_view pattern);

// What a dialog asks of the user.
struct FileDialogRequest {
  bool save = false;
  HWND owner = nullptr;
  std::vector<FileFilter> filters;
  std::string folder;       // where the dialog opens
  std::string proposedName; // a name (or path) proposed to the user; may be empty
  std::string title;        // empty: the default title
  bool helpButton = false;
  bool executablesOnly = false; // only programs (files the user may run) are listed and taken
};
struct FileDialogAnswer {
  std::string path;    // the chosen full path
  int filterIndex = 1; // 1-based entry of the filter in use
};
// Shows the dialog; nothing when the user cancelled.
using FileChooser = std::function<std::optional<FileDialogAnswer>(const FileDialogRequest &)>;
// Installs the chooser every dialog runs through (tests); an empty one restores the Qt dialog.
void SetFileChooser(FileChooser chooser);
// The Qt dialog a request makes (not shown): filters matching regardless of case, a Help button
// that sends FileDialogHelpMessage() to the owner when asked.
std::unique_ptr<QFileDialog> MakeQtFileDialog(const FileDialogRequest &request);
// The number (from 1) of the file type chosen in such a dialog; 1 when none is.
int QtDialogFilterNumber(const QFileDialog &dialog);

// The message a dialog's Help button sends to its owner (the system's "commdlg_help").
UINT FileDialogHelpMessage();

// Where the dialogs that start in "the current folder" open: the folder of the last file chosen
// through any dialog (the process's working folder at first). The process's folder never moves.
std::string FileDialogFolder();
void SetFileDialogFolder(const std::string &folder);

// Seams to the model exchange library, installed at start-up: the import filter in the system's
// form, and the export formats (description, extension) in the library's order.
void SetImportFilterBuilder(std::function<std::string()> builder);
void SetExportFormatLister(std::function<std::vector<std::pair<std::string, std::string>>()> lister);

class cDlgOpenFile {
public:
  cDlgOpenFile() = default;
  virtual ~cDlgOpenFile() = default;

  // Run the dialogs; true when the user chose a file (path in `path`, name in `fileTitle`).
  bool DoOpen(HWND owner);
  bool DoSave(HWND owner);
  // Stores the dialog folder under the class's last-folder value.
  void SaveLastDir();

  std::string path;      // in: a name proposed to the user; out: the chosen path
  std::string fileTitle; // out (open only): the chosen file's name
  std::string title;     // the dialog's title (80 characters used); empty: the default
  bool help = true;      // shows a Help button
  int filterIndex = 1;   // out: the 1-based filter entry in use

  virtual std::string GetFilter() = 0;                // the system's form
  virtual std::optional<std::string> GetInitialDir(); // nothing: the dialog folder
  virtual const char *GetLastDirValue() = 0;
  virtual bool ExecutablesOnly() { return false; }

protected:
  bool Run(HWND owner, bool save);
  std::string generatedFilter;
};

class cDlgOpenMdltFile : public cDlgOpenFile {
public:
  std::string GetFilter() override;
  std::optional<std::string> GetInitialDir() override; // the last folder, else the user's documents
  const char *GetLastDirValue() override { return "MDLT_LAST_DIR"; }
};

class cDlgOpenMdltTemplate : public cDlgOpenMdltFile {
public:
  const char *GetLastDirValue() override { return "TPL_LAST_DIR"; }
  // Titled after the menu's command "new project based on another", then the folder is kept.
  bool Run(HWND mainWindow);
};

// The command the template dialog takes its title from.
inline constexpr UINT kNewFromTemplateCommand = 40295;
// The title the template dialog finds in `menu` (empty when the command is absent).
std::string TemplateDialogTitle(HMENU menu);
// The title of a dialog named after a command of `menu`: the top-level popup's text, `separator` and the
// command's path inside it (or the top-level item's own text), cut at its tab and "..", '&'
// removed, at most 80 characters; empty when no item carries the command.
std::string MenuDialogTitle(HMENU menu, UINT command, const char *separator);

class cDlgOpenMDB : public cDlgOpenFile {
public:
  std::string GetFilter() override; // after the database provider setting
  const char *GetLastDirValue() override { return "MDLT_LAST_DIR"; }
};

// Programs here carry no extension: the dialog lists the files the user may run.
class cDlgOpenExe : public cDlgOpenFile {
public:
  std::string GetFilter() override;
  const char *GetLastDirValue() override { return "MDLT_LAST_DIR"; }
  bool ExecutablesOnly() override { return true; }
};

class cDlgOpenImage : public cDlgOpenFile {
public:
  std::string GetFilter() override;
  const char *GetLastDirValue() override { return "MDLT_DIR_IMAGE"; }
};

class cDlgSaveJPG : public cDlgOpenFile {
public:
  std::string GetFilter() override;
  const char *GetLastDirValue() override { return "MDLT_DIR_IMAGE"; }
};

class cDlgOpenSQlite : public cDlgOpenFile {
public:
  std::string GetFilter() override;
  const char *GetLastDirValue() override { return "MDLT_DIR_SQLITE"; }
};

class cDlgSaveTex : public cDlgOpenFile {
public:
  std::string GetFilter() override;
  std::optional<std::string> GetInitialDir() override; // the program folder's "TEXTURE"
  const char *GetLastDirValue() override { return "MDLT_DIR_TEX"; }
};

// The texture folder of the drawing layer, installed at start-up (empty: the program folder).
void SetTextureFolderSource(std::function<std::string()> source);

class cDlgChooseTextureEx : public cDlgSaveTex {
public:
  std::string GetFilter() override;
  std::optional<std::string> GetInitialDir() override; // the texture folder
};

class cDlgChooseIMPORT : public cDlgOpenFile {
public:
  std::string GetFilter() override;
  const char *GetLastDirValue() override { return "MDLT_DIR_IMPORT"; }
};

// Entry 1 is OBJ and entry 2 DXF, written by the program itself; the library's formats follow.
class cDlgChooseEXPORT : public cDlgOpenFile {
public:
  std::string GetFilter() override; // built once per process
  const char *GetLastDirValue() override { return "MDLT_DIR_IMPORT"; }
};

class cDlgOpenAny : public cDlgOpenFile {
public:
  // A script's filter; the dialog then shows no Help button.
  void SetFilter(const std::string &description, const std::string &patterns);
  std::string GetFilter() override;
  const char *GetLastDirValue() override { return "MDLT_DIR_OPENFILE"; }
};
