// The folder tree.
#include "TreeCtrl.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Fills a tree view from the file system and translates between its items and '/'-joined paths.
// Nothing but the item texts is stored, so a path is rebuilt each time from an item and its
// ancestors. With a filter, folders are written in brackets, and the path methods take the first
// and last character off an item with children unless told to keep them. A tree filled without a
// filter has no brackets, so its paths need keepBrackets set.
HTREEITEM Insert(HWND tree, HTREEITEM parent, const std::string &text)
{
  TVINSERTSTRUCT insert;
  insert.hParent = parent;
  insert.hInsertAfter = TVI_SORT;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<char *>(text.c_str());
  return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
}

std::string Upper(std::string s)
{
  for (char &c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// At most 1023 characters, '\' read as '/', any case.
std::string Comparable(std::string_view s)
{
  // Both sides of a comparison pass through here, so paths that differ only after their first 1023
  // bytes count as equal.
  std::string out(s.substr(0, 1023));
  for (char &c : out)
    c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

} // namespace

std::string cTreeCtrl::ItemText(HTREEITEM item)
{
  // Zeroed first, so that a request that fills in nothing gives an empty string.
  char text[260] = {};
  TVITEM get;
  get.mask = TVIF_TEXT;
  get.hItem = item;
  get.pszText = text;
  get.cchTextMax = sizeof text;
  SendMessage(hWnd, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get));
  return text;
}

bool cTreeCtrl::HasChildren(HTREEITEM item)
{
  return SendMessage(hWnd, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)) != 0;
}

void cTreeCtrl::FillFolders(const char *filter, HTREEITEM parent, const fs::path &folder)
{
  std::error_code error;
  const fs::path where = folder.empty() ? fs::current_path(error) : folder;
  if (error)
    return;
  // Entries are gathered before anything is inserted, so an error halfway through the listing adds
  // nothing from this folder. The iterator is also gone before the recursion starts, which keeps
  // directory handles from piling up with depth.
  std::vector<fs::directory_entry> folders, files;
  for (fs::directory_iterator it(where, fs::directory_options::skip_permission_denied, error), end; !error && it != end;
       it.increment(error)) {
    const fs::directory_entry &entry = *it;
    std::error_code kind;
    // A link to a folder is not followed: it could lead back up the tree.
    if (entry.is_directory(kind) && !entry.is_symlink(kind))
      folders.push_back(entry);
    else if (entry.is_regular_file(kind))
      files.push_back(entry);
  }
  if (error)
    return;
  for (const fs::directory_entry &entry : folders) {
    const std::string name = entry.path().filename().string();
    const HTREEITEM item = Insert(hWnd, parent, filter ? "[" + name + "]" : name);
    if (item)
      FillFolders(filter, item, entry.path());
  }
  if (!filter)
    return;
  for (const fs::directory_entry &entry : files) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.')
      continue; // hidden
    const std::string extension = entry.path().extension().string();
    if (extension.empty())
      continue; // a name without an extension matches no filter entry
    // The blank after the extension makes the match exact at its end: ".LU " is not found in ".LUA
    // .TXT ". The filter's last entry therefore needs its trailing blank too.
    if (std::string_view(filter).find(Upper(extension) + " ") != std::string_view::npos)
      Insert(hWnd, parent, name);
  }
}

bool cTreeCtrl::GetItemPath(HTREEITEM item, std::string &out, bool keepBrackets)
{
  out.clear();
  if (!item)
    return false;
  const auto parent = reinterpret_cast<HTREEITEM>(SendMessage(hWnd, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
  if (parent) {
    // The recursion climbs to the root first, so the pieces are appended from the top down. With
    // "[scripts]" above "a.lua" the result is "scripts/a.lua", or "[scripts]/a.lua" when brackets
    // are kept.
    if (!GetItemPath(parent, out, keepBrackets))
      return false;
    out += '/';
  }
  std::string text = ItemText(item);
  if (!keepBrackets && HasChildren(item) && text.size() >= 2)
    text = text.substr(1, text.size() - 2);
  out += text;
  return true;
}

HTREEITEM cTreeCtrl::SelectPath(HTREEITEM first, const char *wanted, std::string &path, size_t position, bool keepBrackets)
{
  // Depth first: an item is tested before its children, and these before its next sibling. On
  // success `path` is left holding the path that matched.
  const std::string target = Comparable(wanted ? wanted : "");
  for (HTREEITEM item = first; item;
       item = reinterpret_cast<HTREEITEM>(SendMessage(hWnd, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    const std::string text = ItemText(item);
    // Drops what the previous sibling and its descendants appended, so that each item starts from
    // the same prefix.
    path.resize(std::min(position, path.size()));
    path += text;
    // The item's own text is compared as the tree shows it; brackets are taken off only when it
    // becomes the prefix for its children.
    if (Comparable(path) == target) {
      SendMessage(hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
      return item;
    }
    if (!HasChildren(item))
      continue;
    path.resize(position);
    if (keepBrackets)
      path += text + "/";
    else if (text.size() >= 2)
      path += text.substr(1, text.size() - 2) + "/";
    else
      path += "/";
    // The grown path's length becomes the children's cut position, so they replace only what
    // follows this folder's '/'.
    const auto child = reinterpret_cast<HTREEITEM>(SendMessage(hWnd, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    if (HTREEITEM found = SelectPath(child, wanted, path, path.size(), keepBrackets))
      return found;
  }
  return nullptr;
}

void cTreeCtrl::ExpandAll(HTREEITEM first, UINT action)
{
  for (HTREEITEM item = first; item;
       item = reinterpret_cast<HTREEITEM>(SendMessage(hWnd, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    // An item without children gets no message; one with children is handled before its
    // descendants.
    const auto child = reinterpret_cast<HTREEITEM>(SendMessage(hWnd, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    if (!child)
      continue;
    SendMessage(hWnd, TVM_EXPAND, action, reinterpret_cast<LPARAM>(item));
    ExpandAll(child, action);
  }
}
