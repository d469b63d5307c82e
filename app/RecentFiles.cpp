/*
 * Keeps the recent paths in a fixed array whose used entries stand together at the front. Add and
 * Remove shift entries to keep it so, and Load, Store and FillMenu depend on it by stopping at the
 * first empty one. RecentDisplayForm shortens a path for the menu only; the stored entry stays as
 * it is.
 */
#include "RecentFiles.h"

#include "WinMenu.h"
#include "cRegistry.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string ValueName(int index)
{
  char name[32];
  std::snprintf(name, sizeof name, "recent_file[%d]", index);
  return name;
}

} // namespace

void cRecentFiles::Add(const std::string &path)
{
  // Starting at the last slot makes an unknown path push out the oldest entry.
  int found = kRecentFileCount - 1;
  for (int i = 0; i < kRecentFileCount; ++i)
    if (entries[size_t(i)] == path) {
      found = i;
      break;
    }
  // Runs downwards so that no entry is overwritten before it is copied: with A, B, C, adding C
  // gives C, A, B.
  for (int i = found; i > 0; --i)
    entries[size_t(i)] = entries[size_t(i - 1)];
  entries[0] = path.substr(0, kRecentPathKept);
}

void cRecentFiles::Remove(int index)
{
  if (index < 0 || index >= kRecentFileCount)
    return;
  for (int i = index; i + 1 < kRecentFileCount; ++i)
    entries[size_t(i)] = entries[size_t(i + 1)];
  entries.back().clear();
}

int cRecentFiles::Used() const
{
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const std::string &e) { return !e.empty(); }));
}

void cRecentFiles::Load()
{
  for (auto &entry : entries)
    entry.clear();
  for (int i = 0; i < kRecentFileCount; ++i) {
    std::string value;
    // Stopping at the first gap keeps the used entries together.
    if (!RegReadString(ValueName(i).c_str(), value, int(kRecentPathShown) + 1) || value.empty())
      break;
    entries[size_t(i)] = value;
  }
}

void cRecentFiles::Store() const
{
  int i = 0;
  for (; i < kRecentFileCount && !entries[size_t(i)].empty(); ++i)
    RegWriteString(ValueName(i).c_str(), entries[size_t(i)]);
  // Continues where the writing stopped: with three used entries, values 3 to 5 are deleted, so
  // old ones cannot return at the next Load.
  for (; i < kRecentFileCount; ++i)
    RegDeleteValue(ValueName(i).c_str());
}

void cRecentFiles::FillMenu(HMENU fileMenu) const
{
  if (!fileMenu)
    return;
  // The old items go first, as AppendMenu would otherwise add a second set.
  for (int i = 0; i < kRecentFileCount; ++i)
    DeleteMenu(fileMenu, kRecentFileFirstId + UINT(i), MF_BYCOMMAND);
  for (int i = 0; i < kRecentFileCount && !entries[size_t(i)].empty(); ++i) {
    const std::string text = "&" + std::to_string(i + 1) + ". " + RecentDisplayForm(entries[size_t(i)]);
    AppendMenu(fileMenu, MF_STRING, kRecentFileFirstId + UINT(i), text.c_str());
  }
}

std::string RecentDisplayForm(const std::string &path)
{
  if (path.size() <= kRecentPathShown)
    return path.substr(0, kRecentPathShown - 1);
  std::string rest = path;
  while (rest.size() > kRecentPathShown) {
    // The search starts at 1 because after a cut `rest` begins with a slash; from 0 it would find
    // that one again and never get shorter. "/a/b/c" becomes "/b/c".
    const size_t slash = rest.find('/', 1);
    if (slash == std::string::npos)
      break;
    rest = rest.substr(slash);
  }
  if (rest.size() <= kRecentPathShown)
    return rest.substr(0, kRecentPathShown - 1);
  // No folder left to drop: the middle 259 characters, marked at both ends.
  std::string middle = rest.substr((rest.size() - (kRecentPathShown - 1)) / 2, kRecentPathShown - 1);
  // The marks replace characters, so the length stays 259. For 300 characters the middle starts at
  // (300 - 259) / 2 = 20.
  middle[0] = '.';
  middle[1] = '.';
  middle[257] = '.';
  middle[258] = '.';
  return middle;
}
