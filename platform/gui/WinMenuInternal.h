// Inside the window layer: menus shown with Qt.
#pragma once

#include "WinMenu.h"

#include <functional>

class QAction;
class QMenu;

namespace mdlt::win::detail {

// Adds an owner-drawn item of `itemMenu` to a Qt menu: `owner` measures it (WM_MEASUREITEM) and
// draws it (WM_DRAWITEM) whenever Qt shows it. Choosing it closes the menus and calls `chosen`
// with the item's id. Separators show as drawn and cannot be chosen. The item takes the size the
// owner leaves in the MEASUREITEMSTRUCT, whatever the owner answers (as on Windows); an owner that
// does not measure leaves one line of the menu's font. Answers the item's action.
QAction *AddOwnerDrawnMenuItem(QMenu *menu, HWND owner, HMENU itemMenu, const cMenuItem &item,
                               std::function<void(UINT)> chosen);

} // namespace mdlt::win::detail
