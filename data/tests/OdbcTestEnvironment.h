// ODBC data sources private to a test process: odbcinst.ini and odbc.ini in a folder of the test,
// found by the driver manager through ODBCSYSINI and ODBCINI (set before its first use). Drivers
// stay loaded (DontDLClose), so what they keep until the process ends is reported under their name.
#pragma once

#include "TestEnvironment.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace odbctest {

inline const char *kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
inline const char *kMariaDbDriver = "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so";

inline bool HaveFile(const char *path) { return std::filesystem::exists(path); }

// The folder of the private ini files; made (and the environment pointed at it) on first use.
inline const std::filesystem::path &OdbcFolder()
{
  static const std::filesystem::path folder = [] {
    std::filesystem::path made = mdlt::testing::MakeTempDir("odbc-ini");
    mdlt::testing::WriteFileBytes(made / "odbcinst.ini", std::string("[SQLite3]\nDriver=") + kSqliteDriver +
                                                             "\nDontDLClose=1\n\n[MariaDB]\nDriver=" + kMariaDbDriver +
                                                             "\nDontDLClose=1\n");
    mdlt::testing::WriteFileBytes(made / "odbc.ini", "");
    // Loaded once for the whole process as well, so that the driver manager's unloading keeps them.
    for (const char *driver : {kSqliteDriver, kMariaDbDriver})
      if (HaveFile(driver))
        dlopen(driver, RTLD_NOW | RTLD_NODELETE);
    setenv("ODBCSYSINI", made.c_str(), 1);
    setenv("ODBCINI", (made / "odbc.ini").c_str(), 1);
    return made;
  }();
  return folder;
}

// Writes the user data sources (the whole odbc.ini: one or more sections). The driver manager
// keeps what it read of the file for a while, so a test process writes it once.
inline void WriteDataSources(const std::string &sections)
{
  mdlt::testing::WriteFileBytes(OdbcFolder() / "odbc.ini", sections);
}

// A section for an SQLite file through SQLite's ODBC driver.
inline std::string SqliteSection(const std::string &dsn, const std::filesystem::path &file)
{
  return "[" + dsn + "]\nDriver=SQLite3\nDatabase=" + file.string() + "\nTimeout=2000\n\n";
}

// A section for a MariaDB server on a socket: UTF-8 texts, matched rows counted, one statement a
// call (no multiple statements), no LOCAL INFILE.
inline std::string MariaDbSection(const std::string &dsn, const std::filesystem::path &socket,
                                  const std::string &database)
{
  return "[" + dsn + "]\nDriver=MariaDB\nSOCKET=" + socket.string() + "\nDATABASE=" + database +
         "\nUSER=root\nCHARSET=utf8mb4\nOPTION=2\n\n";
}

// Whether one of `texts` (the boxes a test saw) holds `part`.
inline bool AnyHolds(const std::vector<std::string> &texts, const std::string &part)
{
  for (const std::string &text : texts)
    if (text.find(part) != std::string::npos)
      return true;
  return false;
}

// A fresh SQLite file at `path` made by `sql` (an update file, a library file to import).
inline bool MakeSqliteFile(const std::filesystem::path &path, const std::string &sql)
{
  std::error_code ec;
  std::filesystem::remove(path, ec);
  sqlite3 *file = nullptr;
  bool ok = sqlite3_open(path.c_str(), &file) == SQLITE_OK &&
            sqlite3_exec(file, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(file);
  return ok;
}

} // namespace odbctest
