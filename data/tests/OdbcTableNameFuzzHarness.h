// The reader of the table name in a record set's query (outside text: a library name the user
// typed or a database sent), checked on any bytes: no crash or read past the end, a name no longer
// than the text, and every name quoted in each dialect reads back as itself. The outside-command
// check runs on the same bytes.
#pragma once

#include "cDB.h"
#include "cDB_odbc.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace datafuzz {

inline void ReadTableName(const uint8_t *data, size_t size)
{
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const std::string name = cDB_odbc::TableNameOfQuery(text);
  if (name.size() > size)
    std::abort();
  for (const auto &[open, close] : {std::pair{'`', '`'}, std::pair{'[', ']'}, std::pair{'"', '"'}}) {
    const std::string query = "SELECT Ref FROM " + QuoteIdentifierWith(name, open, close) + " WHERE Ref = ?";
    if (cDB_odbc::TableNameOfQuery(query) != name)
      std::abort();
  }
  (void)cDB_odbc::IsPlainOutsideCommand(text);
}

inline std::vector<std::vector<uint8_t>> TableNameSeeds()
{
  const char *texts[] = {
      "SELECT Ref, Data3D FROM `Chaises` WHERE Ref = ?",
      "SELECT * FROM [with blanks] WHERE x",
      "select a from 'it''s'",
      "SELECT a FROM `semi; DROP TABLE victim; --` LIMIT 0,1",
      "SELECT a FROM \"dq\"\"x\"",
      "SELECT a FROM `unclosed",
      "INSERT INTO t VALUES ('a;b'); DROP TABLE t",
      "UPDATE t SET x = 1 /* c */ -- d\n;",
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const char *text : texts)
    seeds.emplace_back(text, text + std::string_view(text).size());
  return seeds;
}

} // namespace datafuzz
