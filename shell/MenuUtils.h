// Popup menus shown under a button or built from a list of texts, the path of a command through
// a menu tree and the text of a command of the main window's menu.
#pragma once

#include "cWin.h"

#include <initializer_list>
#include <string>

// Shows `menu` at `at` (screen coordinates), or at the cursor; over a "BUTTON" window the menu
// opens at the button's bottom-left corner (below) or top-right corner. Answers the chosen command
// id, 0 for none. With icons the items are made owner-drawn when the menu skin is on
// (cMenuBitmap::SetOwnerDraw), for the main window's menu painter.
UINT PopupMenuAtButton(HMENU menu, const POINT *at, bool below, bool withIcons);

// Builds a popup from texts (at most 32; "" or "-..." a separator; a leading number gives the
// item's number, else the running count), greys the items whose bit of `greyedMask` is set,
// translates it through the section "MENU " + menuName and shows it. Answers the chosen number, 0
// for none.
int PopupMenuFromList(uint32_t greyedMask, const char *menuName, std::initializer_list<const char *> texts);

// Writes the item texts from the top of `menu` down to the command, joined by " - " and cleaned
// (MenuTextClean); false when no item carries the command (`out` then holds partial text).
bool MenuPathOfCommand(HMENU menu, UINT command, std::string &out, bool shortForm);

// The text of a command of the main window's menu (cut at its tab and "..", '&' removed), "?"
// when no item carries it; the shared buffer is overwritten by the next call.
const char *GetMenuCommandText(UINT command);
std::string GetMenuCommandTextString(UINT command);
