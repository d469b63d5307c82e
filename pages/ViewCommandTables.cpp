/*
 * Searches the command tables from the front, so the first entry with an id wins; null or false
 * tells the caller that the id is not there.
 */
#include "ViewCommandTables.h"

#include "TraceOutput.h"

const cViewCreation *FindViewCreation(std::span<const cViewCreation> table, int id)
{
  for (const cViewCreation &c : table)
    if (c.id == id)
      return &c;
  return nullptr;
}

bool TraceViewSeamCommand(std::span<const cViewSeamCommand> table, int id)
{
  for (const cViewSeamCommand &c : table)
    if (c.id == id) {
      TracePrintf("%s (%d): not available in this build\n", c.name, id);
      return true;
    }
  return false;
}
