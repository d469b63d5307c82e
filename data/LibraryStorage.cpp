// Object libraries: stored form, read and write by key, marks, moves between libraries, updates.
#include "LibraryStorage.h"

#include "AtomStream.h"
#include "DatabaseConnection.h"
#include "IniDocument.h"
#include "MessageBox.h"
#include "TraceOutput.h"
#include "UserMessages.h"
#include "cAtom.h"
#include "cDB.h"
#include "cMemArc.h"
#include "cMemBlob.h"
#include "cRegistry.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr const char *kErrorCaption = "Erreur";

std::string Upper(std::string_view text)
{
  std::string folded(text);
  for (char &c : folded)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return folded;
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

// True when `sql` holds one statement that does not control transactions: no ';' outside quotes
// and comments except at its end.
bool IsSingleStatement(std::string_view sql)
{
  size_t end = sql.size();
  while (end > 0 && (sql[end - 1] == ';' || sql[end - 1] == ' ' || sql[end - 1] == '\t' || sql[end - 1] == '\r' ||
                     sql[end - 1] == '\n'))
    --end;
  sql = sql.substr(0, end);
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      size_t j = sql.find(close, i + 1);
      if (j == std::string_view::npos)
        return false;
      i = j; // a doubled quote reads as two quoted runs: the same result
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      size_t j = sql.find('\n', i);
      if (j == std::string_view::npos)
        break;
      i = j;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t j = sql.find("*/", i + 2);
      if (j == std::string_view::npos)
        return false;
      i = j + 1;
    } else if (c == ';') {
      return false;
    }
  }
  size_t first = sql.find_first_not_of(" \t\r\n(");
  const std::string head = first == std::string_view::npos ? "" : Upper(sql.substr(first, 9));
  for (const char *word : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE", "DETACH", "ATTACH"})
    if (head.rfind(word, 0) == 0)
      return false;
  return first != std::string_view::npos;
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
  const bool decorLibrary = !library.empty() && Upper(settings.decorsLibraries).find(Upper(library)) != std::string::npos;
  const bool decorName = !settings.prefixDecors.empty() && Upper(name).rfind(Upper(settings.prefixDecors), 0) == 0;
  if (decorLibrary || decorName)
    element.classWord |= 1u << (bit - 1);
}

cLibraryPlaceholderMaker SetLibraryPlaceholderMaker(cLibraryPlaceholderMaker maker)
{
  std::swap(PlaceholderMaker(), maker);
  return maker;
}

// ---- one object by key ---------------------------------------------------------------------------

cAtom *LoadLibraryObject(bool is3D, const std::string &library, const std::string &ref, bool interactive,
                         std::string *infoText)
{
  if (ref.empty())
    return nullptr;
  cDB *db = DatabaseConnection();
  if (library.empty() || !db || !db->OpenRecordset(SelectObject(*db, is3D, library), {ref})) {
    ShowErrorBox("cannot open library", kErrorCaption);
    return nullptr;
  }
  if (!db->MoveFirst()) {
    db->CloseRecordset();
    ShowErrorBox("cannot find object", kErrorCaption);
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
          if (db->MoveFirst())
            shown = db->GetColVal(0).substr(0, 255);
          db->CloseRecordset();
        }
      }
    }
    *infoText = Utf8ToAnsi(shown);
  }

  const bool noGraphicData = blob.Size() <= kLibraryBlobNoGraphicData;
  std::unique_ptr<cAtom> element;
  if (!noGraphicData) {
    element.reset(ReadLibraryObjectBlob(blob.ConstData(), blob.Size(), library));
    if (!element)
      return nullptr;
  } else if (PlaceholderMaker()) {
    element.reset(PlaceholderMaker()(is3D, ref));
  }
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
    if (exists && mdlt::ShowMessageBox("Cet objet existe. Voulez-vous le remplacer ?", "Modelith",
                                       mdlt::MB_YESNO | mdlt::MB_ICONQUESTION | mdlt::MB_DEFBUTTON2) != mdlt::IDYES)
      return LibraryStoreResult::Declined;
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
  if (Upper(from) == Upper(to) && ref == newRef)
    return true; // onto itself: deleting the "source" would lose the object

  const bool transaction = db->BeginTransaction();
  bool ok = db->OpenRecordset(SelectObject(*db, is3D, from), {ref}) && db->MoveFirst();
  cMemBlob blob;
  ok = ok && db->GetColVal(1, blob);
  db->CloseRecordset();
  ok = ok && WriteRow(*db, is3D, to, newRef, blob);
  if (ok && !keepSource) {
    ok = db->OpenRecordset(SelectObject(*db, is3D, from), {ref}) && db->MoveFirst() && db->Delete();
    const int rows = db->ChangedRows();
    ok = ok && (rows < 0 || rows == 1);
    db->CloseRecordset();
  }
  return Finish(*db, transaction, ok);
}

// ---- auxiliary tables ----------------------------------------------------------------------------

void CreateCategoryTable(cDB &db)
{
  db.ExecuteSQL("CREATE TABLE _CATEGORY_ ( TABLE_NAME varchar(31), DESCRIPTION varchar(32), SQL_TEXT varchar(255), "
                "SUB_CAT varchar(31) )");
  db.ExecuteSQL("CREATE INDEX TABLE_NAME_IDX ON _CATEGORY_ ( TABLE_NAME ) WITH DISALLOW NULL");
}

bool RunDatabaseUpdate(cDB &db, const std::string &sourceFile, const std::function<void(const std::string &)> &progress)
{
  std::vector<std::pair<std::string, std::string>> commands;
  if (!db.OpenRecordset("SELECT REF, SQLCMD FROM _SQL_ ORDER BY 1"))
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

  std::string listing = "This database update runs " + std::to_string(commands.size()) + " SQL command(s):\n\n";
  for (const auto &[ref, command] : commands) {
    if (!IsSingleStatement(command)) {
      ShowErrorBox("Update refused: command " + ref + " is not one plain SQL statement:\n" + command, kErrorCaption);
      return false;
    }
    if (listing.size() < 4000)
      listing += ref + ": " + command + "\n";
  }
  listing += "\nRun the update?";
  if (mdlt::ShowMessageBox(listing, "Modelith", mdlt::MB_YESNO | mdlt::MB_ICONQUESTION | mdlt::MB_DEFBUTTON2) !=
      mdlt::IDYES)
    return false;

  if (!db.BeginTransaction()) {
    ShowErrorBox("Update not run: the database cannot start a transaction", kErrorCaption);
    return false;
  }
  for (const auto &[ref, command] : commands) {
    if (progress)
      progress(ref);
    if (db.ExecuteSQL(command) == 0) {
      db.RollbackTransaction();
      ShowErrorBox("Update failed at " + ref + "; nothing was changed.", kErrorCaption);
      return false;
    }
  }
  if (db.ExecuteSQL("DROP TABLE _SQL_") == 0 || !db.CommitTransaction()) {
    db.RollbackTransaction();
    ShowErrorBox("Update failed; nothing was changed.", kErrorCaption);
    return false;
  }
  return true;
}
