// Popup menus, menu paths and command texts.
#include "MenuUtils.h"

#include "MenuBitmap.h"

#include "MessageLoop.h"
#include "ResIni.h"
#include "TextUtils.h"
#include "Utf8Text.h"

#include "WinMenu.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Shows popup menus and reads texts back out of menu trees. A popup built from a list of texts
// goes through the same display call as a ready-made menu, which waits for the choice and hands
// back its number. The path search walks a tree recursively and cleans the result while it
// unwinds. A command's text is built as a string first, then copied into this buffer for callers
// that want a plain pointer.
char MenuTextBuffer[260] = "?";

} // namespace

UINT PopupMenuAtButton(HMENU menu, const POINT *at, bool below, bool withIcons)
{
  POINT p{};
  if (at) {
    p = *at;
  } else {
    GetCursorPos(&p);
    HWND under = WindowFromPoint(p);
    if (under && strcasecmp(GetClassNameString(under).c_str(), "BUTTON") == 0) {
      RECT r;
      GetWindowRect(under, &r);
      p = below ? POINT{r.left, r.bottom} : POINT{r.right, r.top};
    }
  }
  // With icons the items become owner-drawn (when the menu skin is on): the main window draws them.
  std::optional<cMenuBitmap> painter;
  // The painter is declared outside this block so that it lives until the menu has closed.
  if (withIcons) {
    painter.emplace(false);
    painter->SetOwnerDraw(menu);
  }
  // TPM_RETURNCMD makes the call return the chosen id itself instead of sending a command message
  // to the main window.
  return static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y, MessageLoopState().mainWindow));
}

int PopupMenuFromList(uint32_t greyedMask, const char *menuName, std::initializer_list<const char *> texts)
{
  HMENU bar = CreateMenu();
  HMENU popup = CreatePopupMenu();
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(popup), "Test");
  int walked = 0, count = 0;
  uint32_t bit = 1;
  for (const char *text : texts) {
    if (!text || walked >= 32)
      break;
    ++walked;
    // A separator uses up one of the 32 texts but no number and no greying bit: with "Open", "-",
    // "7 Close" and mask 2, Close is greyed and has number 7.
    if (!*text || *text == '-') {
      AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    ++count;
    int number = count;
    const char *label = text;
    if (*text >= '0' && *text <= '9') {
      number = std::atoi(text);
      while ((*label >= '0' && *label <= '9') || *label == ' ')
        ++label;
    }
    AppendMenu(popup, MF_STRING | ((greyedMask & bit) ? MF_GRAYED : 0), static_cast<uintptr_t>(number), label);
    bit = (bit << 1) | (bit >> 31);
  }
  ResIniTranslateMenu(popup, menuName, 3);
  int chosen = 0;
  // With no texts nothing is shown and the answer is 0.
  if (walked > 0)
    chosen = static_cast<int>(PopupMenuAtButton(popup, nullptr, false, true));
  DestroyMenu(bar); // destroys the popup with it
  return chosen;
}

// Cleans the path from `from` onward: each level cleans its own text and what the levels below
// it made, so a dot in a submenu's title does not keep the dots of a command's text.
static void CleanFrom(std::string &out, size_t from, bool shortForm)
{
  std::string tail = out.substr(from);
  MenuTextClean(tail, shortForm);
  out.resize(from);
  out += tail;
}

// Depth-first search, where `from` marks the start of this level's text in `out`. For Open under
// File the top level writes "File - " and the level below starts at 7.
static bool PathOf(HMENU menu, UINT command, std::string &out, size_t from, bool shortForm)
{
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    auto item = GetMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (!item || (item->flags & MF_SEPARATOR))
      continue;
    if (item->submenu) {
      // Drops what an earlier submenu without the command left behind.
      out.resize(from);
      out += mdlt::Utf8Cut(item->text, 49) + " - ";
      if (PathOf(item->submenu, command, out, out.size(), shortForm)) {
        CleanFrom(out, from, shortForm);
        return true;
      }
    } else if (item->id == command) {
      out.resize(from);
      out += mdlt::Utf8Cut(item->text, 49);
      CleanFrom(out, from, shortForm);
      return true;
    }
  }
  return false;
}

bool MenuPathOfCommand(HMENU menu, UINT command, std::string &out, bool shortForm)
{
  out.clear();
  return PathOf(menu, command, out, 0, shortForm);
}

std::string GetMenuCommandTextString(UINT command)
{
  std::string text = "?";
  HMENU menu = GetMenu(MessageLoopState().mainWindow);
  if (auto item = GetMenuItem(menu, command, MF_BYCOMMAND))
    text = mdlt::Utf8Cut(item->text, 259);
  // "&Open...", a tab and "Ctrl+O" lose the tab part first, then the dots, then the ampersand,
  // which leaves "Open".
  if (size_t tab = text.find('\t'); tab != std::string::npos)
    text.resize(tab);
  if (size_t dots = text.find(".."); dots != std::string::npos)
    text.resize(dots);
  std::erase(text, '&');
  return text;
}

const char *GetMenuCommandText(UINT command)
{
  const std::string text = GetMenuCommandTextString(command);
  // The cut at 259 leaves room for the closing NUL in the 260 bytes.
  std::memcpy(MenuTextBuffer, text.c_str(), text.size() + 1);
  return MenuTextBuffer;
}
