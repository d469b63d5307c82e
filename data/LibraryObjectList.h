// The object list of the library browser: the filter (a category clause or a name pattern), the
// query that lists a library's object names, and the wildcard form of name patterns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cDB.h"

struct cLibraryFilter {
  enum class Kind {
    None,     // every object
    Category, // `clause`: a category's WHERE clause, text read from the library's _CATEGORY_
    Name,     // `clause`: a LIKE pattern of Ref ('%' and '_' wildcards), always a bound value
  };
  Kind kind = Kind::None;
  std::string clause;
  std::string title; // the window title it shows ("*.*" without filter)

  void Clear() { *this = {}; }
  // The pattern typed by the user ('*' for any run of characters), at most 255 characters kept;
  // an empty pattern removes the filter.
  void SetNamePattern(const std::string &typed);
  // What the filter dialog shows: the name pattern with each '%' as '*'; empty for the others.
  std::string TypedPattern() const;
  std::string Title() const { return kind == Kind::None ? std::string("*.*") : title; }
};

enum class ObjectListResult {
  Listed,     // the filter (if any) applied
  Refused,    // the category clause was refused or stopped: nothing is listed (`why` says why)
  Failed,     // no library or the library cannot be read ("cannot open library" is the caller's)
};

// Fills `names` with the Ref of every object of `library` that passes `filter`, in Ref order,
// each cut to 80 characters. A category clause runs only as an outside query of the connection
// (reads only, bounded); when that refuses or stops it, nothing is listed and `why` (when given)
// says what was refused, for the command that chose the category to tell.
ObjectListResult ReadLibraryObjectNames(cDB &db, const std::string &library, const cLibraryFilter &filter,
                                        std::vector<std::string> &names, std::string *why = nullptr);

// The names ReadLibraryObjectNames lists, read in two steps where the connection keeps a change
// stamp (SQLite's) and the filter is none or a name pattern: the count and the first names at
// once, in one statement, and the others at the first name asked for past them, by the query of
// ReadLibraryObjectNames. That reading gives every name; when it finds other first names or
// another count (the library changed in between) or fails, Changed() says so, and the names are
// those it read (none past the first on failure): the list showing them is to be listed again.
class cObjectNamePages {
public:
  // Whether the names of `filter` are read in two steps on `db`.
  static bool ReadsInSteps(cDB &db, const cLibraryFilter &filter);
  // Reads the count and the first `firstCount` names of `library` under `filter` on `db` (which
  // ReadsInSteps): Listed or Failed, as ReadLibraryObjectNames.
  ObjectListResult ReadFirst(cDB &db, const std::string &library, const cLibraryFilter &filter, int firstCount);
  int Count() const { return count; }
  // Name `i` (empty past the names read); the first one asked for past the first names reads the
  // others.
  std::string Name(int i);
  // Whether every name is read, and whether the reading of the others found the library changed.
  bool Complete() const { return complete; }
  bool Changed() const { return changed; }
  // Every name, once complete and unchanged; with the change stamp taken before their reading.
  std::shared_ptr<const std::vector<std::string>> Names() const { return names; }
  bool Stamped() const { return stamped; }
  const cDB::cChangeStamp &Stamp() const { return stamp; }
  // Called once the others are read (Complete() true).
  std::function<void(const cObjectNamePages &)> othersRead;

private:
  void ReadOthers();

  cDB *connection = nullptr;
  std::string library;
  cLibraryFilter filter;
  int count = 0;
  std::shared_ptr<std::vector<std::string>> names = std::make_shared<std::vector<std::string>>();
  bool complete = false, changed = false, stamped = false;
  cDB::cChangeStamp stamp;
};
