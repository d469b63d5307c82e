// The library dialogs of the pages and the browser: saving an element or an alias (173), the
// libraries of the database (175) with their check and update progress (227) and the import
// (228), and the two-list manager (148).
#pragma once

#include "cWin.h" // the window vocabulary

#include <string>

class cAtom;

// Saves `element` (the page's placed copy) under a name the user types; `library` gets the library
// chosen. True only when the element was stored (a cancelled dialog or a failed write: false).
bool RunSaveArchiveDialog(HWND owner, cAtom &element, bool is3D, float scale, std::string &library);
// Saves an alias of `element` (the browser's loaded object, named after its key) under a new name;
// true when it was stored.
bool RunSaveAliasDialog(HWND owner, const cAtom &element, bool is3D, std::string &library);
// The libraries dialog and the manager of the dimension.
void RunLibrariesDialog(HWND owner, bool is3D);
void RunLibraryManager(HWND owner, bool is3D);

// Puts the library dialogs behind the pages' commands (40071, 40073, 32795): the dialogs installed
// so far keep the page's other dialogs.
void InstallLibraryPageDialogs();
