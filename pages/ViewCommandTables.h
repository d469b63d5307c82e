// Tables the views' command operations share: creation commands by point count, and commands of
// tools not built yet, which answer "handled", change nothing and trace their name.
#pragma once

#include <cstdint>
#include <span>

// A creation command: the factory's type id and kind, run when the construction points number
// from `minPoints` to `maxPoints`.
struct cViewCreation {
  int id;
  int32_t type;
  int32_t kind;
  int minPoints, maxPoints;
};
// The entry of `id`, or null.
const cViewCreation *FindViewCreation(std::span<const cViewCreation> table, int id);

struct cViewSeamCommand {
  int id;
  const char *name;
};
// When `id` is in the table: traces "<name> (<id>): not available in this build" and answers true.
bool TraceViewSeamCommand(std::span<const cViewSeamCommand> table, int id);
