// The list of recently used project files: six entries, most recent first, kept in the settings
// as "recent_file[0]" to "recent_file[5]" and shown as items 201 to 206 at the end of the File menu.
#pragma once

#include "cWin.h"

#include <array>
#include <string>

inline constexpr int kRecentFileCount = 6;
inline constexpr UINT kRecentFileFirstId = 201;
inline constexpr size_t kRecentPathKept = 267;   // characters kept of an entry
inline constexpr size_t kRecentPathShown = 260;  // longest path shown whole

class cRecentFiles {
public:
  // Used entries first; an empty entry is free.
  std::array<std::string, kRecentFileCount> entries;

  // Puts `path` at the head: an equal entry (paths compare exactly) moves up, else the last goes.
  void Add(const std::string &path);
  // Removes entry `index`; the later ones move up and the last becomes free.
  void Remove(int index);
  int Used() const;

  // Reads the values until one is missing or empty.
  void Load();
  // Writes every used entry and deletes the values from the first free entry on.
  void Store() const;
  // Replaces items 201 to 206 of `fileMenu` by one item per used entry ("&%d. " + display form).
  void FillMenu(HMENU fileMenu) const;
};

// How an entry is shown: a path of at most 260 characters as it is (259 kept); a longer one
// loses leading folders until it fits; without a folder left, its middle with ".." marks.
std::string RecentDisplayForm(const std::string &path);
