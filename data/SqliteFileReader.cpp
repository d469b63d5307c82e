/*
 * Holds one SQLite connection at a time: Open replaces the previous one, TableNames queries it,
 * and a failure in either returns false with its reason kept in `error`.
 */
#include "SqliteFileReader.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

cSqliteFileReader::~cSqliteFileReader() { sqlite3_close(reader); }

bool cSqliteFileReader::Open(const std::string &file)
{
  // Closing a null handle does nothing, so the first Open needs no check.
  sqlite3_close(reader);
  reader = nullptr;
  path = file;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "no database file " + path;
    return false;
  }
  if (sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually leaves a handle even when opening fails; its message must be copied before
    // the close frees it.
    error = reader ? sqlite3_errmsg(reader) : "out of memory";
    sqlite3_close(reader);
    reader = nullptr;
    return false;
  }
  sqlite3_db_config(reader, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(reader, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  return true;
}

bool cSqliteFileReader::TableNames(std::vector<std::string> &names)
{
  names.clear();
  if (!reader) {
    error = "no database file " + path;
    return false;
  }
  sqlite3_stmt *list = nullptr;
  // SQLite reads the file lazily, so one that is no database passes Open and fails here.
  bool ok = sqlite3_prepare_v2(reader, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &list,
                               nullptr) == SQLITE_OK;
  int rc = SQLITE_DONE;
  while (ok && (rc = sqlite3_step(list)) == SQLITE_ROW) {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(list, 0));
    names.emplace_back(text ? std::string(text, size_t(sqlite3_column_bytes(list, 0))) : std::string());
  }
  // An error also ends the loop; names read before it are dropped.
  ok = ok && rc == SQLITE_DONE;
  if (!ok) {
    error = sqlite3_errmsg(reader);
    names.clear();
  }
  sqlite3_finalize(list);
  return ok;
}
