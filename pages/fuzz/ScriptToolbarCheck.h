// The body of the script toolbar's fuzz target, shared with its replay test: any bytes become a
// "ToolBar" table (lines "section<TAB>key<TAB>value"), whose template must read back as a child
// dialog of at most 63 items, each a button with an id from 100 below 0xFFFF in one of the two
// columns, or a label with 0xFFFF across the row.
#pragma once

#include "DialogTemplate.h"
#include "ScriptToolbar.h"
#include "WinMessages.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace toolbarcheck {

using namespace mdlt::win;

inline ScriptSectionTable TableOf(const uint8_t *data, size_t size)
{
  ScriptSectionTable table;
  std::string_view rest(reinterpret_cast<const char *>(data), size);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const size_t a = line.find('\t');
    const size_t b = a == std::string_view::npos ? a : line.find('\t', a + 1);
    if (b == std::string_view::npos) {
      table[std::string(line)]; // a section without keys
      continue;
    }
    table[std::string(line.substr(0, a))][std::string(line.substr(a + 1, b - a - 1))] = std::string(line.substr(b + 1));
  }
  return table;
}

inline void Check(bool condition)
{
  if (!condition)
    std::abort();
}

inline void CheckToolbar(const uint8_t *data, size_t size)
{
  const std::vector<uint16_t> words = BuildScriptToolbarTemplate(TableOf(data, size));
  Check(words.size() % 2 == 0);
  const auto t = ReadDialogTemplate(words.data(), words.size(), nullptr);
  Check(t.has_value());
  Check(t->title == kScriptToolbarImages && t->cx == 42 && t->cy == 400);
  Check(t->items.size() <= size_t(kMaxScriptToolbarEntries));
  for (const cDialogItem &item : t->items) {
    if (item.id == kScriptLabelId) {
      Check(item.x == 3 && item.cx == 36 && item.cy == 14);
      Check((item.y - 5) % 18 == 0);
    } else {
      Check(item.id >= kScriptButtonIdBase && item.id < kScriptLabelId);
      Check((item.x == 3 || item.x == 21) && item.cx == 18 && item.cy == 18);
      Check((item.y - 3) % 18 == 0);
      Check(std::atoi(item.text.c_str()) + kScriptButtonIdBase == item.id);
    }
    Check(item.y >= 3);
  }
}

} // namespace toolbarcheck
