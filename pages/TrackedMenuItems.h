// The menu items a view's menu update enabled or greyed, kept for the graphic palette, which
// gives its buttons of the same ids the same state.
#pragma once

#include "cWin.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The tracked-enable table: the enablings of the latest menu update, in order, each the item id in
// the low 16 bits and the enabled state in bit 16. At most 64 are kept; later ones are dropped.
class cTrackedEnableTable {
public:
  static constexpr size_t kCapacity = 64;
  void Clear() { count = 0; }
  void Record(int id, bool enabled);
  size_t Count() const { return count; }
  const uint32_t *Values() const { return values.data(); }

private:
  std::array<uint32_t, kCapacity> values{};
  size_t count = 0;
};
// The process-wide table that every view's menu update fills.
cTrackedEnableTable &TrackedEnableTable();
// Enables or greys item `id` of `menu` by command and records it in the process-wide table.
void EnableMenuItemTracked(HMENU menu, int id, bool enabled);

