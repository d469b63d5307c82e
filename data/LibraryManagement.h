// The work behind the library dialogs: saving an element or an alias under a name, creating,
// dropping, describing, checking and importing libraries, renaming objects, replacing aliases by
// copies, and the two-list manager's copies, moves, renames and deletions. The dialogs gather the
// user's choices and call these; every message box they need is shown from here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class cAtom;
class cDB;

// ---- saving to a library ---------------------------------------------------------------------------

// What the save and alias dialogs do after their OK.
enum class ArchiveSaveOutcome {
  Stored,   // the row was written: the dialog ends with 1
  StayOpen, // a message (or the user's No) keeps the dialog open; nothing was written
  Failed,   // the write failed after its message: the dialog ends, and its creator records nothing
};

// The save of an element (dialog 173). `name` (at most 30 characters used) becomes the element's
// upper-case name (empty: no name); for 2D the "Scaled" mark of section INFO is settled from
// `scale` and `keepSize` before the element is stored; `scale` gets the value read back when the
// mark is removed. The name and library must be non-empty, else a message and StayOpen.
ArchiveSaveOutcome SaveArchiveObject(cAtom &element, bool is3D, const std::string &library, const std::string &name,
                                     float &scale, bool keepSize);
// The save of an alias of `element` (the object selected in a browser) under `newName`: a link
// record to the element's name in `library`; the element itself is not changed.
ArchiveSaveOutcome SaveArchiveAlias(const cAtom *element, bool is3D, const std::string &library,
                                    const std::string &newName);
// The "Scaled" mark of a 2D element's text (section INFO): the scale it holds (nullopt: none, or
// an empty value) and whether the key is there.
struct cScaledMark {
  bool found = false;
  bool hasValue = false;
  float value = 0.0f;
};
cScaledMark ReadScaledMark(cAtom &element);

// ---- libraries -----------------------------------------------------------------------------------

// Creates a library table of the dimension (the ODBC providers also add this dimension's column
// and the key to an existing table); false (nothing changed) when it cannot be made.
bool CreateLibrary(cDB &db, const std::string &name, bool is3D);
// Drops the table; true when the database did.
bool DropLibrary(cDB &db, const std::string &name);
// Whether the connected database has a table of that name (case ignored).
bool HasTable(cDB &db, const std::string &name);
// The text the libraries dialog shows for a table: its name and, for a library, its dimensions
// ("CHAIRS   ( 3D 2D )").
std::string DescribeLibrary(cDB &db, const std::string &name);

// One step of the check: the row's number from 1, its key and the counters so far.
struct cCheckProgress {
  int number = 0;
  std::string ref;
  int ok = 0, convert = 0, errors = 0;
  int percent = 0; // number x 100 / rows, rounded
  std::string firstError; // the first object that did not read and why ("REF: reason"), for the end
};
// Reads every object of a 3D library; an object that does not read counts as an error (the readers'
// reasons are kept, the first in `firstError`, and open no box). No reader
// reports an object as needing conversion, so nothing is stored again (Convert stays 0). False
// (with "Cannot open [%s] library") when the keys cannot be read.
bool CheckLibrary(const std::string &library, const std::function<void(const cCheckProgress &)> &progress);

// Imports table `source` of database file `file` as `destination` (the source name when empty).
// A destination that cannot be made as a copy (it exists) is merged into when both are libraries
// of a common dimension, after the user agrees: new keys are added, existing ones replaced, all in
// one transaction (none of it when a statement fails). The same on every provider that lists and
// copies the file's tables.
bool ImportLibraryFile(cDB &db, const std::string &file, const std::string &source, std::string destination);

// ---- objects ---------------------------------------------------------------------------------------

enum class RenameOutcome {
  Renamed,   // the key changed
  Unchanged, // the same name (or none): nothing was run
  Failed,    // a message said why; nothing changed
};
// Renames `ref` of `library` (the browser's selection) to the name `askName` gives for it (upper
// case; nullopt: cancelled), with the browser's messages: "object must have a name" without a
// library or object, "cannot find '%s' in '%s'" for a missing object (asked nothing), "cannot
// rename '%s' to '%s' inside '%s'" when the key is taken or the write fails.
using cAskObjectName = std::function<std::optional<std::string>(const std::string &ref)>;
RenameOutcome RenameLibraryObject(const std::string &library, const std::string &ref, const cAskObjectName &askName,
                                  std::string *renamedTo = nullptr);
// After "Replace all alias with original items ?", replaces every alias of `library` by a copy of
// the object it points to; answers the number of rows replaced. Every key is traced; a copy that
// cannot be stored sounds the warning beep.
int UpdateLibraryAliases(bool is3D, const std::string &library);

// The two-list manager's operations. A copy or move asks 40043 when the destination holds the key
// (`destinationHasIt`); the move deletes the source only as part of the copy that succeeded. What
// the database refuses (a copy, a delete, a rename) is said in one box.
bool ManagerCopyObject(bool is3D, const std::string &from, const std::string &to, const std::string &ref,
                       bool destinationHasIt, bool move);
// Deletes one object by key; with `ask`, only after "Confirmer la suppression. [ REF ]".
bool ManagerDeleteObject(const std::string &library, const std::string &ref, bool ask);
// Deletes one object after "Delete '%s'" (the browser's archive menu).
bool DeleteLibraryObject(const std::string &library, const std::string &ref);
// Renames `ref` to `newName` in `library` unless `taken` ("Object [%s] already exists - Operation
// canceled."); an unchanged name issues no statement and answers false.
bool ManagerRenameObject(const std::string &library, const std::string &ref, const std::string &newName, bool taken);

// The keys of a library in key order (empty on failure).
std::vector<std::string> LibraryKeys(const std::string &library);
