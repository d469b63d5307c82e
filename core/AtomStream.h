// The element stream: reading element records, the header version being read, and library links
// resolved through the object libraries of the database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class cAtom;
class cVirtualArc;

// ---- element header ----------------------------------------------------------------------------

inline constexpr uint8_t kAtomHeaderVersionWritten = 56; // version byte of every header written
inline constexpr uint8_t kAtomHeaderVersionOldest = 50;  // oldest version byte accepted

// The version byte of the header most recently read (1 while it could not be read); class loaders
// that read after the header consult it to accept older records. User-interface thread only.
extern uint8_t AtomHeaderVersion;

// Says why the element stream could not read a record: the reason goes to the innermost
// cAtomReadReasons of the thread, for the command that asked for the read; without one (a caller
// that takes no reasons) it is shown in an error box. Counted, so that a reader reporting a failed
// record knows whether the failure was already reported deeper down. Always traced.
void ReportAtomStreamError(std::string_view text, std::string_view caption);

// The reasons the element stream gives while the scope lives (a damaged record, an unknown kind, a
// link that cannot be resolved, a page list cut short), oldest first: a reader opens no box, the
// command that the user started says the first reason once, after the read, outside the reader.
// Scopes nest; a reason goes to the innermost one only. Reasons nobody says are in the trace.
class cAtomReadReasons {
public:
  cAtomReadReasons();
  ~cAtomReadReasons();
  cAtomReadReasons(const cAtomReadReasons &) = delete;
  cAtomReadReasons &operator=(const cAtomReadReasons &) = delete;

  bool Any() const { return !reasons.empty(); }
  const std::vector<std::string> &All() const { return reasons; }
  // The first reason given, empty when there is none.
  std::string First() const { return reasons.empty() ? std::string() : reasons.front(); }

  // Used by ReportAtomStreamError: keeps the reason in the innermost scope of this thread; false
  // when there is none.
  static bool Keep(std::string_view reason);

private:
  std::vector<std::string> reasons;
  cAtomReadReasons *outer;
};

// ---- reading element records -------------------------------------------------------------------

enum class AtomReadStatus {
  Element,   // an element was read
  EndOfList, // the int32 0 that ends a list
  EndOfData, // no type id left: the data ended where a record or the end of the list belonged
  Failed,    // a bad or truncated record, an unknown type id, or a link that could not be resolved;
             // its reason already given (see ReportAtomStreamError); the archive position is undefined
};

// Reads one element record at the archive's position. `fallbackLibrary` (or null) is the library
// tried for library links that cannot be found in their own library: readers of elements kept in
// a library pass that library, every other reader null. On Element the caller owns `element`.
AtomReadStatus ReadAtomChecked(cVirtualArc &arc, const char *fallbackLibrary, cAtom *&element);

// ReadAtomChecked answering the element (owned by the caller), or null for the end of a list, the
// end of the data and a failed record alike; for readers of a single record.
cAtom *ReadAtom(cVirtualArc &arc, const char *fallbackLibrary = nullptr);

// ---- library links -----------------------------------------------------------------------------

inline constexpr int32_t kLibraryLinkVersion = 500;
inline constexpr size_t kMaxLibraryNameLength = 63; // characters of a library (table) name
inline constexpr size_t kMaxLibraryRefLength = 30;  // characters of an object key (Ref)
// Depth of a chain of links: a chain that a document starts resolves when it holds at most four
// links, its own included; the fifth is refused.
inline constexpr int32_t kMaxLibraryLinkDepth = 5;

// Count of links being resolved in the chain under way: 0 when no link is being resolved.
int32_t LibraryLinkDepth();

// Writes a library link record (type id 3, version 500, kind byte, library, ref).
bool WriteLibraryLink(cVirtualArc &arc, bool is3D, const char *library, const char *ref);

// Reads the element stored under `ref` in the library table `library` (column Data3D or Data2D)
// through the process-wide database connection; the caller owns the result. Null when the library
// name is empty, too long or holds a NUL, when nothing is found, when the chain of links is too
// deep or comes back to an object being resolved (with the reason "recursive links or more than five
// indirect links found in library"). `convertFlag`, when given, is cleared, and set to 1 when a
// 3D object could not be read from an Access database.
cAtom *LoadLibraryAtom(bool is3D, std::string_view library, std::string_view ref, int *convertFlag = nullptr);

// Result codes of SaveLibraryAtom.
enum SaveLibraryResult : int {
  SAVE_LIBRARY_STORED = 0,
  SAVE_LIBRARY_NO_NAME = 1,     // the element has no name (its key)
  SAVE_LIBRARY_NO_TABLE = 2,    // empty or unusable library name, or the record set cannot be opened
  SAVE_LIBRARY_WRITE_FAILED = 4,
  SAVE_LIBRARY_WRONG_KIND = 8,  // 3D libraries take ids 1 to 48, 2D libraries 1 and 1010 to 1021
};

// Stores the element's record (followed by four zero bytes) in the library under its name (cut
// to 30 characters), replacing a row of the same key. Shows nothing.
int SaveLibraryAtom(cAtom &element, bool is3D, const char *library);
