// The dialog that edits a page's information text in place. The dialogs live above the pages, so
// the program installs the editor; without one the text cannot be edited.
#pragma once

#include "cWin.h" // the window vocabulary

#include <string>

// Whose text is edited: it fixes the lengths stored.
enum class cInfoTextRole {
  Element, // an element's free text: cut at 8192 characters, empty for none
  Page,    // a page's information text: 2 to 2047 characters (longer ones cut), else none
};
// Edits `text` in a modal dialog over `owner`; true on OK. The text is replaced only when the user
// changed it, by the edit within the role's limits (empty: no text).
using cInfoTextEditor = bool (*)(HWND owner, cInfoTextRole role, std::string &text);
// Installs the editor (null: none); answers the one replaced.
cInfoTextEditor SetInfoTextEditor(cInfoTextEditor editor);
// Runs the installed editor; false without one.
bool EditInfoText(HWND owner, cInfoTextRole role, std::string &text);
