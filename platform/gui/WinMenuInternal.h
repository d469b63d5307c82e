// Inside the window layer: menus shown with Qt.
#pragma once

#include "WinMenu.h"

#include <functional>

class QAction;
class QMenu;

namespace mdlt::win::detail {

// Adds an owner-drawn item of `itemMenu` to a Qt menu: `owner` measures it (WM_MEASUREITEM) and
// draws it (WM_DRAWITEM) whenever Qt shows it. Choosing it closes the menus and calls `chosen`
// with the item's id. Separators show as drawn and cannot be chosen. When the owner does not
// answer the measuring nothing is added (null): the item is then shown as a plain one, so that
// a window that draws no menus never shows invisible items.
QAction *AddOwnerDrawnMenuItem(QMenu *menu, HWND owner, HMENU itemMenu, const cMenuItem &item,
                               std::function<void(UINT)> chosen);

} // namespace mdlt::win::detail
