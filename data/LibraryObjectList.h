// The object list of the library browser: the filter (a category clause or a name pattern), the
// query that lists a library's object names, and the wildcard form of name patterns.
#pragma once

#include <string>
#include <vector>

class cDB;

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
