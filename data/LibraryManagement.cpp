// The work behind the library dialogs: saves and aliases, library tables, the check, imports and
// the object operations of the browser and the two-list manager.
#include "LibraryManagement.h"

#include "AtomStream.h"
#include "CaseFold.h"
#include "DatabaseConnection.h"
#include "LibraryStorage.h"
#include "MessageBoxes.h"
#include "TraceOutput.h"
#include "cAtom.h"
#include "cDB.h"
#include "cIniAtom.h"
#include "cMemBlob.h"
#include "cRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Number of the question asked before an existing key is overwritten, by MayWrite for saves and by
// ManagerCopyObject for copies and moves.
constexpr int kObjectExistsReplace = 40043;
constexpr int kConfirmDeletion = 40068;
// A scale at or below this counts as no scale: SettleScaledMark then falls back to the mark in the
// element's text, even when the size is to be kept.
constexpr float kSmallestScale = 1.1920929e-07f; // 2^-23

// The default of a profile read that tells a missing key from an empty one.
const char *const kMissing = "\x01";

// Counts bytes and returns shorter text unchanged. Callers pass 79 for a library name, 30 for the
// key of a save or an alias and 31 for a key read back from a row.
std::string Cut(const std::string &text, size_t count)
{
  return text.size() > count ? text.substr(0, count) : text;
}

// The last library used is remembered separately for 2D and 3D; an empty name leaves the earlier
// choice in place.
void WriteCurrentLibrary(bool is3D, const std::string &library)
{
  if (!library.empty())
    RegWriteString(is3D ? "CURRENT_LIBRARY_3D" : "CURRENT_LIBRARY_2D", library);
}

// Whether `ref` is a key of `library`: nullopt when the library cannot be read.
std::optional<bool> ObjectExists(cDB &db, const std::string &library, const std::string &ref)
{
  // The key travels as a bound parameter, but a table name cannot be bound in SQL, so it is quoted
  // into the text instead.
  if (!db.OpenRecordset("SELECT Ref FROM " + db.QuoteIdentifier(library) + " WHERE Ref = ?", {ref}))
    return std::nullopt;
  // Moving to the first row fails on an empty result, which makes it the existence test. The
  // record set is closed before returning because callers go on to use the same connection.
  const bool exists = db.MoveFirst();
  db.CloseRecordset();
  return exists;
}

// Asks 40043 when `ref` exists: Stored when the write may go ahead, else what the dialog does.
ArchiveSaveOutcome MayWrite(cDB &db, const std::string &library, const std::string &ref)
{
  // Two levels of answer: an empty optional means the library could not be read, while the value
  // inside tells whether the key is there.
  const std::optional<bool> exists = ObjectExists(db, library, ref);
  if (!exists) {
    myErrorMsg("cannot open library");
    return ArchiveSaveOutcome::StayOpen;
  }
  if (*exists) {
    EnsureLibraryTexts();
    if (!myConfirmNo(kObjectExistsReplace))
      return ArchiveSaveOutcome::StayOpen;
  }
  // Stored is only a go-ahead at this point; nothing has been written yet, and the caller still
  // has to build and store the blob.
  return ArchiveSaveOutcome::Stored;
}

// Settles the "Scaled" mark of a 2D element's text before it is stored: written from the page's
// scale when the size is kept, otherwise read into `scale` and removed.
void SettleScaledMark(cAtom &element, float &scale, bool keepSize)
{
  // `scale` works both ways. With 0.5 and keepSize the text gets Scaled=0.5 and `scale` stays;
  // without keepSize a text holding Scaled=0.25 sets `scale` to 0.25 and loses the key.
  cIniAtom ini(&element);
  ini.SetSection("INFO");
  if (scale > kSmallestScale && keepSize) {
    char text[32];
    // %g keeps six significant digits, so a scale of one third is stored as 0.333333.
    std::snprintf(text, sizeof text, "%g", double(scale));
    ini.WritePrivateProfileString("Scaled", text);
    return;
  }
  const std::string value = ini.GetProfileString("Scaled", kMissing);
  if (value == kMissing)
    return;
  // An empty value carries no number, so `scale` keeps what the caller passed, but the key is
  // still removed below.
  if (!value.empty())
    scale = float(std::atof(value.c_str()));
  ini.WritePrivateProfileString("Scaled", nullptr);
}

// `design` is a bit set: 1 for a 2D column, 2 for a 3D one. The result is the number shown before
// the "D" in the merge question, so both together read "32D"; 0 means neither, and also covers
// negative results.
int DimensionCode(int design)
{
  switch (design) {
  case 1:
    return 2;
  case 2:
    return 3;
  case 3:
    return 32;
  default:
    return 0;
  }
}

} // namespace

// ---- saving to a library ---------------------------------------------------------------------------

cScaledMark ReadScaledMark(cAtom &element)
{
  // Separates three cases: no key (found is false), a key without text (found but no value) and a
  // key with a number. Unlike SettleScaledMark it leaves the element's text alone.
  cScaledMark mark;
  cIniAtom ini(&element);
  ini.SetSection("INFO");
  const std::string value = ini.GetProfileString("Scaled", kMissing);
  mark.found = value != kMissing;
  mark.hasValue = mark.found && !value.empty();
  if (mark.hasValue)
    mark.value = float(std::atof(value.c_str()));
  return mark;
}

// StayOpen reports a problem the user can correct in the dialog, or a declined replacement; Failed
// means that the write itself was tried and did not succeed.
ArchiveSaveOutcome SaveArchiveObject(cAtom &element, bool is3D, const std::string &library, const std::string &name,
                                     float &scale, bool keepSize)
{
  const std::string key = mdlt::UpperAscii(Cut(name, 30));
  // The name is set before any check, so the caller's element carries the cut, upper-case key even
  // when the save is then refused.
  element.SetName(key.c_str(), true);
  if (key.empty()) {
    myErrorMsg("object must have a name");
    return ArchiveSaveOutcome::StayOpen;
  }
  cDB *db = DatabaseConnection();
  const std::string table = Cut(library, 79);
  if (table.empty() || !db) {
    myErrorMsg("cannot open library");
    return ArchiveSaveOutcome::StayOpen;
  }
  const ArchiveSaveOutcome may = MayWrite(*db, table, key);
  if (may != ArchiveSaveOutcome::Stored)
    return may;
  // Settled after the replace question, so declining leaves the text and `scale` untouched, and
  // before the blob is made, so that the stored object contains the settled mark.
  if (!is3D)
    SettleScaledMark(element, scale, keepSize);
  cMemBlob blob;
  const bool stored = MakeLibraryObjectBlob(element, blob) &&
                      StoreLibraryObject(is3D, table, key, blob, false) == LibraryStoreResult::Stored;
  if (!stored)
    myErrorMsg("Unknow error - cannot save in library");
  // The library becomes the current one even when the store failed; only the earlier StayOpen
  // exits skip this.
  WriteCurrentLibrary(is3D, table);
  return stored ? ArchiveSaveOutcome::Stored : ArchiveSaveOutcome::Failed;
}

ArchiveSaveOutcome SaveArchiveAlias(const cAtom *element, bool is3D, const std::string &library,
                                    const std::string &newName)
{
  const std::string table = Cut(library, 79), key = Cut(newName, 30);
  if (key.empty()) {
    myErrorMsg("object must have a name");
    return ArchiveSaveOutcome::StayOpen;
  }
  if (!element || !element->Name()) {
    myErrorMsg("target must be selected in object list");
    return ArchiveSaveOutcome::StayOpen;
  }
  // Both sides are compared in upper case, so "Bolt" is refused as an alias of "BOLT". An alias
  // under its target's own key would refer to itself.
  if (mdlt::UpperAscii(key) == mdlt::UpperAscii(element->Name())) {
    myErrorMsg("object must have a different name");
    return ArchiveSaveOutcome::StayOpen;
  }
  cDB *db = DatabaseConnection();
  if (table.empty() || !db) {
    myErrorMsg("cannot open library");
    return ArchiveSaveOutcome::StayOpen;
  }
  const ArchiveSaveOutcome may = MayWrite(*db, table, key);
  if (may != ArchiveSaveOutcome::Stored)
    return may;
  cMemBlob blob;
  // The blob is built from the dimension, the library and the target's name, not from the
  // element's contents. The store is attempted only if that succeeds.
  const bool stored = MakeLibraryAliasBlob(is3D, table.c_str(), element->Name(), blob) &&
                      StoreLibraryObject(is3D, table, key, blob, false) == LibraryStoreResult::Stored;
  if (!stored)
    MessageBeep(0);
  WriteCurrentLibrary(is3D, table);
  return stored ? ArchiveSaveOutcome::Stored : ArchiveSaveOutcome::Failed;
}

// ---- libraries -----------------------------------------------------------------------------------

bool CreateLibrary(cDB &db, const std::string &name, bool is3D)
{
  if (name.empty())
    return false;
  // A table that already has a recognised design is not created again, and the function still
  // succeeds, so calling it for an existing library is allowed.
  if (db.CheckTableDesign(name) <= 0 && !db.CreateLibTable(name, is3D))
    return false;
  if (DatabaseProvider != 0) {
    // An existing library of the other dimension gains this one's column; failures (the column
    // or the index is there already) are expected and ignored.
    const std::string table = db.QuoteIdentifier(name);
    db.ExecuteSQL("ALTER TABLE " + table + " ADD COLUMN " + LibraryDataColumn(is3D) + " LONGBINARY");
    db.ExecuteSQL("ALTER TABLE " + table + " ADD COLUMN Ref VARCHAR(31)");
    // The index comes after the column statements because it needs Ref to exist.
    db.ExecuteSQL("CREATE INDEX Ref ON " + table + " (Ref) WITH PRIMARY");
  }
  return true;
}

bool DropLibrary(cDB &db, const std::string &name)
{
  if (name.empty())
    return false;
  // Only a positive result counts as dropped. The cached design is forgotten either way, so the
  // next design check does not answer from the old table.
  const bool dropped = db.ExecuteSQL("DROP TABLE " + db.QuoteIdentifier(name)) > 0;
  db.CheckTableDesign({}); // forgets a provider's cached design
  return dropped;
}

bool HasTable(cDB &db, const std::string &name)
{
  bool found = false;
  // The callback cannot stop the enumeration, so `found` has to stick: without the `found ||` a
  // later table with another name would reset it.
  db.SendTablesToCB([&](const std::string &table) { found = found || mdlt::EqualsAsciiNoCase(table, name); }, 0);
  return found;
}

std::string DescribeLibrary(cDB &db, const std::string &name)
{
  const int design = db.CheckTableDesign(name);
  if (design <= 0)
    return name;
  // A design of 3 turns PARTS into "PARTS   ( 3D 2D )" and 1 into "PARTS   ( 2D )". A table with
  // no recognised design is shown by its bare name.
  return name + "   (" + ((design & 2) ? " 3D" : "") + ((design & 1) ? " 2D" : "") + " )";
}

// The result tells whether the library could be opened and walked through, not whether its objects
// are good: those findings reach the caller only through `progress`, which is not called for an
// empty library.
bool CheckLibrary(const std::string &library, const std::function<void(const cCheckProgress &)> &progress)
{
  cDB *db = DatabaseConnection();
  if (!db || !db->OpenRecordset("SELECT Ref FROM " + db->QuoteIdentifier(library))) {
    myErrorMsg("Cannot open [%s] library", library.c_str());
    return false;
  }
  // The keys first: every object read opens its own record set.
  std::vector<std::string> keys;
  // A null key is kept as an empty string rather than skipped, so that the row still counts in the
  // total and is reported as an error below.
  for (bool row = !db->IsEOF(); row; row = db->MoveNext())
    keys.push_back(db->IsColValNull(0) ? std::string() : Cut(db->GetColVal(0), 31));
  db->CloseRecordset();

  cCheckProgress state;
  const int rows = int(keys.size());
  for (const std::string &ref : keys) {
    ++state.number;
    state.ref = ref;
    if (ref.empty()) {
      ++state.errors;
    } else {
      int convert = 0;
      // A fresh collector for each object, so that the reason taken from it belongs to this key
      // and not to an earlier failure.
      cAtomReadReasons stream;
      std::unique_ptr<cAtom> element(LoadLibraryAtom(true, library, ref, &convert));
      if (!element) {
        ++state.errors;
        // Only the first unreadable object is described; later ones just raise the error count.
        if (state.firstError.empty())
          state.firstError = ref + ": " + (stream.Any() ? stream.First() : std::string("cannot be read"));
      } else if (!convert) {
        ++state.ok;
      } else {
        // The save call takes no key, so the element must bear the row's key to be written back
        // under it.
        element->SetName(ref.c_str(), true);
        // Counts attempted conversions on top of the outcome: the object is also counted in `ok`
        // or `errors`, so those two add up to `number` after each row.
        ++state.convert;
        if (SaveLibraryAtom(*element, true, library.c_str()) != SAVE_LIBRARY_STORED) {
          myErrorMsg("Cannot save object [%s]", ref.c_str());
          ++state.errors;
        } else {
          ++state.ok;
        }
      }
    }
    // Adding half the row count rounds to the nearest percent: with 3 rows the steps are 33, 67
    // and 100. The division is reached only inside the loop, where `rows` is at least 1.
    state.percent = (state.number * 100 + rows / 2) / rows;
    if (progress)
      progress(state);
  }
  return true;
}

// Tries a plain copy of the table first and merges only when the destination already exists and
// the user agrees. An empty destination means the source's own name.
bool ImportLibraryFile(cDB &db, const std::string &file, const std::string &source, std::string destination)
{
  if (destination.empty())
    destination = source;
  if (source.empty() || file.empty())
    return false;
  const cWaitCursor wait;
  if (db.ImportTable(file, source, destination))
    return true;

  // Only a copy refused because the destination is there already turns into a merge: a file
  // without that table (or no database at all) ends here, the copy having said why.
  std::vector<std::string> tables;
  const bool sourceThere = db.ListFileTables(file, tables) &&
                           std::any_of(tables.begin(), tables.end(), [&](const std::string &name) {
                             return mdlt::EqualsAsciiNoCase(name, source);
                           });
  if (!sourceThere || !HasTable(db, destination))
    return false;
  // The destination exists: merge into it. Not into a library named as the merge's work table:
  // dropping the work table first would drop the library itself.
  if (mdlt::EqualsAsciiNoCase(destination, "imported_table_temp")) {
    myErrorMsg("%s", "Les biblioth\xC3\xA8ques source et destination sont incompatibles\nOp\xC3\xA9ration annul\xC3\xA9"
                     "e.");
    return false;
  }
  // The design is taken before the question because it both supplies the dimension shown there and
  // decides later which column can be merged.
  const int design = db.CheckTableDesign(destination);
  const int code = DimensionCode(design);
  if (code == 0) {
    myErrorMsg("%s", "La biblioth\xC3\xA8que source doit \xC3\xAAtre 2D ou 3D pour \xC3\xAAtre import\xC3\xA9"
                     "e.\n"
                     "Op\xC3\xA9ration annul\xC3\xA9"
                     "e");
    return false;
  }
  if (!myConfirmMsg(
          "La biblioth\xC3\xA8que [%s] (%dD) existe d\xC3\xA9ja.\nD\xC3\xA9sirez-vous la mettre \xC3\xA0 jour ?",
          destination.c_str(), code))
    return false;
  const char *const temp = "imported_table_temp";
  // Clears a work table left by an earlier run. The result is ignored, since normally there is
  // none to drop.
  db.ExecuteSQL("DROP TABLE imported_table_temp;");
  // The file's table is brought into this database under the work name so that plain SQL can
  // compare it with the destination. Once this succeeds, each later exit has to drop it again.
  if (!db.ImportTable(file, source, temp)) {
    myErrorMsg("%s", "Les biblioth\xC3\xA8ques source et destination sont incompatibles\nOp\xC3\xA9ration annul\xC3\xA9"
                     "e.");
    return false;
  }
  const int imported = db.CheckTableDesign(temp);
  // Keeps the dimensions both tables have. A destination of 3 and an import of 1 give 1, the 2D
  // column; 2 against 1 gives 0 and the merge is refused. With 3 on both sides the 3D column is
  // the one merged.
  const int common = imported > 0 ? imported & design : 0;
  if (common == 0) {
    myErrorMsg("%s", "Les biblioth\xC3\xA8ques source et destination sont incompatibles\nOp\xC3\xA9ration annul\xC3\xA9"
                     "e.");
    db.ExecuteSQL("DROP TABLE imported_table_temp;");
    return false;
  }
  const std::string column = LibraryDataColumn((common & 2) != 0);
  const std::string to = db.QuoteIdentifier(destination);
  // Either statement failing (0) leaves the destination as it was: matching no row is no failure.
  const auto failed = [&] {
    myErrorMsg("La mise \xC3\xA0 jour de la biblioth\xC3\xA8que [%s] a \xC3\xA9"
               "chou\xC3\xA9.\nOp\xC3\xA9ration annul\xC3\xA9"
               "e.",
               destination.c_str());
  };
  // Without a transaction a failed second statement would leave the first one's rows.
  if (!db.BeginTransaction()) {
    db.ExecuteSQL("DROP TABLE imported_table_temp;");
    failed();
    return false;
  }
  // With A and B in the destination and B and C imported, the INSERT adds C, then the UPDATE
  // overwrites B and rewrites C with the same data. A stays as it was. The UPDATE is not run if
  // the INSERT failed.
  bool ok = db.ExecuteSQL("INSERT INTO " + to + " (Ref, " + column + ") SELECT Ref, " + column +
                          " FROM imported_table_temp WHERE Ref NOT IN (SELECT Ref FROM " + to + ")") != 0 &&
            db.ExecuteSQL("UPDATE " + to + " SET " + column + " = (SELECT t." + column +
                          " FROM imported_table_temp t WHERE t.Ref = " + to +
                          ".Ref) WHERE Ref IN (SELECT Ref FROM imported_table_temp)") != 0;
  // The comma expression rolls back and then yields false. A commit that fails also makes the
  // import fail.
  ok = ok ? db.CommitTransaction() : (db.RollbackTransaction(), false);
  db.ExecuteSQL("DROP TABLE imported_table_temp;");
  if (!ok)
    failed();
  return ok;
}

// ---- objects ---------------------------------------------------------------------------------------

RenameOutcome RenameLibraryObject(const std::string &library, const std::string &ref, const cAskObjectName &askName,
                                  std::string *renamedTo)
{
  const std::string table = Cut(library, 79), key = Cut(ref, 30);
  if (table.empty() || key.empty()) {
    myErrorMsg("object must have a name");
    return RenameOutcome::Failed;
  }
  cDB *db = DatabaseConnection();
  // No connection and an unreadable library both end as an empty optional, so they share one
  // message.
  const std::optional<bool> exists = db ? ObjectExists(*db, table, key) : std::nullopt;
  if (!exists) {
    myErrorMsg("cannot open library");
    return RenameOutcome::Failed;
  }
  if (!*exists) {
    myErrorMsg("cannot find '%s' in '%s'", key.c_str(), table.c_str());
    return RenameOutcome::Failed;
  }
  // The existence check has closed its record set by now, so none of this function's is open while
  // the user is being asked. An absent callback counts as a cancelled one.
  std::optional<std::string> answer = askName ? askName(key) : std::nullopt;
  if (!answer)
    return RenameOutcome::Unchanged;
  const std::string newName = mdlt::UpperAscii(Cut(*answer, 255));
  // Compared after upper-casing, so answering "bolt" for the key BOLT changes nothing.
  if (newName.empty() || newName == key)
    return RenameOutcome::Unchanged;
  // The row is renamed through the record set: it must be found, put in edit mode, changed and
  // then updated, in that order. The chain stops at the first step that fails, and the close below
  // runs in either case.
  bool ok = db->OpenRecordset("SELECT Ref FROM " + db->QuoteIdentifier(table) + " WHERE Ref = ?", {key}) &&
            db->MoveFirst() && db->Edit() && db->PutColVal(0, newName.c_str()) && db->Update();
  db->CloseRecordset();
  if (!ok) {
    myErrorMsg("cannot rename '%s' to '%s' inside '%s'", key.c_str(), newName.c_str(), table.c_str());
    return RenameOutcome::Failed;
  }
  // Written only on success, so the caller's string keeps its old value after a failure or a
  // cancelled question.
  if (renamedTo)
    *renamedTo = newName;
  return RenameOutcome::Renamed;
}

// Returns how many aliases were replaced by full copies; 0 also stands for a declined question or
// a library that cannot be read.
int UpdateLibraryAliases(bool is3D, const std::string &library)
{
  if (!myConfirmMsgNo("%s", "Replace all alias with original items ?"))
    return 0;
  const cWaitCursor wait;
  cDB *db = DatabaseConnection();
  const std::string table = Cut(library, 79);
  if (table.empty() || !db)
    return 0;
  if (!db->OpenRecordset("SELECT Ref, " + std::string(LibraryDataColumn(is3D)) + " FROM " + db->QuoteIdentifier(table)))
    return 0;
  // The links are copied out first and the record set closed, because resolving and storing them
  // below work on the same library.
  std::vector<std::pair<std::string, std::vector<unsigned char>>> links;
  for (bool row = !db->IsEOF(); row; row = db->MoveNext()) {
    const std::string ref = Cut(db->GetColVal(0), 31);
    if (ref.empty())
      continue;
    TracePrintf("\n%s", ref.c_str());
    cMemBlob blob;
    db->GetColVal(1, blob);
    int32_t type = 0;
    // The first four bytes hold the object's type, and 3 marks an alias. Blobs of 8 bytes or fewer
    // keep type 0 and are passed over.
    if (blob.Size() > 8)
      std::memcpy(&type, blob.ConstData(), 4);
    if (type == 3)
      links.emplace_back(ref, std::vector<unsigned char>(blob.ConstData(), blob.ConstData() + blob.Size()));
  }
  db->CloseRecordset();

  int replaced = 0;
  cAtomReadReasons stream; // links that do not resolve: the first reason once, after the run
  for (const auto &[ref, bytes] : links) {
    std::unique_ptr<cAtom> element(ReadLibraryObjectBlob(bytes.data(), uint32_t(bytes.size()), table));
    // A link that cannot be resolved keeps its row as an alias; the reason is shown once at the
    // end.
    if (!element)
      continue;
    // The element was read through the link, so it is given the alias's own key before being
    // stored in the alias's row.
    element->SetName(ref.c_str(), true);
    cMemBlob blob;
    if (MakeLibraryObjectBlob(*element, blob) &&
        StoreLibraryObject(is3D, table, ref, blob, false) == LibraryStoreResult::Stored)
      ++replaced;
    else
      MessageBeep(0);
    TracePrintf(" - updated");
  }
  if (stream.Any())
    myErrorMsg("%s", stream.First().c_str());
  return replaced;
}

namespace {

bool DeleteObjectRow(cDB &db, const std::string &library, const std::string &ref)
{
  // Deleting no row counts as failure, so a key that has already gone is reported to the caller as
  // not deleted.
  return db.ExecuteSQL("DELETE FROM " + db.QuoteIdentifier(library) + " WHERE Ref = ?", {ref}) > 0;
}

} // namespace

bool ManagerCopyObject(bool is3D, const std::string &from, const std::string &to, const std::string &ref,
                       bool destinationHasIt, bool move)
{
  if (ref.empty())
    return false;
  // Whether the key is taken is the caller's knowledge; it is not looked up here, and it only
  // decides whether to ask.
  if (destinationHasIt) {
    EnsureLibraryTexts();
    if (!myConfirmNo(kObjectExistsReplace))
      return false;
  }
  // One transaction: the destination row is replaced, and a move's source deleted, only together
  // with a copy that wrote its row.
  if (CopyLibraryObject(is3D, from, to, ref, ref, !move))
    return true;
  // The database's reason is in the trace; both libraries are as they were.
  myErrorMsg("Object [%s] cannot be %s to library [%s] - Operation canceled.", ref.c_str(), move ? "moved" : "copied",
             to.c_str());
  return false;
}

bool ManagerDeleteObject(const std::string &library, const std::string &ref, bool ask)
{
  cDB *db = DatabaseConnection();
  if (ref.empty() || library.empty() || !db)
    return false;
  if (ask) {
    EnsureLibraryTexts();
    const std::string text = ResourceText(kConfirmDeletion).value_or("Confirmer la suppression.") + " [ " + ref + " ]";
    // The text contains the object's key, so it is passed as an argument: a percent sign in a key
    // would otherwise be read as a format.
    if (!myConfirmMsgNo("%s", text.c_str()))
      return false;
  }
  if (DeleteObjectRow(*db, library, ref))
    return true;
  myErrorMsg("Object [%s] cannot be deleted from library [%s] - Operation canceled.", ref.c_str(), library.c_str());
  return false;
}

bool DeleteLibraryObject(const std::string &library, const std::string &ref)
{
  if (library.empty() || ref.empty()) {
    myErrorMsg("object must have a name");
    return false;
  }
  if (!myConfirmMsgNo("Delete '%s'", ref.c_str()))
    return false;
  cDB *db = DatabaseConnection();
  return db && DeleteObjectRow(*db, library, ref); // the browser sounds the warning beep on failure
}

bool ManagerRenameObject(const std::string &library, const std::string &ref, const std::string &newName, bool taken)
{
  cDB *db = DatabaseConnection();
  // An unchanged or empty name ends quietly without a message. The comparison is exact, so
  // changing only the case of a key goes on to the update.
  if (!db || newName.empty() || newName == ref)
    return false;
  if (taken) {
    myErrorMsg("Object [%s] already exists - Operation canceled.", newName.c_str());
    return false;
  }
  // The values are bound in the order of the question marks: the new name first, then the key to
  // find. The new name is stored as typed, whereas RenameLibraryObject stores it in upper case.
  if (db->ExecuteSQL("UPDATE " + db->QuoteIdentifier(library) + " SET Ref = ? WHERE Ref = ?", {newName, ref}) > 0)
    return true;
  myErrorMsg("Object [%s] cannot be renamed [%s] - Operation canceled.", ref.c_str(), newName.c_str());
  return false;
}

// An empty list stands both for a library without objects and for one that cannot be opened; no
// message is shown. The order is the database's own sorting of Ref.
std::vector<std::string> LibraryKeys(const std::string &library)
{
  std::vector<std::string> keys;
  cDB *db = DatabaseConnection();
  if (!db || library.empty() || !db->OpenRecordset("SELECT Ref FROM " + db->QuoteIdentifier(library) + " ORDER BY Ref"))
    return keys;
  for (bool row = !db->IsEOF(); row; row = db->MoveNext())
    keys.push_back(db->GetColVal(0));
  db->CloseRecordset();
  return keys;
}
