// Object libraries: stored form, read and write by key, marks, moves between libraries, updates.
#include "LibraryStorage.h"

#include "AtomStream.h"
#include "CaseFold.h"
#include "DatabaseConnection.h"
#include "IniDocument.h"
#include "MessageBoxes.h"
#include "ResourceCatalogue.h"
#include "Text1252.h"
#include "Utf8Text.h"
#include "TraceOutput.h"
#include "cAtom.h"
#include "cDB.h"
#include "cDB_odbc.h"
#include "cMemArc.h"
#include "cMemBlob.h"
#include "cRegistry.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>
#include <vector>

// The text of resources/data.res (generated at build time).
std::string_view DataResourceText();

namespace {

// The question asked before an existing object is replaced.
constexpr int kObjectExistsReplace = 40043;

// Adds the folder's string texts to the catalogue once, before its first question.
void EnsureDataResources()
{
  static const bool added = [] {
    mdlt::win::AddResourceText(DataResourceText(), "data/resources/data.res");
    return true;
  }();
  (void)added;
}

cLibraryPlaceholderMaker &PlaceholderMaker()
{
  static cLibraryPlaceholderMaker maker;
  return maker;
}

std::string SelectObject(cDB &db, bool is3D, std::string_view library)
{
  return "SELECT Ref, " + std::string(LibraryDataColumn(is3D)) + " FROM " + db.QuoteIdentifier(library) +
         " WHERE Ref = ?";
}

// Writes `blob` under `ref` on an open transaction: Edit or AddNew, then a check that exactly one
// row was written (providers that cannot count rows answer -1 and are taken at their word).
bool WriteRow(cDB &db, bool is3D, const std::string &library, const std::string &ref, cBlob &blob)
{
  if (!db.OpenRecordset(SelectObject(db, is3D, library), {ref}))
    return false;
  const bool exists = db.MoveFirst();
  bool ok = (exists ? db.Edit() : db.AddNew()) && db.PutColVal(0, ref.c_str()) && db.PutColVal(1, blob) && db.Update();
  const int rows = db.ChangedRows();
  if (ok && rows >= 0 && rows != 1) {
    TracePrintf("library %s: writing %s changed %d rows\n", library.c_str(), ref.c_str(), rows);
    ok = false;
  }
  db.CloseRecordset();
  return ok;
}

// Ends a unit of work: commits when everything went well, otherwise rolls back.
bool Finish(cDB &db, bool inTransaction, bool ok)
{
  if (!inTransaction)
    return ok;
  if (ok)
    return db.CommitTransaction();
  db.RollbackTransaction();
  return false;
}

std::string SqlStringLiteral(std::string_view text)
{
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'')
      quoted += '\'';
  }
  return quoted + "'";
}

} // namespace

void AddLibraryResources() { EnsureDataResources(); }

// ---- stored form ---------------------------------------------------------------------------------

bool MakeLibraryObjectBlob(cAtom &element, cBlob &blob)
{
  cMemArc arc;
  if (!element.Save(arc) || !arc.WriteValue<int32_t>(0))
    return false;
  return blob.Set(arc.Data(), arc.Size());
}

bool MakeLibraryAliasBlob(bool is3D, const char *library, const char *ref, cBlob &blob)
{
  cMemArc arc;
  if (!WriteLibraryLink(arc, is3D, library, ref) || !arc.WriteValue<int32_t>(0))
    return false;
  return blob.Set(arc.Data(), arc.Size());
}

cAtom *ReadLibraryObjectBlob(const unsigned char *bytes, uint32_t count, const std::string &library)
{
  if (!bytes || count <= kLibraryBlobNoGraphicData)
    return nullptr;
  cMemArc arc(bytes, count);
  return ReadAtom(arc, library.c_str());
}

// ---- marks ---------------------------------------------------------------------------------------

cDecorSettings &DecorSettings()
{
  static cDecorSettings settings;
  return settings;
}

void LoadDecorSettings()
{
  cDecorSettings &settings = DecorSettings();
  int32_t mask = settings.maskDecors;
  if (RegReadBinary("MASK_DECORS", &mask, 4))
    settings.maskDecors = mask;
  if (settings.maskDecors > 32 || settings.maskDecors < 0)
    settings.maskDecors = 0;
  std::string text;
  if (RegReadString("DECORS_LIBRARIES", text, 253))
    settings.decorsLibraries = text;
  if (RegReadString("PREFIX_DECORS", text, 30))
    settings.prefixDecors = text;
}

void ApplyDecorMark(cAtom &element, std::string_view library, std::string_view name, const cDecorSettings &settings)
{
  const int32_t bit = settings.maskDecors;
  if (bit <= 0 || bit > 32)
    return;
  const bool decorLibrary = !library.empty() && mdlt::UpperAscii(settings.decorsLibraries).find(mdlt::UpperAscii(library)) != std::string::npos;
  const bool decorName = !settings.prefixDecors.empty() && mdlt::UpperAscii(name).rfind(mdlt::UpperAscii(settings.prefixDecors), 0) == 0;
  if (decorLibrary || decorName)
    element.classWord |= 1u << (bit - 1);
}

cLibraryPlaceholderMaker SetLibraryPlaceholderMaker(cLibraryPlaceholderMaker maker)
{
  std::swap(PlaceholderMaker(), maker);
  return maker;
}

// ---- one object by key ---------------------------------------------------------------------------

namespace {

// The element a stored value holds: the record read (a link resolved), or the placeholder of an
// object without graphic data; null when the value is no record.
cAtom *ObjectOfBlob(bool is3D, const std::string &library, const std::string &ref, cMemBlob &blob)
{
  if (blob.Size() > kLibraryBlobNoGraphicData)
    return ReadLibraryObjectBlob(blob.ConstData(), blob.Size(), library);
  return PlaceholderMaker() ? PlaceholderMaker()(is3D, ref) : nullptr;
}

} // namespace

cLibraryValues ReadLibraryValues(bool is3D, const std::string &library, const std::vector<std::string> &refs)
{
  cLibraryValues read;
  read.values.resize(refs.size());
  read.found.assign(refs.size(), false);
  cDB *db = DatabaseConnection();
  if (!db || library.empty() || refs.empty())
    return read;
  // One statement for the rows (in groups, under the provider's limit of bound values).
  constexpr size_t kGroup = 64;
  for (size_t first = 0; first < refs.size(); first += kGroup) {
    const size_t count = std::min(kGroup, refs.size() - first);
    std::string select = "SELECT Ref, " + std::string(LibraryDataColumn(is3D)) + " FROM " +
                         db->QuoteIdentifier(library) + " WHERE Ref IN (";
    for (size_t i = 0; i < count; ++i)
      select += i ? ",?" : "?";
    select += ")";
    const std::vector<std::string> values(refs.begin() + long(first), refs.begin() + long(first + count));
    if (!db->OpenRecordset(select, values))
      continue;
    for (bool row = db->MoveFirst(); row; row = db->MoveNext()) {
      const std::string ref = db->GetColVal(0);
      for (size_t i = first; i < first + count; ++i)
        if (!read.found[i] && refs[i] == ref) {
          db->GetColVal(1, read.values[i]);
          read.found[i] = true;
          break;
        }
    }
    db->CloseRecordset();
  }
  return read;
}

cAtom *LibraryObjectOfValue(bool is3D, const std::string &library, const std::string &ref, cMemBlob &value,
                            bool *readOtherRows)
{
  cDB *db = DatabaseConnection();
  const uint64_t before = db ? db->RecordsetSerial() : 0;
  cAtom *element = ObjectOfBlob(is3D, library, ref, value);
  if (readOtherRows)
    *readOtherRows = db && db->RecordsetSerial() != before;
  return element;
}

std::vector<std::unique_ptr<cAtom>> LoadLibraryObjects(bool is3D, const std::string &library,
                                                       const std::vector<std::string> &refs)
{
  std::vector<std::unique_ptr<cAtom>> elements(refs.size());
  // The values are read first, the records afterwards, as a link record opens its own query.
  cLibraryValues read = ReadLibraryValues(is3D, library, refs);
  for (size_t i = 0; i < refs.size(); ++i) {
    if (read.found[i])
      elements[i].reset(ObjectOfBlob(is3D, library, refs[i], read.values[i]));
    else if (!refs[i].empty())
      elements[i].reset(LoadLibraryObject(is3D, library, refs[i], false)); // says why there is none
  }
  return elements;
}


cAtom *LoadLibraryObject(bool is3D, const std::string &library, const std::string &ref, bool interactive,
                         std::string *infoText)
{
  if (ref.empty())
    return nullptr;
  cDB *db = DatabaseConnection();
  if (library.empty() || !db || !db->OpenRecordset(SelectObject(*db, is3D, library), {ref})) {
    myErrorMsg("cannot open library");
    return nullptr;
  }
  if (!db->MoveFirst()) {
    db->CloseRecordset();
    myErrorMsg("cannot find object");
    return nullptr;
  }
  cMemBlob blob;
  db->GetColVal(1, blob);
  db->CloseRecordset();

  if (interactive && infoText) {
    std::string shown = ref;
    std::string column;
    if (RegReadString(("SQLFLD_" + library).c_str(), column, 79)) {
      shown = column;
      if (!column.empty()) {
        const std::string select =
            "SELECT " + db->QuoteIdentifier(column) + " FROM " + db->QuoteIdentifier(library) + " WHERE Ref = ?";
        if (db->OpenRecordset(select, {ref})) {
          if (db->MoveFirst()) {
            // At most 255 characters, never one cut in two (which would turn the whole text into
            // an old library's single bytes): an old library's text has a byte per character.
            const std::string value = db->GetColVal(0);
            shown = mdlt::IsValidUtf8(value) ? mdlt::Utf8FirstCharacters(value, 255) : value.substr(0, 255);
          }
          db->CloseRecordset();
        }
      }
    }
    *infoText = Utf8ToAnsi(shown);
  }

  const bool noGraphicData = blob.Size() <= kLibraryBlobNoGraphicData;
  std::unique_ptr<cAtom> element(ObjectOfBlob(is3D, library, ref, blob));
  if (!element)
    return nullptr;

  if (interactive) {
    mdlt::ini::IniDocument marks = mdlt::ini::IniDocument::Parse(element->Text() ? element->Text() : "");
    bool changed = marks.Set("0", "Library", library);
    changed = marks.Set("0", "Checksum", std::to_string(element->GeometryChecksum())) || changed;
    if (noGraphicData)
      changed = marks.Set("0", "Error", "no graphic data") || changed;
    if (changed)
      element->SetText(marks.Serialize());
    ApplyDecorMark(*element, library, ref, DecorSettings());
    element->SetName(ref.c_str(), true);
  }
  return element.release();
}

LibraryStoreResult StoreLibraryObject(bool is3D, const std::string &library, const std::string &ref, cBlob &blob,
                                      bool askBeforeReplacing)
{
  cDB *db = DatabaseConnection();
  if (!db || library.empty() || ref.empty())
    return LibraryStoreResult::Failed;
  if (askBeforeReplacing) {
    if (!db->OpenRecordset(SelectObject(*db, is3D, library), {ref}))
      return LibraryStoreResult::Failed;
    const bool exists = db->MoveFirst();
    db->CloseRecordset();
    if (exists) {
      EnsureDataResources();
      if (!myConfirmNo(kObjectExistsReplace))
        return LibraryStoreResult::Declined;
    }
  }
  const bool transaction = db->BeginTransaction();
  const bool ok = Finish(*db, transaction, WriteRow(*db, is3D, library, ref, blob));
  return ok ? LibraryStoreResult::Stored : LibraryStoreResult::Failed;
}

bool CopyLibraryObject(bool is3D, const std::string &from, const std::string &to, const std::string &ref,
                       const std::string &newRef, bool keepSource)
{
  cDB *db = DatabaseConnection();
  if (!db || from.empty() || to.empty() || ref.empty() || newRef.empty())
    return false;
  if (mdlt::UpperAscii(from) == mdlt::UpperAscii(to) && ref == newRef)
    return true; // onto itself: deleting the "source" would lose the object

  // A move deletes the source row before it writes the destination, in one transaction. Whether
  // the destination key names the source row itself (a key the database compares as equal:
  // "chair" and "CHAIR" under a case-blind collation, or the same table under another spelling)
  // is then the database's own answer: the row is gone and is written anew, instead of being
  // written and then deleted as the source. Without a transaction nothing is moved.
  if (!db->BeginTransaction()) {
    TracePrintf("library %s: cannot move or copy %s without a transaction\n", from.c_str(), ref.c_str());
    return false;
  }
  bool ok = db->OpenRecordset(SelectObject(*db, is3D, from), {ref}) && db->MoveFirst();
  cMemBlob blob;
  ok = ok && db->GetColVal(1, blob);
  if (ok && !keepSource) {
    ok = db->Delete();
    const int rows = db->ChangedRows();
    if (ok && rows >= 0 && rows != 1) {
      TracePrintf("library %s: deleting %s changed %d rows\n", from.c_str(), ref.c_str(), rows);
      ok = false;
    }
  }
  db->CloseRecordset();
  ok = ok && WriteRow(*db, is3D, to, newRef, blob);
  return Finish(*db, true, ok);
}

void EnsureLibraryTexts() { EnsureDataResources(); }

// ---- auxiliary tables ----------------------------------------------------------------------------

void CreateCategoryTable(cDB &db)
{
  db.ExecuteSQL("CREATE TABLE _CATEGORY_ ( TABLE_NAME varchar(31), DESCRIPTION varchar(32), SQL_TEXT varchar(255), "
                "SUB_CAT varchar(31) )");
  db.ExecuteSQL("CREATE INDEX TABLE_NAME_IDX ON _CATEGORY_ ( TABLE_NAME ) WITH DISALLOW NULL");
}

namespace {

// The command on one line (its line breaks as blanks), for the question.
std::string OneLine(std::string text)
{
  for (char &c : text)
    if (c == '\n' || c == '\r' || c == '\t')
      c = ' ';
  return text;
}

// A statement that removes or rewrites what is stored: DROP, DELETE, TRUNCATE, ALTER, UPDATE,
// REPLACE (its first word, after blanks and comments).
bool DestructiveStatement(const std::string &command)
{
  size_t at = 0;
  for (;;) {
    while (at < command.size() && std::isspace(static_cast<unsigned char>(command[at])))
      ++at;
    if (command.compare(at, 2, "--") == 0) {
      at = command.find('\n', at);
      if (at == std::string::npos)
        return false;
    } else if (command.compare(at, 2, "/*") == 0) {
      at = command.find("*/", at + 2);
      if (at == std::string::npos)
        return false;
      at += 2;
    } else {
      break;
    }
  }
  std::string word;
  while (at < command.size() && std::isalpha(static_cast<unsigned char>(command[at])))
    word += char(std::toupper(static_cast<unsigned char>(command[at++])));
  for (const char *kind : {"DROP", "DELETE", "TRUNCATE", "ALTER", "UPDATE", "REPLACE"})
    if (word == kind)
      return true;
  return false;
}

} // namespace

bool RunDatabaseUpdate(cDB &db, const std::string &sourceFile, const std::function<void(const std::string &)> &progress,
                       const std::function<bool()> &stop)
{
  std::vector<std::pair<std::string, std::string>> commands;
  if (!db.OpenRecordset("SELECT REF, SQLCMD From _SQL_ ORDER BY 1"))
    return false;
  for (bool row = !db.IsEOF(); row; row = db.MoveNext()) {
    std::string command = db.GetColVal(1).substr(0, 1023);
    for (size_t at = 0; (at = command.find("<MDB>", at)) != std::string::npos;) {
      const std::string literal = SqlStringLiteral(sourceFile);
      command.replace(at, 5, literal);
      at += literal.size();
    }
    commands.emplace_back(db.GetColVal(0), std::move(command));
  }
  db.CloseRecordset();

  // A MySQL server commits the open transaction before it changes a table's design, and nothing
  // of such a command can be undone: an update holding one could not run all or nothing.
  if (DatabaseProvider == 1) {
    for (const auto &[ref, command] : commands) {
      std::string first;
      if (cDB_odbc::IsPlainOutsideCommand(command, &first) && (first == "CREATE" || first == "DROP" || first == "ALTER")) {
        myErrorMsg("Update refused: command %s changes the design of a table (%s), which a MySQL server cannot "
                   "undo, and an update runs all its commands or none of them; nothing was changed.\n%s",
                   ref.c_str(), first.c_str(), command.c_str());
        return false;
      }
    }
  }

  // Every command is shown whole in the question's scrolling list (and in the trace output); those
  // that drop, empty or change tables are named in the question itself: a long first command once
  // hid a later DROP TABLE of the user's library behind the box's 255 characters.
  std::string question = "This database update runs " + std::to_string(commands.size()) +
                         " SQL command(s), each listed below.\n";
  std::string listing, destructive;
  size_t destructiveCount = 0;
  TracePrintf("%s", question.c_str());
  for (const auto &[ref, command] : commands) {
    TracePrintf("%s: %s\n", ref.c_str(), command.c_str());
    listing += ref + ": " + command + "\n";
    if (DestructiveStatement(command)) {
      ++destructiveCount;
      if (destructiveCount <= 10)
        destructive += "  " + ref + ": " + mdlt::Utf8Cut(OneLine(command), 100) + "\n";
    }
  }
  if (destructiveCount > 0) {
    question += "\n" + std::to_string(destructiveCount) + " of them drop, delete or change existing data:\n" +
                destructive;
    if (destructiveCount > 10)
      question += "  ... and " + std::to_string(destructiveCount - 10) + " more (see the list)\n";
  }
  question += "\nRun the update?";
  if (!myConfirmListNo(question, listing))
    return false;

  if (!db.BeginTransaction()) {
    myErrorMsg("%s", "Update not run: the database cannot start a transaction");
    return false;
  }
  // The user's cancel, remembered once given; the connection asks it while a command runs.
  bool cancelled = false;
  const auto stopped = [&] { return cancelled || (stop && (cancelled = stop())); };
  struct cStopScope {
    cDB &db;
    ~cStopScope() { db.SetOutsideCommandStop({}); }
  } stopScope{db};
  if (stop)
    db.SetOutsideCommandStop(stopped);
  for (const auto &[ref, command] : commands) {
    if (progress)
      progress(ref);
    if (stopped()) {
      db.RollbackTransaction();
      myErrorMsg("%s", "Update cancelled; nothing was changed.");
      return false;
    }
    // Each command is checked by the database's own parser as it runs: one statement, and none
    // that could end this transaction, attach other files, change the connection or leave
    // triggers or views behind; it runs within the connection's time and size limits.
    const int result = db.ExecuteOutsideCommand(command);
    if (result == cDB::kCommandRefused) {
      db.RollbackTransaction();
      myErrorMsg("Update refused: command %s is not one plain SQL statement (no transaction control, ATTACH, "
                 "DETACH, PRAGMA, trigger or view); nothing was changed.\n%s",
                 ref.c_str(), command.c_str());
      return false;
    }
    if (result == 0 && cancelled) {
      db.RollbackTransaction();
      myErrorMsg("%s", "Update cancelled; nothing was changed.");
      return false;
    }
    if (result == 0) {
      const std::string why = db.OutsideCommandFailure();
      db.RollbackTransaction();
      if (!why.empty())
        myErrorMsg("Update failed at %s: %s; nothing was changed.", ref.c_str(), why.c_str());
      else
        myErrorMsg("Update failed at %s (an error, or more time or a larger value than an update command may "
                   "take); nothing was changed.",
                   ref.c_str());
      return false;
    }
  }
  // MySQL commits the open transaction before it drops a table: there the list of commands is
  // emptied inside the transaction, and its table dropped once the update is committed.
  const bool dropAfterCommit = DatabaseProvider == 1;
  if (db.ExecuteSQL(dropAfterCommit ? "DELETE FROM _SQL_" : "DROP TABLE _SQL_") == 0 || !db.CommitTransaction()) {
    db.RollbackTransaction();
    myErrorMsg("%s", "Update failed; nothing was changed.");
    return false;
  }
  if (dropAfterCommit && db.ExecuteSQL("DROP TABLE _SQL_") == 0)
    TracePrintf("%s\n", "The update is committed; its emptied command table _SQL_ stays");
  return true;
}
