// The library browser's object list: filters and the listing query.
#include "LibraryObjectList.h"

#include "DatabaseConnection.h"
#include "LibraryCategoryClause.h"
#include "TraceOutput.h"
#include "cDB.h"
#include "Utf8Text.h"

#include <algorithm>
#include <string>
#include <utility>

// Lists the object names of a library, all of them or those a filter passes. A name pattern
// travels as a bound LIKE value, while a category clause is rewritten first and goes to the
// connection's outside query as it stands only when that fails. cObjectNamePages splits the
// listing in two: ReadFirst takes the count and the first names, and Name fetches the others once
// an index passes them. ReadFirst has to run before Name, as it stores the connection, library,
// filter and count that the second reading uses and is compared with.
void cLibraryFilter::SetNamePattern(const std::string &typed)
{
  if (typed.empty()) {
    Clear();
    return;
  }
  kind = Kind::Name;
  clause = mdlt::Utf8Cut(typed, 255);
  std::replace(clause.begin(), clause.end(), '*', '%');
  title = mdlt::Utf8FirstCharacters(typed, 79);
}

// A '%' the user typed also comes back as '*': "A%B*" is kept as "A%B%" and shown as "A*B*".
std::string cLibraryFilter::TypedPattern() const
{
  if (kind != Kind::Name)
    return {};
  std::string typed = clause;
  std::replace(typed.begin(), typed.end(), '%', '*');
  return typed;
}

namespace {

// Appends to `names`. False means only that the statement did not open; a result without rows is a
// success.
bool ReadNames(cDB &db, const std::string &statement, const std::vector<std::string> &values,
               std::vector<std::string> &names)
{
  if (!db.OpenRecordset(statement, values))
    return false;
  for (bool row = !db.IsEOF(); row; row = db.MoveNext()) {
    // Cut in place: the value read is the name kept, not copied again.
    std::string name = db.GetColVal(0);
    name.resize(mdlt::Utf8CharactersLength(name, 80));
    names.push_back(std::move(name));
  }
  db.CloseRecordset();
  return true;
}

// The table's column names as the table spells them (at most 1000).
std::vector<std::string> TableColumns(cDB &db, const std::string &table)
{
  std::vector<std::string> columns;
  std::string name;
  for (int i = 0; i < 1000 && db.GetThColumnName(i, table, name); ++i)
    columns.push_back(name);
  return columns;
}

} // namespace

ObjectListResult ReadLibraryObjectNames(cDB &db, const std::string &library, const cLibraryFilter &filter,
                                        std::vector<std::string> &names, std::string *refusal)
{
  names.clear();
  if (library.empty())
    return ObjectListResult::Failed;
  const std::string select = "SELECT Ref FROM " + db.QuoteIdentifier(library);
  const std::string order = " ORDER BY 1";
  switch (filter.kind) {
  case cLibraryFilter::Kind::Name:
    return ReadNames(db, select + " WHERE Ref LIKE ?" + order, {filter.clause}, names) ? ObjectListResult::Listed
                                                                                        : ObjectListResult::Failed;
  case cLibraryFilter::Kind::Category: {
    // Our own reading of the clause first: what it accepts goes to the server written again, with
    // the table's columns quoted and every value bound. Beyond it, only a connection that checks a
    // query itself (SQLite's) may run the clause as it stands.
    std::vector<std::string> rows;
    cRebuiltClause rebuilt;
    std::string why;
    const bool read =
        RebuildCategoryClause(
            filter.clause, TableColumns(db, library), [&](std::string_view name) { return db.QuoteIdentifier(name); },
            rebuilt, why)
            ? db.ReadBuiltQuery(select + " WHERE " + rebuilt.sql + order, rebuilt.values, rows) == 1
            : db.ReadOutsideQuery(select + " WHERE " + filter.clause + order, {}, rows) == 1;
    // The rows were gathered in a list of their own, so `names` stays empty when the query is
    // stopped partway.
    if (read) {
      for (std::string &name : rows) {
        name.resize(mdlt::Utf8CharactersLength(name, 80));
        names.push_back(std::move(name));
      }
      return ObjectListResult::Listed;
    }
    TracePrintf("Category '%s' of '%s' not applied: its clause was refused or stopped%s%s; nothing is listed\n",
                filter.title.c_str(), library.c_str(), why.empty() ? "" : " (", why.empty() ? "" : (why + ")").c_str());
    if (refusal)
      *refusal = why.empty() ? std::string("the database refused its clause or stopped it") : why;
    return ObjectListResult::Refused;
  }
  case cLibraryFilter::Kind::None:
    break;
  }
  return ReadNames(db, select + order, {}, names) ? ObjectListResult::Listed : ObjectListResult::Failed;
}

bool cObjectNamePages::ReadsInSteps(cDB &db, const cLibraryFilter &filter)
{
  cDB::cChangeStamp unused;
  // The stamp's value is dropped here; the call only tests whether the connection can give one.
  return filter.kind != cLibraryFilter::Kind::Category && db.ChangeStamp(unused);
}

ObjectListResult cObjectNamePages::ReadFirst(cDB &db, const std::string &name, const cLibraryFilter &filterOf,
                                             int firstCount)
{
  connection = &db;
  library = name;
  filter = filterOf;
  count = 0;
  // A new vector instead of a cleared one: whoever still holds the pointer from Names() keeps the
  // earlier list.
  names = std::make_shared<std::vector<std::string>>();
  complete = changed = stamped = false;
  if (library.empty())
    return ObjectListResult::Failed;
  // The count beside each name: one statement, one reading of the table.
  const std::string table = db.QuoteIdentifier(library);
  const bool pattern = filter.kind == cLibraryFilter::Kind::Name;
  const std::string where = pattern ? " WHERE Ref LIKE ?" : "";
  // The pattern is bound twice, once for the counting subquery and once for the outer query.
  const std::vector<std::string> values = pattern ? std::vector<std::string>{filter.clause, filter.clause}
                                                  : std::vector<std::string>{};
  // LIMIT cuts the outer rows only. With 500 matches and a `firstCount` of 100, 100 rows come
  // back, each carrying 500.
  const std::string statement = "SELECT Ref, (SELECT COUNT(*) FROM " + table + where + ") FROM " + table + where +
                                " ORDER BY 1 LIMIT " + std::to_string(std::max(1, firstCount));
  if (!db.OpenRecordset(statement, values))
    return ObjectListResult::Failed;
  for (bool row = !db.IsEOF(); row; row = db.MoveNext()) {
    std::string ref = db.GetColVal(0);
    ref.resize(mdlt::Utf8CharactersLength(ref, 80));
    if (names->empty() && !db.GetColVal(1, count))
      count = 0;
    names->push_back(std::move(ref));
  }
  db.CloseRecordset();
  // A count that could not be read is 0 and is raised here to the names at hand. An empty result
  // leaves 0 names and a count of 0, which is complete.
  count = std::max(count, int(names->size()));
  complete = int(names->size()) == count;
  return ObjectListResult::Listed;
}

std::string cObjectNamePages::Name(int i)
{
  if (i < 0)
    return {};
  if (!complete && i >= int(names->size()))
    ReadOthers();
  return i < int(names->size()) ? (*names)[size_t(i)] : std::string();
}

void cObjectNamePages::ReadOthers()
{
  // Set before the reading, so a failure is not tried again at each Name call, and `othersRead`
  // may call Name without starting another reading.
  complete = true;
  std::vector<std::string> all;
  cDB *db = DatabaseConnection();
  stamped = db == connection && db && db->ChangeStamp(stamp);
  if (stamped && ReadLibraryObjectNames(*db, library, filter, all) == ObjectListResult::Listed) {
    // The sizes are compared first: `names` never holds more than `count`, so with equal counts
    // std::equal cannot run past the end of `all`.
    changed = int(all.size()) != count || !std::equal(names->begin(), names->end(), all.begin());
    *names = std::move(all);
  } else {
    // The first names stay as they are, and Name answers empty for those after them.
    changed = true;
    stamped = false;
  }
  if (othersRead)
    othersRead(*this);
}
