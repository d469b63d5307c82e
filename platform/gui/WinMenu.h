// Menus behind handles (items with flags, command ids, texts and submenus), popup menus shown
// with Qt, menu bars of windows, and accelerator tables.
#pragma once

#include "WinWindow.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mdlt::win {

HMENU CreateMenu();      // a menu bar
HMENU CreatePopupMenu(); // a popup
// Destroys the menu and its submenus; false for a dead handle.
bool DestroyMenu(HMENU);
bool IsMenu(HMENU);

// `flags`: MF_STRING, MF_SEPARATOR, MF_POPUP (then `idOrSubmenu` is the HMENU), MF_GRAYED,
// MF_DISABLED, MF_CHECKED, MF_OWNERDRAW, MF_BITMAP, MF_RIGHTJUSTIFY ... Texts are UTF-8, '&' marks
// the mnemonic and a TAB separates the accelerator text.
bool AppendMenu(HMENU, UINT flags, uintptr_t idOrSubmenu, const char *text);
bool InsertMenu(HMENU, UINT position, UINT flags, uintptr_t idOrSubmenu, const char *text); // MF_BYPOSITION
bool RemoveMenu(HMENU, UINT item, UINT flags); // keeps a submenu alive
bool DeleteMenu(HMENU, UINT item, UINT flags); // destroys a submenu

// One item as stored.
struct cMenuItem {
  UINT flags = 0;        // MF_* (without MF_BYPOSITION)
  UINT id = 0;           // command id (0 for separators and submenus)
  std::string text;
  HMENU submenu = nullptr;
  uintptr_t data = 0; // the item's data (MIIM_DATA)
};

int GetMenuItemCount(HMENU); // -1 for a dead handle
std::optional<cMenuItem> GetMenuItem(HMENU, UINT item, UINT flags); // MF_BYCOMMAND searches submenus too
// The command id at a position: -1 for a submenu or a position out of range (as an unsigned: 0xFFFFFFFF).
UINT GetMenuItemID(HMENU, int position);
HMENU GetSubMenu(HMENU, int position);
// The text of an item (at most count - 1 bytes into `buffer`); answers the length copied.
int GetMenuString(HMENU, UINT item, char *buffer, int count, UINT flags);
// Replaces the text of an item, keeping its id, submenu and state.
bool SetMenuItemText(HMENU, UINT item, UINT flags, const char *text);
UINT GetMenuState(HMENU, UINT item, UINT flags); // flags of the item; 0xFFFFFFFF when absent
UINT EnableMenuItem(HMENU, UINT item, UINT flags); // MF_GRAYED / MF_ENABLED; answers the old state
UINT CheckMenuItem(HMENU, UINT item, UINT flags);  // MF_CHECKED / MF_UNCHECKED

// Item information: the type (MFT_STRING, MFT_SEPARATOR, MFT_OWNERDRAW ...), state, id, submenu,
// data and text of an item, by position (`byPosition`) or by command (submenus searched too).
inline constexpr UINT MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_DATA = 0x20, MIIM_STRING = 0x40,
                      MIIM_FTYPE = 0x100;
inline constexpr UINT MFT_STRING = 0x0, MFT_BITMAP = MF_BITMAP, MFT_MENUBREAK = MF_MENUBREAK,
                      MFT_OWNERDRAW = MF_OWNERDRAW, MFT_RADIOCHECK = 0x200, MFT_SEPARATOR = MF_SEPARATOR,
                      MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;
inline constexpr UINT MFS_GRAYED = 0x3, MFS_DISABLED = MFS_GRAYED, MFS_CHECKED = MF_CHECKED, MFS_ENABLED = 0x0;
struct MENUITEMINFO {
  UINT cbSize = sizeof(MENUITEMINFO);
  UINT fMask = 0;
  UINT fType = 0;
  UINT fState = 0;
  UINT wID = 0;
  HMENU hSubMenu = nullptr;
  uintptr_t dwItemData = 0;
  char *dwTypeData = nullptr; // MIIM_STRING: the text (read: a buffer of cch bytes, or null to ask the length)
  UINT cch = 0;               // read: the buffer's size in, the text's length out
};
// Reads what fMask asks for; false for a dead menu, a missing item or a wrong cbSize.
bool GetMenuItemInfo(HMENU, UINT item, bool byPosition, MENUITEMINFO *info);
// Changes what fMask names: MIIM_FTYPE replaces the type (the text stays, a separator keeps no
// id), MIIM_STATE the grey and check state, MIIM_ID, MIIM_SUBMENU, MIIM_DATA, MIIM_STRING.
bool SetMenuItemInfo(HMENU, UINT item, bool byPosition, const MENUITEMINFO *info);

// The menu bar of a top-level window (shown by the window's widget when it is a main window).
// SetMenu shows the bar above the window's client area (which shrinks by its height: WM_SIZE).
bool SetMenu(HWND, HMENU);
HMENU GetMenu(HWND);
// Shows the menu bar's items again after the program changed them.
bool DrawMenuBar(HWND);

// Shows a popup menu at a screen position and waits for the choice. With TPM_RETURNCMD the
// chosen command id is answered (0: none); without it the id is sent to `owner` as WM_COMMAND
// and the answer is nonzero when something was chosen. The position is the menu's top-left corner,
// or by TPM_RIGHTALIGN / TPM_CENTERALIGN its right or middle and by TPM_BOTTOMALIGN /
// TPM_VCENTERALIGN its bottom or middle.
int TrackPopupMenu(HMENU, UINT flags, int x, int y, HWND owner);
// Who shows popup menus: Qt's menu by default; tests and scripted runs install their own
// chooser, which answers the command id chosen (0 = none). Answers the one it replaces.
using PopupMenuPresenter = std::function<UINT(HMENU menu, POINT at)>;
PopupMenuPresenter SetPopupMenuPresenter(PopupMenuPresenter presenter);

// Accelerators: a key with modifiers and the command it sends.
struct cAccelerator {
  BYTE flags = FVIRTKEY; // FVIRTKEY | FSHIFT | FCONTROL | FALT
  WORD key = 0;          // virtual-key code (FVIRTKEY) or character
  WORD command = 0;
};
HACCEL CreateAcceleratorTable(const std::vector<cAccelerator> &entries);
bool DestroyAcceleratorTable(HACCEL);
std::vector<cAccelerator> AcceleratorEntries(HACCEL);
// The command of a key press (virtual key, Shift/Ctrl/Alt held) in a table; 0 when none.
WORD FindAccelerator(HACCEL, int virtualKey, bool shift, bool control, bool alt);
// The accelerator step for a key press with the modifiers given: WM_COMMAND (command, 1, 0) sent to
// `window` unless the command's item of its menu is greyed (the key is taken either way); 0 when no
// entry matches. TranslateAccelerator (WinCommCtrl.h) is this step for a message.
int TranslateAcceleratorVirtualKey(HWND window, HACCEL table, int virtualKey, bool shift, bool control, bool alt);

} // namespace mdlt::win
