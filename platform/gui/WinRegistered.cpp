// Registered names and the clipboard's listeners.
#include "WinRegistered.h"

#include "WinWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace mdlt::win {

namespace {

// Both ends are included, which leaves room for 0x4000 (16384) names.
constexpr UINT kFirstRegistered = 0xC000, kLastRegistered = 0xFFFF;
constexpr size_t kLongestName = 255;

// Names are only ever added, so an index, and the number made from it, stays valid. Both
// containers change together under the lock.
struct cNameTable {
  std::mutex lock;
  std::map<std::string, UINT> byFoldedName;
  std::vector<std::string> names; // index = number - kFirstRegistered, as first given
};

cNameTable &Names()
{
  static cNameTable table;
  return table;
}

// Folds A to Z alone, whatever the locale; bytes beyond ASCII stay as they are, so accented
// letters that differ in case remain different names.
std::string Folded(const char *name)
{
  std::string folded(name);
  for (char &c : folded)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

UINT Register(const char *name)
{
  if (!name || !*name || std::strlen(name) > kLongestName)
    return 0;
  cNameTable &table = Names();
  std::lock_guard<std::mutex> guard(table.lock);
  const std::string key = Folded(name);
  if (const auto found = table.byFoldedName.find(key); found != table.byFoldedName.end())
    return found->second;
  // The table is full at 16384 names; with 16383 in it, the last number, 0xFFFF, is still given
  // out.
  if (table.names.size() > kLastRegistered - kFirstRegistered)
    return 0;
  // Taken from the size before the name is appended, so it matches the new index: the third name
  // gets 0xC002.
  const UINT number = kFirstRegistered + static_cast<UINT>(table.names.size());
  table.names.emplace_back(name);
  table.byFoldedName.emplace(key, number);
  return number;
}

// The listening windows and the clipboard whose change signal reaches them.
std::set<HWND> &Listeners()
{
  static std::set<HWND> listeners;
  return listeners;
}

void TellListeners()
{
  // Dead listeners are collected first and erased afterwards, since erasing inside the loop would
  // invalidate its iterator. A failed post is what marks a window as gone.
  std::vector<HWND> gone;
  for (HWND listener : Listeners())
    if (!PostMessage(listener, WM_CLIPBOARDUPDATE, 0, 0))
      gone.push_back(listener);
  for (HWND listener : gone)
    Listeners().erase(listener);
}

void FollowClipboard()
{
  // Connects once per clipboard object. The QPointer turns null when that object is destroyed, so
  // a later application's clipboard is connected anew.
  static QPointer<QClipboard> followed;
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return;
  QClipboard *clipboard = QGuiApplication::clipboard();
  if (!clipboard || followed == clipboard)
    return;
  followed = clipboard;
  QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, &TellListeners);
}

} // namespace

UINT RegisterWindowMessage(const char *name) { return Register(name); }

UINT RegisterClipboardFormat(const char *name) { return Register(name); }

int GetClipboardFormatName(UINT format, char *buffer, int count)
{
  if (!buffer || count <= 0)
    return 0;
  buffer[0] = '\0';
  cNameTable &table = Names();
  std::lock_guard<std::mutex> guard(table.lock);
  // The lower bound is tested first, because the unsigned subtraction would wrap for smaller
  // numbers.
  if (format < kFirstRegistered || format - kFirstRegistered >= table.names.size())
    return 0;
  const std::string &name = table.names[format - kFirstRegistered];
  // One byte is kept for the terminator: a count of 5 copies "Rich" from "Rich Text" and answers
  // 4.
  const size_t n = std::min(name.size(), static_cast<size_t>(count - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

bool AddClipboardFormatListener(HWND window)
{
  if (!IsWindow(window))
    return false;
  FollowClipboard();
  Listeners().insert(window);
  return true;
}

bool RemoveClipboardFormatListener(HWND window) { return Listeners().erase(window) > 0; }

} // namespace mdlt::win
