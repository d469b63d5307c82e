/*
 * Enables or greys menu items and notes the state in one shared table, even for a null menu: item
 * 40026 enabled is kept as 0x19C5A.
 */
#include "TrackedMenuItems.h"

#include "WinMenu.h"

void cTrackedEnableTable::Record(int id, bool enabled)
{
  if (count < kCapacity)
    values[count++] = (static_cast<uint32_t>(id) & 0xFFFFu) | (enabled ? 0x10000u : 0u);
}

cTrackedEnableTable &TrackedEnableTable()
{
  static cTrackedEnableTable table;
  return table;
}

void EnableMenuItemTracked(HMENU menu, int id, bool enabled)
{
  if (menu)
    EnableMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  TrackedEnableTable().Record(id, enabled);
}
