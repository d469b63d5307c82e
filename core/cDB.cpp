// The process-wide database connection of the element core and identifier quoting.
#include "cDB.h"

#include <utility>

int32_t DatabaseProvider = 0;

namespace {
cDB *installedConnection = nullptr;
}

cDB *SetDatabaseConnection(cDB *connection) { return std::exchange(installedConnection, connection); }

cDB *DatabaseConnection() { return installedConnection; }

std::string QuoteIdentifierWith(std::string_view name, char open, char close)
{
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += open;
  for (char c : name) {
    quoted += c;
    if (c == close)
      quoted += close;
  }
  quoted += close;
  return quoted;
}
