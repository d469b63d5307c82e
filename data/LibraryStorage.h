// Object libraries in the database: the stored form of an object, reading and writing one object
// by key, the marks a loaded object gets, moving objects between libraries and database updates.
#pragma once

#include "cMemBlob.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

class cAtom;
class cBlob;
class cDB;

// A library is a table with a `Ref` key column (the object's upper-case name) and a `Data2D`
// and/or `Data3D` column. A data column holds one element record exactly as the element's Save
// writes it (an alias: a library link record) followed by four zero bytes; a value of 7 bytes or
// fewer carries no graphic data.
inline constexpr uint32_t kLibraryBlobNoGraphicData = 7;

// Column name of a dimension.
inline const char *LibraryDataColumn(bool is3D) { return is3D ? "Data3D" : "Data2D"; }

// The stored form of an element: its record and four zero bytes. False when it cannot be written.
bool MakeLibraryObjectBlob(cAtom &element, cBlob &blob);
// The stored form of an alias: a link record to `ref` of `library`, then four zero bytes.
bool MakeLibraryAliasBlob(bool is3D, const char *library, const char *ref, cBlob &blob);
// Reads the element record at the start of a stored value (links inside fall back to `library`);
// null for 7 bytes or fewer or a record that does not read. The caller owns the element.
cAtom *ReadLibraryObjectBlob(const unsigned char *bytes, uint32_t count, const std::string &library);

// Adds the library folder's dialogs, menus and texts to the resource catalogue (once).
void AddLibraryResources();

// ---- marks of loaded objects ---------------------------------------------------------------------

// The decor mark: a loaded object of a decor library (or with the decor name prefix) gets one bit
// of its class word. The settings loader fills these at start-up (LoadDecorSettings).
struct cDecorSettings {
  int32_t maskDecors = 30;                // 1-based bit number; 0 switches the mark off
  std::string decorsLibraries = "DECORS"; // library names whose objects are marked (any case)
  std::string prefixDecors;               // object-name prefix that marks an object (any case)
};
cDecorSettings &DecorSettings();
// Reads MASK_DECORS (4 bytes; above 32 reads as 0), DECORS_LIBRARIES (at most 253 characters)
// and PREFIX_DECORS (at most 30) from the settings key; missing values keep the defaults.
void LoadDecorSettings();
// Sets the decor bit of `element` when `library` (at least one character) occurs in the decor
// libraries, or when the prefix is set and `name` begins with it, both without regard to case.
void ApplyDecorMark(cAtom &element, std::string_view library, std::string_view name, const cDecorSettings &settings);

// Makes the stand-in of an object without graphic data: for 3D a 10 x 10 x 10 box, for 2D a text
// showing the name. Installed by the folder that has those element kinds; without one such
// objects give no element.
using cLibraryPlaceholderMaker = std::function<cAtom *(bool is3D, const std::string &name)>;
cLibraryPlaceholderMaker SetLibraryPlaceholderMaker(cLibraryPlaceholderMaker maker);

// ---- one object by key ---------------------------------------------------------------------------

// Reads the object `ref` of `library` through the process-wide connection; the caller owns the
// result, null when there is none ("cannot open library" or "cannot find object" is shown).
// Interactive reads (the browser's preview and placing) also write the text marks ([0] Library,
// Checksum, Error), apply the decor mark, name the element after `ref`, and put into `infoText`
// (when given) what the browser's info field shows: the name, or the library's extra column
// (setting "SQLFLD_<library>") of that row.
cAtom *LoadLibraryObject(bool is3D, const std::string &library, const std::string &ref, bool interactive,
                         std::string *infoText = nullptr);
// The objects `refs` of `library` as LoadLibraryObject reads them (not interactive), in that
// order, null for each that is missing or unreadable; the rows are read by one statement per group
// of keys, those it did not find one by one (the same message as LoadLibraryObject then).
std::vector<std::unique_ptr<cAtom>> LoadLibraryObjects(bool is3D, const std::string &library,
                                                       const std::vector<std::string> &refs);

// The stored values of the objects `refs` of `library`, in that order (one statement per group of
// keys): `found` false for a key the library does not hold (its value empty). No message.
struct cLibraryValues {
  std::vector<cMemBlob> values;
  std::vector<bool> found;
};
cLibraryValues ReadLibraryValues(bool is3D, const std::string &library, const std::vector<std::string> &refs);
// The element a value read by ReadLibraryValues holds, as LoadLibraryObjects reads it (the caller
// owns it; null when it holds none); `readOtherRows` (optional) tells whether reading it read
// other rows of the database (the objects its links name).
cAtom *LibraryObjectOfValue(bool is3D, const std::string &library, const std::string &ref, cMemBlob &value,
                            bool *readOtherRows = nullptr);

enum class LibraryStoreResult {
  Stored,   // the row was written
  Declined, // the object existed and the user chose not to replace it; nothing written
  Failed,   // no library, a failed query or a write that did not change exactly one row
};

// Writes `blob` under `ref` in `library`, creating or replacing the row in one transaction; with
// `askBeforeReplacing` an existing object is replaced only after the user agrees.
LibraryStoreResult StoreLibraryObject(bool is3D, const std::string &library, const std::string &ref, cBlob &blob,
                                      bool askBeforeReplacing);

// Copies (keepSource) or moves the object `ref` of library `from` to library `to` under `newRef`,
// replacing an object of that key there; in one transaction (none: nothing is done, false): a
// failure leaves both libraries as they were. A move deletes the source row first, so a new key
// that the database compares as equal to the old one (a case-blind key: "chair" to "CHAIR")
// renames the object instead of losing it. Moving an object onto itself changes nothing and
// answers true.
bool CopyLibraryObject(bool is3D, const std::string &from, const std::string &to, const std::string &ref,
                       const std::string &newRef, bool keepSource);

// Adds the folder's string texts (questions and messages of the library dialogs) to the program's
// catalogue; once, before the first of them is shown.
void EnsureLibraryTexts();

// ---- auxiliary tables ----------------------------------------------------------------------------

// Creates the category table of the browser (failures ignored: the menu then stays empty).
void CreateCategoryTable(cDB &db);

// Runs the database update held in the table _SQL_ (REF, SQLCMD), in REF order, with every "<MDB>"
// replaced by `sourceFile` as a quoted SQL string. The commands are traced and shown to the user
// (as much as the box holds), who is asked once before anything runs; they run in one transaction
// together with dropping _SQL_, each through the connection's ExecuteOutsideCommand (exactly one
// statement; no transaction control, ATTACH, DETACH, PRAGMA, trigger or view: such a command
// refuses the whole update; a command that fails or passes the connection's time or size limit
// fails it, also whole). `progress` (optional) gets each REF before its command runs; `stop`
// (optional: the user's cancel) is asked before each command and every few milliseconds while one
// runs, and true rolls the whole update back. True when the update ran and was committed; false
// (the database unchanged) otherwise, with an error box.
bool RunDatabaseUpdate(cDB &db, const std::string &sourceFile,
                       const std::function<void(const std::string &ref)> &progress = {},
                       const std::function<bool()> &stop = {});
