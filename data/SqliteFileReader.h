// Another SQLite database file the user chose (a library file to import from, an update file):
// opened read only with its schema not trusted, so no function of its views, triggers or
// generated columns runs that could reach outside the file. Both providers read such files.
#pragma once

#include <string>
#include <vector>

struct sqlite3;

class cSqliteFileReader {
public:
  cSqliteFileReader() = default;
  ~cSqliteFileReader();
  cSqliteFileReader(const cSqliteFileReader &) = delete;
  cSqliteFileReader &operator=(const cSqliteFileReader &) = delete;

  // Opens `file` (backslashes read as slashes); false with `Error()` set when it is no regular
  // file or cannot be opened.
  bool Open(const std::string &file);
  sqlite3 *Handle() const { return reader; }
  const std::string &Path() const { return path; }
  const std::string &Error() const { return error; }

  // The names of the file's tables, sorted by name; false with `Error()` set when they cannot
  // be read (a file that is no database).
  bool TableNames(std::vector<std::string> &names);

private:
  sqlite3 *reader = nullptr;
  std::string path, error;
};
