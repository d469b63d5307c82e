// The page dialogs the main window's commands run: a new page of a chosen kind, renaming the
// current page and moving its tab, and the project file a new document is based on. They work on
// the installed main window (PageMainWindow()); the caller marks the document modified after a
// dialog that answered true.
#pragma once

#include <optional>
#include <string>

class cPageMainWindow;

// The new-page dialog: on OK a page of the chosen kind is made (through the page factories),
// given its window, tab and name, and activated. True on OK (also when the page's window could
// not be made), false on Cancel or without a main window.
bool RunNewPageDialog(cPageMainWindow &main);

// The rename dialog over the current page (the document must have a page): on OK the tab and the
// page window get the new name. Tab moves made with "<" and ">" stay, also after Cancel. True on OK.
bool RunRenamePageDialog(cPageMainWindow &main);

// The project file a new document is based on, started in the folder kept in "TPL_LAST_DIR"
// (the program folder when missing); on OK that folder is kept again. std::nullopt on Cancel.
std::optional<std::string> RunTemplateDialog(cPageMainWindow &main);

// Adds the pages' dialogs and texts to the resource catalogue (once).
void EnsurePagesResources();

// Name rules shared by both dialogs.
inline constexpr int kPageNameMaxChars = 31;
// `name` cut to at most 31 characters (never inside a UTF-8 sequence).
std::string CutPageName(const std::string &name);
// True when `name` is not empty and no page other than the one of tab `skipIndex` (-1: none) has
// it, comparing the page windows' texts (their first 39 characters) without regard to case.
bool PageNameFree(cPageMainWindow &main, const std::string &name, int skipIndex);

// ---- the start of the folder browser ----------------------------------------------------------------
// What the settings dialog's folder buttons need of a folder browser to start it on a folder: the
// window layer's browser implements it (there is none yet; tests use a double).
class cFolderBrowser {
public:
  virtual ~cFolderBrowser() = default;
  virtual void SelectFolder(const std::string &folder) = 0; // selects it in the tree
  virtual void ExpandSelection() = 0;                       // opens the selected folder's branch
  virtual void SetStatusText(const std::string &text) = 0;  // the line above the tree
};
enum class FolderBrowserEvent { Created, SelectionChanged };
// The browser's callback: once created it selects and opens `startFolder`; on each change of the
// selection it shows `startFolder` as its status text. Nothing without a start folder. Paths are
// used as they are ('/' stays the separator here).
void FolderBrowserStart(cFolderBrowser &browser, FolderBrowserEvent event, const char *startFolder);
