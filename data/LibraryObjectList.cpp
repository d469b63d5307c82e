// The library browser's object list: filters and the listing query.
#include "LibraryObjectList.h"

#include "TraceOutput.h"
#include "cDB.h"

#include <algorithm>

void cLibraryFilter::SetNamePattern(const std::string &typed)
{
  if (typed.empty()) {
    Clear();
    return;
  }
  kind = Kind::Name;
  clause = typed.substr(0, 255);
  std::replace(clause.begin(), clause.end(), '*', '%');
  title = typed.substr(0, 79);
}

std::string cLibraryFilter::TypedPattern() const
{
  if (kind != Kind::Name)
    return {};
  std::string typed = clause;
  std::replace(typed.begin(), typed.end(), '%', '*');
  return typed;
}

namespace {

bool ReadNames(cDB &db, const std::string &statement, const std::vector<std::string> &values,
               std::vector<std::string> &names)
{
  if (!db.OpenRecordset(statement, values))
    return false;
  for (bool row = !db.IsEOF(); row; row = db.MoveNext())
    names.push_back(db.GetColVal(0).substr(0, 80));
  db.CloseRecordset();
  return true;
}

} // namespace

ObjectListResult ReadLibraryObjectNames(cDB &db, const std::string &library, const cLibraryFilter &filter,
                                        std::vector<std::string> &names)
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
    std::vector<std::string> rows;
    if (db.ReadOutsideQuery(select + " WHERE " + filter.clause + order, {}, rows) == 1) {
      for (std::string &name : rows)
        names.push_back(name.substr(0, 80));
      return ObjectListResult::Listed;
    }
    TracePrintf("Category '%s' of '%s' not applied: its clause was refused or stopped; every object is listed\n",
                filter.title.c_str(), library.c_str());
    return ReadNames(db, select + order, {}, names) ? ObjectListResult::Unfiltered : ObjectListResult::Failed;
  }
  case cLibraryFilter::Kind::None:
    break;
  }
  return ReadNames(db, select + order, {}, names) ? ObjectListResult::Listed : ObjectListResult::Failed;
}
