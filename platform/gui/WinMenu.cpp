// Menus, popup menus through Qt, menu bars and accelerator tables.
#include "WinMenu.h"

#include "WinCommCtrl.h"
#include "WinInternal.h"
#include "WinMenuInternal.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <cstring>
#include <memory>
#include <unordered_map>

namespace mdlt::win {

using namespace detail;

namespace {

// One menu behind a handle. The items are stored by value in display order, so an insert or erase
// can move them: a pointer from FindItem is good only until the list changes.
struct cMenuRecord {
  bool bar = false;
  std::vector<cMenuItem> items;
};

// State shared by the functions below. The menus are owned here; elsewhere a menu is named by its
// handle alone and looked up again through Menu(), so a destroyed one is noticed.
struct cMenuTables {
  std::unordered_map<uintptr_t, std::unique_ptr<cMenuRecord>> menus;
  std::unordered_map<uintptr_t, std::vector<cAccelerator>> accelerators;
  // Holds handles without owning them. DestroyMenu leaves entries here, which is why GetMenu
  // checks that the handle is still a live menu.
  std::unordered_map<uintptr_t, HMENU> windowMenus; // HWND -> menu bar
  // One counter serves menus and accelerator tables, and numbers are not handed out again: a stale
  // handle fails its lookup instead of reaching a newer object.
  uintptr_t next = 0x20000;
  // Empty means that QtPresent shows the popups.
  PopupMenuPresenter presenter;
};

cMenuTables &MenuTables()
{
  static cMenuTables tables;
  return tables;
}

// Answers null for a null or destroyed handle, so callers test this one result instead of the
// handle.
cMenuRecord *Menu(HMENU h)
{
  auto &t = MenuTables();
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(h));
  return it == t.menus.end() ? nullptr : it->second.get();
}

HMENU NewMenu(bool bar)
{
  auto &t = MenuTables();
  auto handle = reinterpret_cast<HMENU>(t.next++);
  auto m = std::make_unique<cMenuRecord>();
  m->bar = bar;
  t.menus[reinterpret_cast<uintptr_t>(handle)] = std::move(m);
  return handle;
}

// Finds an item by position or by command (searching submenus depth first).
cMenuItem *FindItem(HMENU h, UINT item, UINT flags, HMENU *owner = nullptr, size_t *index = nullptr)
{
  cMenuRecord *m = Menu(h);
  if (!m)
    return nullptr;
  // By position only this menu's own items count, and submenus are not entered. With three items,
  // positions 0 to 2 are valid.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size())
      return nullptr;
    if (owner)
      *owner = h;
    if (index)
      *index = item;
    return &m->items[item];
  }
  // By command the first match in depth-first order wins: an item inside a popup at index 0 is
  // found before one with the same id at index 1. `owner` and `index` then name the menu that
  // directly holds the item, which may be a submenu of `h`.
  for (size_t i = 0; i < m->items.size(); ++i) {
    cMenuItem &it = m->items[i];
    // Separators and popup entries are made with id 0, so without these tests a search for command
    // 0 could answer one of them.
    if (!it.submenu && !(it.flags & MF_SEPARATOR) && it.id == item) {
      if (owner)
        *owner = h;
      if (index)
        *index = i;
      return &it;
    }
    if (it.submenu)
      if (cMenuItem *found = FindItem(it.submenu, item, flags, owner, index))
        return found;
  }
  return nullptr;
}

cMenuItem MakeItem(UINT flags, uintptr_t idOrSubmenu, const char *text)
{
  cMenuItem item;
  // MF_BYPOSITION tells how the caller addressed the place, not what the item is, so it is not
  // stored.
  item.flags = flags & ~MF_BYPOSITION;
  // The same argument is a submenu handle or a command id depending on MF_POPUP; a separator takes
  // neither and keeps id 0.
  if (flags & MF_POPUP)
    item.submenu = reinterpret_cast<HMENU>(idOrSubmenu);
  else if (!(flags & MF_SEPARATOR))
    item.id = static_cast<UINT>(idOrSubmenu);
  if (text && !(flags & MF_SEPARATOR))
    item.text = text;
  return item;
}

// ---------------------------------------------------------------------------------------------
// Qt presentation

void FillQtMenu(QMenu *q, HMENU h, HWND owner, UINT *chosen)
{
  cMenuRecord *m = Menu(h);
  if (!m)
    return;
  for (const cMenuItem &item : m->items) {
    // This comes before the separator test so that an owner-drawn separator is drawn by its owner
    // too. Popup entries, and items without a live owner window, fall through to Qt's own look.
    if ((item.flags & MF_OWNERDRAW) && !item.submenu && IsWindow(owner) &&
        AddOwnerDrawnMenuItem(q, owner, h, item, [chosen](UINT id) { *chosen = id; }))
      continue;
    if (item.flags & MF_SEPARATOR) {
      q->addSeparator();
      continue;
    }
    const QString full = QString::fromUtf8(item.text.c_str());
    // The text splits at the first TAB: "Open\tCtrl+O" gives the label "Open" and, below, the
    // shortcut "Ctrl+O".
    const QString label = full.section('\t', 0, 0);
    if (item.submenu) {
      QMenu *sub = q->addMenu(label);
      sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
      FillQtMenu(sub, item.submenu, owner, chosen);
      continue;
    }
    QAction *a = q->addAction(label);
    if (full.contains('\t'))
      a->setShortcut(QKeySequence(full.section('\t', 1), QKeySequence::NativeText));
    a->setShortcutVisibleInContextMenu(true);
    // QtPresent reads the id back from here once the user has chosen.
    a->setData(static_cast<uint>(item.id));
    a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
    // Qt may toggle a checkable action when it is chosen, but these actions belong to a menu built
    // for one showing. The stored MF_CHECKED changes only through the menu functions.
    if (item.flags & MF_CHECKED) {
      a->setCheckable(true);
      a->setChecked(true);
    }
  }
}

UINT QtPresent(HMENU h, POINT at, HWND owner, UINT flags)
{
  QMenu menu;
  UINT chosen = 0; // an owner-drawn item chosen
  FillQtMenu(&menu, h, owner, &chosen);
  // The point is the menu's left, centre or right, and its top, middle or bottom, by the flags.
  const QSize size = menu.sizeHint();
  // The size hint is meaningful only after the menu is filled. For a menu 200 wide at x = 500,
  // TPM_RIGHTALIGN puts the left edge at 300 and TPM_CENTERALIGN at 400.
  QPoint corner(at.x, at.y);
  if (flags & TPM_RIGHTALIGN)
    corner.rx() -= size.width();
  else if (flags & TPM_CENTERALIGN)
    corner.rx() -= size.width() / 2;
  if (flags & TPM_BOTTOMALIGN)
    corner.ry() -= size.height();
  else if (flags & TPM_VCENTERALIGN)
    corner.ry() -= size.height() / 2;
  QAction *action = menu.exec(corner);
  // Owner-drawn actions carry no data, so their id arrives through `chosen`; plain items answer
  // through the action. A menu closed without a choice gives a null action and thus 0.
  return chosen ? chosen : action ? action->data().toUInt() : 0;
}

} // namespace

HMENU CreateMenu() { return NewMenu(true); }
HMENU CreatePopupMenu() { return NewMenu(false); }

bool DestroyMenu(HMENU h)
{
  auto &t = MenuTables();
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.menus.end())
    return false;
  // The record leaves the table before its submenus are destroyed. The local pointer keeps the
  // items alive during the loop, and a submenu that leads back to this menu finds a dead handle
  // and stops.
  std::unique_ptr<cMenuRecord> m = std::move(it->second);
  t.menus.erase(it);
  for (const cMenuItem &item : m->items)
    if (item.submenu)
      DestroyMenu(item.submenu);
  return true;
}

bool IsMenu(HMENU h) { return Menu(h) != nullptr; }

bool AppendMenu(HMENU h, UINT flags, uintptr_t idOrSubmenu, const char *text)
{
  cMenuRecord *m = Menu(h);
  if (!m || ((flags & MF_POPUP) && !Menu(reinterpret_cast<HMENU>(idOrSubmenu))))
    return false;
  m->items.push_back(MakeItem(flags, idOrSubmenu, text));
  return true;
}

bool InsertMenu(HMENU h, UINT position, UINT flags, uintptr_t idOrSubmenu, const char *text)
{
  cMenuRecord *m = Menu(h);
  if (!m || ((flags & MF_POPUP) && !Menu(reinterpret_cast<HMENU>(idOrSubmenu))))
    return false;
  // The end is the default place: with three items, position 1 inserts before the second and
  // position 7 appends.
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    if (position < m->items.size())
      at = position;
  } else {
    HMENU owner = nullptr;
    size_t index = 0;
    // The index counts within the menu that holds the match, so it is used only when that menu is
    // `h` itself.
    if (FindItem(h, position, 0, &owner, &index) && owner == h)
      at = index;
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), MakeItem(flags, idOrSubmenu, text));
  return true;
}

static bool Remove(HMENU h, UINT item, UINT flags, bool destroySub)
{
  HMENU owner = nullptr;
  size_t index = 0;
  cMenuItem *found = FindItem(h, item, flags, &owner, &index);
  if (!found)
    return false;
  // Copied before the erase, because `found` points into the list that is about to change.
  HMENU sub = found->submenu;
  Menu(owner)->items.erase(Menu(owner)->items.begin() + static_cast<std::ptrdiff_t>(index));
  if (destroySub && sub)
    DestroyMenu(sub);
  return true;
}

bool RemoveMenu(HMENU h, UINT item, UINT flags) { return Remove(h, item, flags, false); }
bool DeleteMenu(HMENU h, UINT item, UINT flags) { return Remove(h, item, flags, true); }

int GetMenuItemCount(HMENU h)
{
  cMenuRecord *m = Menu(h);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// Answers a copy: changing it does not touch the menu, and it stays valid when the menu changes or
// is destroyed.
std::optional<cMenuItem> GetMenuItem(HMENU h, UINT item, UINT flags)
{
  if (cMenuItem *found = FindItem(h, item, flags))
    return *found;
  return std::nullopt;
}

UINT GetMenuItemID(HMENU h, int position)
{
  cMenuRecord *m = Menu(h);
  // 0xFFFFFFFF stands for a popup entry, a bad position or a dead handle. A separator is none of
  // these and answers its stored id, normally 0.
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size() || m->items[position].submenu)
    return 0xFFFFFFFFu;
  return m->items[position].id;
}

HMENU GetSubMenu(HMENU h, int position)
{
  cMenuRecord *m = Menu(h);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
    return nullptr;
  return m->items[position].submenu;
}

int GetMenuString(HMENU h, UINT item, char *buffer, int count, UINT flags)
{
  cMenuItem *found = FindItem(h, item, flags);
  if (!found)
    return 0;
  return detail::CopyOut(found->text, buffer, count);
}

bool SetMenuItemText(HMENU h, UINT item, UINT flags, const char *text)
{
  cMenuItem *found = FindItem(h, item, flags);
  if (!found || (found->flags & MF_SEPARATOR))
    return false;
  found->text = text ? text : "";
  return true;
}

UINT GetMenuState(HMENU h, UINT item, UINT flags)
{
  cMenuItem *found = FindItem(h, item, flags);
  if (!found)
    return 0xFFFFFFFFu;
  // For a popup the item count goes into the bits from 8 upwards: a submenu with three items adds
  // 3 << 8 = 0x300 to the flags. Callers must test for MF_POPUP before they read those bits as
  // flags.
  UINT state = found->flags & ~MF_POPUP;
  if (found->submenu)
    state |= MF_POPUP | (static_cast<UINT>(GetMenuItemCount(found->submenu)) << 8);
  return state;
}

UINT EnableMenuItem(HMENU h, UINT item, UINT flags)
{
  cMenuItem *found = FindItem(h, item, flags);
  if (!found)
    return 0xFFFFFFFFu;
  // Only the grey and disabled bits are replaced, so MF_ENABLED, which has neither, clears both.
  // The check mark and type survive.
  const UINT old = found->flags & (MF_GRAYED | MF_DISABLED);
  found->flags = (found->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

UINT CheckMenuItem(HMENU h, UINT item, UINT flags)
{
  cMenuItem *found = FindItem(h, item, flags);
  if (!found)
    return 0xFFFFFFFFu;
  const UINT old = found->flags & MF_CHECKED;
  found->flags = (found->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

namespace {

// The part of the flags that MIIM_FTYPE reads and replaces. Both directions use this mask, so
// setting a type leaves the grey, check and popup bits alone.
constexpr UINT kTypeBits = MFT_BITMAP | MF_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW | MFT_RADIOCHECK | MFT_SEPARATOR |
                           MFT_RIGHTJUSTIFY;

} // namespace

bool GetMenuItemInfo(HMENU h, UINT item, bool byPosition, MENUITEMINFO *info)
{
  if (!info || info->cbSize != sizeof(MENUITEMINFO))
    return false;
  cMenuItem *found = FindItem(h, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!found)
    return false;
  if (info->fMask & MIIM_FTYPE)
    info->fType = found->flags & kTypeBits;
  // Grey and disabled read as one state: either stored bit answers the whole of MFS_GRAYED.
  if (info->fMask & MIIM_STATE)
    info->fState = ((found->flags & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0) | (found->flags & MF_CHECKED) |
                   (found->flags & MF_DEFAULT);
  if (info->fMask & MIIM_ID)
    info->wID = found->id;
  if (info->fMask & MIIM_SUBMENU)
    info->hSubMenu = found->submenu;
  if (info->fMask & MIIM_DATA)
    info->dwItemData = found->data;
  // With a buffer, `cch` goes in as its size and comes out as the length copied. Without one it is
  // the text's length in bytes, 4 for "Open", so the caller must add one for the terminator before
  // allocating.
  if (info->fMask & MIIM_STRING) {
    if (info->dwTypeData && info->cch > 0)
      info->cch = static_cast<UINT>(detail::CopyOut(found->text, info->dwTypeData, static_cast<int>(info->cch)));
    else
      info->cch = static_cast<UINT>(found->text.size());
  }
  return true;
}

bool SetMenuItemInfo(HMENU h, UINT item, bool byPosition, const MENUITEMINFO *info)
{
  if (!info || info->cbSize != sizeof(MENUITEMINFO))
    return false;
  cMenuItem *found = FindItem(h, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  // Every check comes before the first change, so a refused call leaves the item as it was.
  if (!found || ((info->fMask & MIIM_SUBMENU) && info->hSubMenu && !IsMenu(info->hSubMenu)))
    return false;
  if (info->fMask & MIIM_FTYPE) {
    found->flags = (found->flags & ~kTypeBits) | (info->fType & kTypeBits);
    if (found->flags & MF_SEPARATOR)
      found->id = 0;
  }
  // Either bit of MFS_GRAYED stores MF_GRAYED. All four state bits are cleared first, so a state
  // left out of `fState` is switched off.
  if (info->fMask & MIIM_STATE)
    found->flags = (found->flags & ~(MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT)) |
                   ((info->fState & MFS_GRAYED) ? MF_GRAYED : 0) | (info->fState & (MF_CHECKED | MF_DEFAULT));
  if (info->fMask & MIIM_ID)
    found->id = info->wID;
  // MF_POPUP follows the handle so that flags and submenu agree; a null handle makes the entry a
  // plain item. The submenu replaced is not destroyed and stays with the caller.
  if (info->fMask & MIIM_SUBMENU) {
    found->submenu = info->hSubMenu;
    found->flags = info->hSubMenu ? (found->flags | MF_POPUP) : (found->flags & ~MF_POPUP);
  }
  if (info->fMask & MIIM_DATA)
    found->data = info->dwItemData;
  if (info->fMask & MIIM_STRING)
    found->text = info->dwTypeData ? info->dwTypeData : "";
  return true;
}

bool SetMenu(HWND h, HMENU menu)
{
  if (!IsWindow(h) || (menu && !IsMenu(menu)))
    return false;
  // A null menu is stored as well, and GetMenu then answers null. The previous menu is not
  // destroyed.
  MenuTables().windowMenus[reinterpret_cast<uintptr_t>(h)] = menu;
  ShowMenuBar(h, menu);
  return true;
}

HMENU GetMenu(HWND h)
{
  if (!IsWindow(h))
    return nullptr;
  auto &t = MenuTables();
  auto it = t.windowMenus.find(reinterpret_cast<uintptr_t>(h));
  return it == t.windowMenus.end() || !IsMenu(it->second) ? nullptr : it->second;
}

PopupMenuPresenter SetPopupMenuPresenter(PopupMenuPresenter presenter)
{
  auto &t = MenuTables();
  PopupMenuPresenter old = std::move(t.presenter);
  t.presenter = std::move(presenter);
  return old;
}

int TrackPopupMenu(HMENU h, UINT flags, int x, int y, HWND owner)
{
  if (!IsMenu(h))
    return 0;
  auto &t = MenuTables();
  // The owner sets the popup's checks and greys first, as on Windows.
  if (IsWindow(owner))
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), 0);
  // The owner's handler has just run and may have destroyed the menu, so the handle is checked
  // again.
  if (!IsMenu(h))
    return 0;
  // An installed presenter receives only the menu and the point; the alignment flags take effect
  // in QtPresent alone.
  const UINT chosen = t.presenter ? t.presenter(h, POINT{x, y}) : QtPresent(h, POINT{x, y}, owner, flags);
  // The menu has closed: WM_MENUSELECT with 0xFFFF and no menu, as Windows ends its menu loop.
  if (IsWindow(owner))
    SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  if (flags & TPM_RETURNCMD)
    return static_cast<int>(chosen);
  // Posted, not sent: TrackPopupMenu returns before the owner handles the command. The high word 0
  // marks a menu choice, where an accelerator has 1.
  if (chosen && owner && !(flags & TPM_NONOTIFY))
    PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return chosen ? 1 : 0;
}

HACCEL CreateAcceleratorTable(const std::vector<cAccelerator> &entries)
{
  auto &t = MenuTables();
  auto handle = reinterpret_cast<HACCEL>(t.next++);
  t.accelerators[reinterpret_cast<uintptr_t>(handle)] = entries;
  return handle;
}

bool DestroyAcceleratorTable(HACCEL h) { return MenuTables().accelerators.erase(reinterpret_cast<uintptr_t>(h)) > 0; }

// Answers a copy, so a caller's loop stays valid even if the table is destroyed meanwhile; a dead
// handle gives an empty list.
std::vector<cAccelerator> AcceleratorEntries(HACCEL h)
{
  auto &t = MenuTables();
  auto it = t.accelerators.find(reinterpret_cast<uintptr_t>(h));
  return it == t.accelerators.end() ? std::vector<cAccelerator>{} : it->second;
}

WORD FindAccelerator(HACCEL h, int vk, bool shift, bool control, bool alt)
{
  for (const cAccelerator &a : AcceleratorEntries(h)) {
    if (!(a.flags & FVIRTKEY) || a.key != vk)
      continue;
    // Modifiers must match exactly: an entry for Ctrl+S does not answer Ctrl+Shift+S. The casts to
    // bool are needed because the flags are single bits with different values.
    if (bool(a.flags & FSHIFT) == shift && bool(a.flags & FCONTROL) == control && bool(a.flags & FALT) == alt)
      return a.command;
  }
  return 0;
}

} // namespace mdlt::win

namespace mdlt::win {

namespace {

// The popups on the way to the item of `command` hear WM_INITMENUPOPUP, outermost first, with
// their positions in their parents, as when the user opens them: the program sets the item's
// state there. Answers whether `menu` holds the item.
bool InitPopupsTo(HWND window, HMENU menu, WORD command)
{
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (HMENU submenu = GetSubMenu(menu, i)) {
      // The lookup searches all levels below `submenu`, so popups that do not lead to the command
      // get no message.
      if (GetMenuState(submenu, command, MF_BYCOMMAND) == 0xFFFFFFFFu)
        continue;
      SendMessage(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(submenu), MAKELPARAM(static_cast<WORD>(i), 0));
      // Called after the message so that outer popups hear it first: for an item in the popup at 2
      // inside the popup at 0, the positions sent are 0, then 2. The result is not needed, as the
      // lookup above already found the item.
      InitPopupsTo(window, submenu, command);
      return true;
    }
    if (GetMenuItemID(menu, i) == command)
      return true;
  }
  return false;
}

// Sends the command of an accelerator unless its menu item is greyed; the key is taken either way.
// As on Windows the item's state is the one the program gives it on WM_INITMENUPOPUP (a menu last
// opened while the item was greyed does not keep its key dead), except during a mouse capture.
int SendAcceleratorCommand(HWND window, WORD command)
{
  // A disabled window gets no command, yet the answer is 1, so the key counts as used.
  if (!IsWindowEnabled(window))
    return 1;
  if (HMENU menu = GetMenu(window); menu && !GetCapture())
    InitPopupsTo(window, menu, command);
  // The handlers of WM_INITMENUPOPUP may have destroyed the window.
  if (!IsWindow(window))
    return 1;
  // The menu is fetched again because those handlers may have replaced it. A command with no item
  // in the menu is still sent; only a greyed or disabled item holds it back.
  if (HMENU menu = GetMenu(window)) {
    const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
    if (state != 0xFFFFFFFFu && (state & (MF_GRAYED | MF_DISABLED)))
      return 1;
  }
  SendMessage(window, WM_COMMAND, MAKEWPARAM(command, 1), 0);
  return 1;
}

} // namespace

int TranslateAcceleratorVirtualKey(HWND window, HACCEL table, int vk, bool shift, bool control, bool alt)
{
  if (!IsWindow(window))
    return 0;
  // 0 means that no entry matched, so a virtual-key entry whose command is 0 has no effect.
  const WORD command = FindAccelerator(table, vk, shift, control, alt);
  return command ? SendAcceleratorCommand(window, command) : 0;
}

int TranslateAccelerator(HWND window, HACCEL table, const MSG *message)
{
  constexpr UINT kSysChar = 0x0106; // WM_SYSCHAR
  if (!message || !IsWindow(window))
    return 0;
  // Alt counts as held for the two system messages whatever the key state says. GetKeyState
  // reports a held key in its top bit, which makes the value negative.
  const bool alt = message->message == WM_SYSKEYDOWN || message->message == kSysChar || GetKeyState(VK_MENU) < 0;
  // On key-down messages wParam is a virtual-key code, which FindAccelerator compares with
  // FVIRTKEY entries only. Character entries wait for the character messages below.
  if (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN)
    return TranslateAcceleratorVirtualKey(window, table, static_cast<int>(message->wParam), GetKeyState(VK_SHIFT) < 0,
                                          GetKeyState(VK_CONTROL) < 0, alt);
  // Shift and Ctrl are not compared for character entries, since the character typed already
  // reflects them: "a" and "A" are different keys here.
  if (message->message != WM_CHAR && message->message != kSysChar)
    return 0;
  // Character entries: the character typed, Alt as the entry says.
  for (const cAccelerator &a : AcceleratorEntries(table))
    if (!(a.flags & FVIRTKEY) && a.key == message->wParam && bool(a.flags & FALT) == alt)
      return SendAcceleratorCommand(window, a.command);
  return 0;
}

} // namespace mdlt::win
