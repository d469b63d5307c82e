// The library browser's category menu: identifiers, nesting and the filter of a chosen entry.
#include "LibraryCategories.h"

#include "LibraryStorage.h"
#include "ShellErrorBox.h"
#include "TraceOutput.h"
#include "cDB.h"

#include <map>
#include <set>

namespace {

// Identifiers already reserved by submenus (their 64-identifier blocks) and entries made so far.
struct cMenuBuild {
  const cCategoryRowSource &rows;
  std::set<int> blocks; // id / 64 of every submenu's block
  int items = 0;
  bool full = false;    // kCategoryMaxItems reached: the rest is left out (traced once)
  // Each table's rows are read once for the whole menu, however often sub-categories name it.
  std::map<std::string, std::vector<cCategoryRow>> tables;
};

const std::vector<cCategoryRow> *RowsOf(cMenuBuild &build, const std::string &table)
{
  auto found = build.tables.find(table);
  if (found != build.tables.end())
    return &found->second;
  std::vector<cCategoryRow> rows;
  if (!build.rows(table, rows))
    return nullptr;
  return &build.tables.emplace(table, std::move(rows)).first->second;
}

std::string Cut(const std::string &text, size_t size) { return text.size() > size ? text.substr(0, size) : text; }

// Whether entry `id` of the menu of `base` may be given: within its own block for a submenu,
// outside every submenu's block, and not above the highest identifier.
bool IdentifierFree(const cMenuBuild &build, int base, int64_t id)
{
  if (id > kCategoryMaxId)
    return false;
  const int block = static_cast<int>(id / kCategoryBlock);
  if (base > kCategoryTopId)
    return block == base / kCategoryBlock; // a submenu's own block is reserved by itself
  return build.blocks.count(block) == 0;
}

bool Build(cMenuBuild &build, const std::string &table, int base, cCategoryMenu &menu)
{
  menu.base = base;
  menu.items.clear();
  if (base > kCategoryMaxId)
    return true;
  if (build.full)
    return true;
  const std::vector<cCategoryRow> *rows = RowsOf(build, table);
  if (!rows)
    return false;
  if (base > kCategoryTopId)
    build.blocks.insert(base / kCategoryBlock);
  menu.items.push_back({base, "*.*", {}, nullptr});
  int64_t n = int64_t{base} + 1;
  for (const cCategoryRow &source : *rows) {
    const cCategoryRow row{Cut(source.description, 80), Cut(source.sqlText, 255), Cut(source.subCategory, 80)};
    if (row.sqlText.empty())
      continue;
    const bool nested = !row.subCategory.empty();
    const int64_t id = nested ? n + 1 : n;
    const int64_t subBase = (n + base) * kCategoryBlock;
    n = id + 1;
    if (!IdentifierFree(build, base, id) || (nested && subBase <= kCategoryMaxId && build.blocks.count(static_cast<int>(subBase / kCategoryBlock)))) {
      TracePrintf("Category '%s' of '%s' left out: its menu identifier %lld is taken\n", row.description.c_str(),
                  table.c_str(), static_cast<long long>(id));
      continue;
    }
    if (build.items >= kCategoryMaxItems) {
      if (!build.full)
        TracePrintf("Categories from '%s' of '%s' on left out: the menu holds %d entries\n", row.description.c_str(),
                    table.c_str(), kCategoryMaxItems);
      build.full = true;
      break;
    }
    ++build.items;
    cCategoryItem item{static_cast<int>(id), row.description, row.sqlText, nullptr};
    if (nested) {
      item.submenu = std::make_unique<cCategoryMenu>();
      // A sub-category that cannot be read gives an empty submenu.
      Build(build, row.subCategory, subBase > kCategoryMaxId ? kCategoryMaxId + 1 : static_cast<int>(subBase),
            *item.submenu);
    }
    menu.items.push_back(std::move(item));
  }
  return true;
}

} // namespace

bool BuildCategoryMenu(const cCategoryRowSource &rows, const std::string &table, int base, cCategoryMenu &menu)
{
  cMenuBuild build{rows, {}, 0, false, {}};
  return Build(build, table, base, menu);
}

cCategoryRowSource DatabaseCategoryRows(cDB &db)
{
  return [&db](const std::string &table, std::vector<cCategoryRow> &rows) {
    rows.clear();
    if (!db.OpenRecordset("SELECT DESCRIPTION, SQL_TEXT, SUB_CAT FROM _CATEGORY_ WHERE TABLE_NAME = ? "
                          "ORDER BY DESCRIPTION",
                          {table})) {
      CreateCategoryTable(db);
      ShellWarningBeep();
      return false;
    }
    for (bool row = !db.IsEOF(); row; row = db.MoveNext())
      rows.push_back({Cut(db.GetColVal(0), 80), Cut(db.GetColVal(1), 255), Cut(db.GetColVal(2), 80)});
    db.CloseRecordset();
    return true;
  };
}

bool FindCategoryFilter(const cCategoryMenu &menu, int id, std::string &title, std::string &clause, int depth)
{
  if (depth > kCategoryMaxDepth)
    return false;
  if (depth == 0) {
    title.clear();
    clause.assign(1, '(');
  } else {
    clause += ") AND (";
  }
  for (const cCategoryItem &item : menu.items) {
    if (item.submenu) {
      const size_t titleSize = title.size(), clauseSize = clause.size();
      title += Cut(item.text, 49) + " / ";
      clause += item.sqlText;
      if (FindCategoryFilter(*item.submenu, id, title, clause, depth + 1))
        return true;
      title.resize(titleSize);
      clause.resize(clauseSize);
    } else if (item.id == id) {
      title = Cut(title + item.text, 79);
      clause += (item.sqlText.empty() ? std::string("TRUE") : item.sqlText) + ")";
      return true;
    }
  }
  return false;
}
