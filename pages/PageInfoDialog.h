// The dialog that edits a page's information text in place. The dialogs live above the pages, so
// the program installs the editor; without one the text cannot be edited.
#pragma once

#include "cWin.h" // the window vocabulary

#include <string>

// Edits `text` in a modal dialog over `owner`; true on OK (the text then holds the edit).
using cInfoTextEditor = bool (*)(HWND owner, std::string &text);
// Installs the editor (null: none); answers the one replaced.
cInfoTextEditor SetInfoTextEditor(cInfoTextEditor editor);
// Runs the installed editor; false without one.
bool EditInfoText(HWND owner, std::string &text);
