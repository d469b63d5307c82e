// The process-wide database connection of the element core and identifier quoting.
#include "cDB.h"

#include <atomic>
#include <utility>

// Keeps one borrowed connection pointer and an optional wait hook, which each lookup runs before
// it reads the pointer.
int32_t DatabaseProvider = 0;

namespace {
cDB *installedConnection = nullptr;
std::atomic<void (*)()> connectionWait{nullptr};
} // namespace

cDB *SetDatabaseConnection(cDB *connection) { return std::exchange(installedConnection, connection); }

cDB *DatabaseConnection()
{
  // Acquire pairs with the setter's release, so a thread that sees the hook also sees what was
  // written before it was set.
  if (void (*wait)() = connectionWait.load(std::memory_order_acquire))
    wait();
  return installedConnection;
}

void SetDatabaseConnectionWait(void (*wait)()) { connectionWait.store(wait, std::memory_order_release); }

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
