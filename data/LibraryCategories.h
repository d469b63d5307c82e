// The category menu of the library browser: built from a library's rows of the _CATEGORY_ table
// (nested through SUB_CAT), and the filter clause and title of one chosen entry.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class cDB;

// One row of _CATEGORY_ for a table name, fields already cut to their lengths.
struct cCategoryRow {
  std::string description; // the entry's text (at most 80 characters)
  std::string sqlText;     // the WHERE part it filters with (at most 255); empty rows are skipped
  std::string subCategory; // TABLE_NAME of the rows of its submenu (at most 80); empty: none
};

// Reads the rows of `table` in DESCRIPTION order; false when they cannot be read.
using cCategoryRowSource = std::function<bool(const std::string &table, std::vector<cCategoryRow> &rows)>;

struct cCategoryMenu;

struct cCategoryItem {
  int id = 0;                             // menu command identifier
  std::string text;                       // DESCRIPTION, or "*.*"
  std::string sqlText;                    // empty for the "*.*" items
  std::unique_ptr<cCategoryMenu> submenu; // set for an entry with a sub-category
};

// A menu: its "*.*" item (identifier `base`) first, then the entries in row order; the menu shown
// ends with a separator. A menu whose base is above kCategoryMaxId is empty.
struct cCategoryMenu {
  int base = 0;
  std::vector<cCategoryItem> items;
};

inline constexpr int kCategoryTopId = 1;         // the top "*.*": no filter
inline constexpr int kCategoryMaxId = 100000;    // no identifier above this
inline constexpr int kCategoryBlock = 64;        // a submenu's identifiers: base .. base + 63
inline constexpr int kCategoryMaxDepth = 4;      // deepest level FindCategoryFilter searches
inline constexpr int kCategoryMaxItems = 4000;   // entries of one menu tree; further rows left out

// Builds the menu of `table` with identifiers from `base`: the "*.*" item takes `base`, the entries
// base + 1, base + 2 ... in row order; an entry with a sub-category first gets a submenu of base
// (n + base) x 64 and then takes n + 1 itself. Rows with an empty SQL text are skipped. An entry
// whose identifier would fall outside its submenu's 64 identifiers, inside another submenu's,
// or above kCategoryMaxId is left out (traced): its choice would filter by another entry.
// False when the rows cannot be read (the menu is then empty).
bool BuildCategoryMenu(const cCategoryRowSource &rows, const std::string &table, int base, cCategoryMenu &menu);

// The rows of `table` in `db`'s _CATEGORY_; when that table cannot be read it is created and the
// warning beep sounds.
cCategoryRowSource DatabaseCategoryRows(cDB &db);

// Finds the item `id` below `menu` (at most kCategoryMaxDepth levels down) and builds its filter:
// the clause "(" parent SQL ") AND (" ... own SQL ")" ("TRUE" for a "*.*" item), the title the
// texts joined by " / " (parents' at most 49 characters, at most 79 in all). False when not found.
bool FindCategoryFilter(const cCategoryMenu &menu, int id, std::string &title, std::string &clause, int depth = 0);
