// A tree view filled with the folders (and, with a filter, the files) below the current folder,
// with paths joined by '/'.
#pragma once

#include "cWin.h"
#include "WinCommCtrl.h"

#include <filesystem>
#include <string>

class cTreeCtrl : public cWin {
public:
  // Inserts (sorted) under `parent` every folder of `folder` (the process's current folder when
  // empty) and, with a filter, the files whose upper-cased extension with its dot followed by a
  // blank occurs in the filter (".LUA .TXT " ...); folders are then written "[name]". Folders are
  // filled recursively; symbolic links to folders are not followed; a folder that cannot be listed
  // adds nothing.
  void FillFolders(const char *filter, HTREEITEM parent, const std::filesystem::path &folder = {});
  // The item's path: its parent's path and '/' before its text; a folder's brackets are dropped
  // unless keepBrackets (an item without children keeps its text as it is).
  bool GetItemPath(HTREEITEM item, std::string &out, bool keepBrackets);
  // Selects (TVGN_CARET) and answers the first item among `first`, its following siblings and
  // their descendants whose path, built from `path` cut at `position`, equals `wanted` ('\' read
  // as '/', any case); null when none does.
  HTREEITEM SelectPath(HTREEITEM first, const char *wanted, std::string &path, size_t position, bool keepBrackets);
  // Applies `action` (TVE_*) to every item with children among `first`, its following siblings
  // and all their descendants.
  void ExpandAll(HTREEITEM first, UINT action);

  std::string ItemText(HTREEITEM item);
  bool HasChildren(HTREEITEM item);
};
