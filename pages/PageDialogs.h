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
