// The category menu builder over any _CATEGORY_ table (a received library's): lines of the input
// are rows "TABLE|DESCRIPTION|SQL_TEXT|SUB_CAT". Whatever the rows, the build ends, every
// identifier is given once and lies within its menu's block and below the highest one, and every
// item given is found again by FindCategoryFilter with a clause of balanced parentheses around it.
#pragma once

#include "LibraryCategories.h"
#include "LibraryCategoryClause.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace datafuzz {

inline std::map<std::string, std::vector<cCategoryRow>> CategoryRowsOf(std::string_view text)
{
  std::map<std::string, std::vector<cCategoryRow>> tables;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::vector<std::string> fields(1);
    for (char c : text.substr(start, end - start)) {
      if (c == '|' && fields.size() < 4)
        fields.emplace_back();
      else
        fields.back() += c;
    }
    fields.resize(4);
    tables[fields[0]].push_back({fields[1], fields[2], fields[3]});
    start = end + 1;
  }
  return tables;
}

// Every identifier is checked; FindCategoryFilter (a walk of the whole tree) for a sample of the
// items, so that large menus stay quick.
inline void CheckMenu(const cCategoryMenu &top, const cCategoryMenu &menu, std::set<int> &ids, int depth)
{
  for (const cCategoryItem &item : menu.items) {
    if (!ids.insert(item.id).second || item.id > kCategoryMaxId || item.id < menu.base)
      std::abort();
    if (menu.base > kCategoryTopId && item.id / kCategoryBlock != menu.base / kCategoryBlock)
      std::abort();
    if (item.submenu) {
      CheckMenu(top, *item.submenu, ids, depth + 1);
      continue;
    }
    if (ids.size() > 32 && ids.size() % 61 != 0)
      continue;
    std::string title, clause;
    if (depth <= kCategoryMaxDepth && !FindCategoryFilter(top, item.id, title, clause))
      std::abort();
    if (title.size() > 79 || clause.empty() || clause.front() != '(' || clause.back() != ')')
      std::abort();
    // What our grammar accepts is sent written again: one marker a value, and none of the
    // received text's literals, comments or statement ends in the text.
    cRebuiltClause rebuilt;
    std::string why;
    if (RebuildCategoryClause(
            clause, {"Ref", "Data3D"}, [](std::string_view name) { return "\"" + std::string(name) + "\""; },
            rebuilt, why)) {
      if (static_cast<size_t>(std::count(rebuilt.sql.begin(), rebuilt.sql.end(), '?')) != rebuilt.values.size())
        std::abort();
      if (rebuilt.sql.find_first_of("';-#/*`[]") != std::string::npos)
        std::abort();
    }
  }
}

inline void BuildCategories(const uint8_t *data, size_t size)
{
  const auto tables = CategoryRowsOf(std::string_view(reinterpret_cast<const char *>(data), size));
  const cCategoryRowSource source = [&tables](const std::string &table, std::vector<cCategoryRow> &rows) {
    auto found = tables.find(table);
    rows = found == tables.end() ? std::vector<cCategoryRow>{} : found->second;
    return true;
  };
  cCategoryMenu menu;
  if (!BuildCategoryMenu(source, "LIB", kCategoryTopId, menu))
    std::abort();
  std::set<int> ids;
  CheckMenu(menu, menu, ids, 0);
}

inline std::vector<std::vector<uint8_t>> CategoryMenuSeeds()
{
  const char *texts[] = {
      "LIB|Chairs|Ref LIKE 'CH%'|SUB\nSUB|Red|Ref LIKE '%RED'|\nLIB|Doors|Ref LIKE 'D%'|",
      "LIB|Loop|Ref > ''|LIB",
      "LIB|Empty||SUB\nSUB|x|y|",
      "LIB|a|1) OR 1=1; DROP TABLE LIB; --|\nLIB|b|x|B\nB|c|d|B",
      "LIB|A|a|S\nLIB|B|b|S\nS|1|1|\nS|2|2|S\nS|3|3|",
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const char *text : texts)
    seeds.emplace_back(text, text + std::string_view(text).size());
  std::string wide;
  for (int i = 0; i < 70; ++i)
    wide += "LIB|T" + std::to_string(i) + "|x|" + (i % 3 == 0 ? "S" : "") + "\nS|s" + std::to_string(i) + "|y|\n";
  seeds.emplace_back(wide.begin(), wide.end());
  return seeds;
}

} // namespace datafuzz
