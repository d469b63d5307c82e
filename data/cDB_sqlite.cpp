// The SQLite provider of the database connection: record set, edit buffer, library tables, import.
#include "cDB_sqlite.h"
#include "SqliteFileReader.h"

#include "CaseFold.h"
#include "TraceOutput.h"
#include "cBlob.h"

#include <atomic>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <system_error>

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) { return mdlt::EqualsAsciiNoCase(a, b); }

// The size test comes first, so a text shorter than the prefix fails instead of being compared in
// part: "INTEGER" starts with "INT", "IN" does not.
bool StartsNoCase(std::string_view text, std::string_view prefix)
{
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The text is fetched before its length, because fetching may convert the value to UTF-8 and the
// byte count then belongs to the converted form. Building the string from pointer and length keeps
// zero bytes inside the value. SQL NULL comes back as an empty string.
std::string ColumnText(sqlite3_stmt *statement, int column)
{
  const unsigned char *text = sqlite3_column_text(statement, column);
  if (!text)
    return {};
  return std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// A declared column type taken from another database file: a few words with an optional size
// ("VARCHAR(23)", "DECIMAL(10, 2)", "UNSIGNED BIG INT"); anything else is not put into SQL.
bool PlainTypeName(const std::string &type)
{
  // The pattern admits letters, digits, underscores and blanks, then at most one pair of brackets
  // holding one or two numbers. "DECIMAL(10, 2)" passes; "INT, x" and "INT)" fail, so a type
  // cannot close the column list or begin another column. Being static, the expression is compiled
  // once.
  static const std::regex plain(R"(^[A-Za-z_][A-Za-z0-9_ ]*(\( *[+-]?[0-9]+ *(, *[+-]?[0-9]+ *)?\))? *$)");
  return type.size() < 100 && std::regex_match(type, plain);
}

// Ends a statement on every way out of a scope. Finalizing null does nothing, so a guard may exist
// before its statement is prepared. Do not copy a guard: both copies would finalize the same
// statement.
struct StatementGuard {
  sqlite3_stmt *statement = nullptr;
  ~StatementGuard() { sqlite3_finalize(statement); }
};

// Prepares `text` as exactly one statement into `run`. Refused: the authorizer refused it
// (`refusedByAuthorizer` is read after the preparation), it holds no statement, or a second
// statement follows the first (only white space, comments and ';' may); Failed: it does not parse.
// `why` gets what the trace says.
enum class SingleStatement { Ready, Refused, Failed };
SingleStatement PrepareSingleStatement(sqlite3 *db, const std::string &text, const bool &refusedByAuthorizer,
                                       StatementGuard &run, std::string &why)
{
  const char *tail = nullptr;
  // The authorizer runs inside this call and sets the caller's flag through the reference, so the
  // flag has its meaning only from the next line on.
  const int rc = sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &run.statement, &tail);
  if (rc != SQLITE_OK || !run.statement) {
    if (refusedByAuthorizer || rc == SQLITE_AUTH || rc == SQLITE_OK) { // SQLITE_OK without a statement
      // For an empty text or one of comments only, SQLite reports success without a statement; its
      // error message would then say nothing useful, hence the fixed words.
      why = rc == SQLITE_OK ? "no statement" : sqlite3_errmsg(db);
      return SingleStatement::Refused;
    }
    why = sqlite3_errmsg(db);
    return SingleStatement::Failed;
  }
  // The tail points behind the first statement. For "SELECT 1; -- done" the rest compiles to
  // nothing and passes; for "SELECT 1; SELECT 2" it yields a statement and is refused. A rest that
  // does not parse is refused too. The second statement is compiled but not stepped, so nothing of
  // it runs.
  if (tail && tail < text.data() + text.size()) {
    StatementGuard next;
    const int nextRc = sqlite3_prepare_v2(db, tail, static_cast<int>(text.data() + text.size() - tail),
                                          &next.statement, nullptr);
    if (nextRc != SQLITE_OK || next.statement) {
      why = "a second statement follows the first";
      return SingleStatement::Refused;
    }
  }
  return SingleStatement::Ready;
}

} // namespace

// ---- connection ----------------------------------------------------------------------------------

cDB_sqlite::cDB_sqlite(std::string databaseFile) : databaseFile(std::move(databaseFile)) {}

// The statements end before the connection they belong to. Unlike Disconnect, this cannot report a
// busy connection and keep it, hence the other close call.
cDB_sqlite::~cDB_sqlite()
{
  EndStatement();
  EndStampQueries();
  if (db)
    sqlite3_close_v2(db); // also when statements of ours were left: frees once they end
  db = nullptr;
}

// Connect runs these, in this order, on a file that did not exist before. The index needs the
// table, so the table stays first.
const std::vector<std::string> &cDB_sqlite::InitialSchema()
{
  static const std::vector<std::string> schema = {
      "CREATE TABLE IF NOT EXISTS _CATEGORY_ ( TABLE_NAME varchar(31), DESCRIPTION varchar(32), "
      "SQL_TEXT varchar(255), SUB_CAT varchar(31) )",
      "CREATE INDEX IF NOT EXISTS TABLE_NAME_IDX ON _CATEGORY_ ( TABLE_NAME )",
  };
  return schema;
}

// The format must take exactly one string. Call this right after the failing call: SQLite keeps
// only the message of the latest one on the connection.
void cDB_sqlite::TraceError(const char *format)
{
  TracePrintf(format, db ? sqlite3_errmsg(db) : "not connected");
}

// Opens the file once; a further call while connected succeeds without doing anything. Each
// failure closes the handle and sets it to null, so a later call can try again, and leaves the
// reason in connectError.
bool cDB_sqlite::Connect()
{
  if (db)
    return true;
  std::error_code ec;
  // Asked before the open, which may create the file. If the question itself fails, the answer is
  // false and the schema is run; its IF NOT EXISTS clauses then leave existing tables alone.
  const bool existed = std::filesystem::exists(databaseFile, ec);
  connectError.clear();
  if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // A failed open normally still gives a handle, which holds the message and has to be closed; a
    // null handle means there was no memory for one.
    connectError = db ? sqlite3_errmsg(db) : "out of memory";
    TracePrintf("SQLite error : %s\n", connectError.c_str());
    sqlite3_close(db);
    db = nullptr;
    return false;
  }
  // A database file may come from someone else: its schema (views, triggers, defaults) must not
  // call functions with side effects, and SQL cannot write the schema table directly.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // A lock held by another connection is waited for up to two seconds before a statement fails as
  // busy.
  sqlite3_busy_timeout(db, 2000);
  // The open takes any file: only reading the schema tells a database from something else.
  if (existed && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The message is copied before the close, since it belongs to the handle.
    connectError = sqlite3_errmsg(db);
    TracePrintf("SQLite error : %s\n", connectError.c_str());
    sqlite3_close(db);
    db = nullptr;
    return false;
  }
  static std::atomic<uint64_t> openings{0};
  // The counter is shared by all objects of the process, so each successful opening gets its own
  // number. ChangeStamp needs it because SQLite's change count starts again at zero with a new
  // connection, and an old stamp could otherwise equal a new one.
  openingSerial = ++openings;
  if (!existed) {
    // One transaction for the whole schema: a new file waits for the disk once, not per statement.
    const bool grouped = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // A schema statement that fails is traced and the others still run; Connect succeeds all the
    // same.
    for (const std::string &text : InitialSchema())
      if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        TraceError();
    // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail, so it
    // is rolled back.
    if (grouped && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      TraceError();
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  return true;
}

// Fills a stamp that differs once something may have changed. Two counters are needed for data:
// total_changes counts the rows this connection wrote, while data_version moves when another
// connection commits but not for our own writes. schema_version covers changes of design. On false
// the stamp may be filled only in part and must not be compared.
bool cDB_sqlite::ChangeStamp(cChangeStamp &stamp)
{
  if (!db)
    return false;
  // Prepared once; each reading is reset at once, so that no read transaction stays open.
  const auto pragma = [this](sqlite3_stmt *&query, const char *text, uint64_t &value) {
    // A preparation that fails leaves the slot null, so the next call prepares again.
    if (!query && (sqlite3_prepare_v2(db, text, -1, &query, nullptr) != SQLITE_OK || !query)) {
      sqlite3_finalize(query);
      query = nullptr;
      return false;
    }
    // The value is taken out before the reset, because the row is gone after it.
    const bool read = sqlite3_step(query) == SQLITE_ROW;
    if (read)
      value = uint64_t(sqlite3_column_int64(query, 0));
    sqlite3_reset(query);
    return read;
  };
  stamp.connection = openingSerial;
  stamp.own = uint64_t(sqlite3_total_changes64(db));
  return pragma(stampQueries[0], "PRAGMA data_version", stamp.others) &&
         pragma(stampQueries[1], "PRAGMA schema_version", stamp.schema);
}

void cDB_sqlite::EndStampQueries()
{
  // The loop variable is a reference, so the stored pointer itself becomes null and ChangeStamp
  // prepares the query again on the next connection.
  for (sqlite3_stmt *&query : stampQueries) {
    sqlite3_finalize(query);
    query = nullptr;
  }
}

// The pointer is set to null because the other methods take it as the sign of an open record set.
// Without an open statement this does nothing.
bool cDB_sqlite::EndStatement()
{
  if (!statement)
    return true;
  sqlite3_finalize(statement); // its step errors were traced where they happened
  statement = nullptr;
  return true;
}

void cDB_sqlite::Disconnect()
{
  if (!db)
    return;
  // Both kinds of statement must end first: this close call refuses while a statement of the
  // connection is still there.
  EndStatement();
  EndStampQueries();
  if (sqlite3_close(db) != SQLITE_OK) {
    TraceError();
    return; // the connection stays usable
  }
  db = nullptr;
}

// ---- statements ----------------------------------------------------------------------------------

sqlite3_stmt *cDB_sqlite::Prepare(const std::string &text, const std::vector<std::string> *values)
{
  // Shared by the record set, the edit statements and ExecuteSQL. The caller owns the result and
  // finalizes it. With a null `values` the markers are left for the caller to bind; with a vector,
  // even an empty one, the number of values must match the markers.
  if (!db) {
    TracePrintf("SQLite error : %s\n", "not connected");
    return nullptr;
  }
  sqlite3_stmt *prepared = nullptr;
  const char *tail = nullptr;
  if (sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &prepared, &tail) != SQLITE_OK || !prepared) {
    // No statement and no error means the text was empty or held comments only; the connection has
    // no message for that.
    if (prepared == nullptr && sqlite3_errcode(db) == SQLITE_OK)
      TracePrintf("SQLite error : %s\n", "empty statement");
    else
      TraceError();
    sqlite3_finalize(prepared);
    return nullptr;
  }
  if (tail && tail < text.data() + text.size()) {
    // Only white space, comments and ';' may follow: one call runs one statement.
    sqlite3_stmt *next = nullptr;
    // Compiled only to see whether anything is there, then finalized without a step.
    const int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(text.data() + text.size() - tail), &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK || next) {
      TracePrintf("SQLite error : %s\n", "a second statement follows the first; nothing was run");
      sqlite3_finalize(prepared);
      return nullptr;
    }
  }
  if (!values)
    return prepared;
  // SQLite gives the highest marker number here, so a numbered marker such as ?1 used twice takes
  // one value.
  if (static_cast<int>(values->size()) != sqlite3_bind_parameter_count(prepared)) {
    TracePrintf("SQLite error : %d values for %d markers\n", static_cast<int>(values->size()),
                sqlite3_bind_parameter_count(prepared));
    sqlite3_finalize(prepared);
    return nullptr;
  }
  for (size_t i = 0; i < values->size(); ++i) {
    // Markers count from 1, the vector from 0. The values go in as text; compared with or stored
    // in an INTEGER column, "5" becomes the number 5 by SQLite's column affinity.
    const std::string &value = (*values)[i];
    // SQLite makes its own copy (SQLITE_TRANSIENT), because a record set is stepped long after the
    // caller's vector may be gone.
    if (sqlite3_bind_text(prepared, static_cast<int>(i + 1), value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      TraceError();
      sqlite3_finalize(prepared);
      return nullptr;
    }
  }
  return prepared;
}

// Replaces the former record set and drops its edit state before preparing, so a failure leaves a
// closed record set at its end. The result tells whether the statement could be prepared; whether
// there is a row is told by IsEOF.
bool cDB_sqlite::OpenRecordset(const std::string &text, const std::vector<std::string> &values)
{
  // Counted for failed calls as well, since the former record set is gone by then in either case.
  ++recordsetSerial;
  EndStatement();
  editMode = 0;
  endFlag = true;
  buffer.clear();
  tableName.clear();
  keyColumnName.clear();
  statement = Prepare(text, &values);
  if (!statement)
    return false;
  MoveFirst(); // a statement without rows (an INSERT) is carried out here
  // The first column decides where Update and Delete write: its table is the target and its own
  // name, not an alias, is the key. For "SELECT r AS k FROM t" that is table t and key r. If the
  // first column is an expression, both names are empty, and Delete and an Update with values
  // refuse. These calls need an SQLite built with column metadata.
  const char *table = sqlite3_column_count(statement) > 0 ? sqlite3_column_table_name(statement, 0) : nullptr;
  const char *origin = sqlite3_column_count(statement) > 0 ? sqlite3_column_origin_name(statement, 0) : nullptr;
  tableName = table ? table : "";
  keyColumnName = origin ? origin : "";
  // One cell for each result column. A cell in its first state (index 0) means "nothing put", and
  // Update leaves that column out.
  buffer.assign(static_cast<size_t>(sqlite3_column_count(statement)), Cell{});
  return true;
}

void cDB_sqlite::CloseRecordset()
{
  editMode = 0;
  EndStatement();
  endFlag = true;
  // With no cells left, PutCell refuses each column until the next record set opens.
  buffer.clear();
}

bool cDB_sqlite::MoveNext()
{
  // The end must hold: stepping a finished statement again would make SQLite start it over, and a
  // loop over the rows would not end.
  if (!statement || endFlag)
    return false;
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    endFlag = false;
    return true;
  }
  // An error counts as the end too, so a reading loop stops; the trace tells the difference.
  endFlag = true;
  if (rc != SQLITE_DONE)
    TraceError();
  return false;
}

// SQLite statements only go forward, so going back means running the query again. The bound values
// survive the reset, but the rows are those of the database as it is now.
bool cDB_sqlite::MoveFirst()
{
  if (!statement)
    return false;
  sqlite3_reset(statement); // answers the last step's error again, already traced
  // Cleared before MoveNext, which would otherwise return at once.
  endFlag = false;
  return MoveNext();
}

// Counts by walking through the rows and ends on the first one, so the caller's position is lost.
// With three rows, MoveFirst accounts for one, two MoveNext calls succeed and the third fails: 3.
// An empty or closed record set gives 0.
int cDB_sqlite::GetRecordCount()
{
  if (!MoveFirst())
    return 0;
  int count = 1;
  while (MoveNext())
    ++count;
  MoveFirst();
  return count;
}

// The last row is recognised only by stepping past it, from where there is no way back. So the
// rows are counted first and then walked again: for three rows, two steps from the first. This
// costs several runs of the query.
bool cDB_sqlite::MoveLast()
{
  const int count = GetRecordCount();
  if (count == 0)
    return false;
  MoveFirst();
  for (int i = 1; i < count; ++i)
    MoveNext();
  return !endFlag;
}

// The row counts from 0: 0 stays on the first row, 2 lands on the third. A row behind the last one
// gives false and leaves the record set at its end; a negative row stays on the first.
bool cDB_sqlite::MoveTo(int row)
{
  if (!MoveFirst())
    return false;
  for (int i = 0; i < row && !endFlag; ++i)
    MoveNext();
  return !endFlag;
}

// ---- columns -------------------------------------------------------------------------------------

int cDB_sqlite::GetColCount() { return statement ? sqlite3_column_count(statement) : 0; }

// Tells two cases apart for the readers below: -1 for no record set or a column out of range,
// which makes them fail, and SQLITE_NULL at the end, which makes them give an empty or zero value
// without touching a statement that has no row.
int cDB_sqlite::GetColType(int column)
{
  if (!statement || column < 0 || column >= GetColCount())
    return -1;
  if (endFlag)
    return SQLITE_NULL;
  return sqlite3_column_type(statement, column);
}

// Compares the names of the result, aliases included. When two columns have the same name, as in a
// join, the first one is found.
int cDB_sqlite::GetColNum(std::string_view name)
{
  for (int i = 0; i < GetColCount(); ++i) {
    const char *columnName = sqlite3_column_name(statement, i);
    if (columnName && EqualNoCase(columnName, name))
      return i;
  }
  TracePrintf("SQ Error : GetColNum(name) - 'name' not found !\n");
  return -1;
}

std::string cDB_sqlite::GetColName(int column)
{
  if (!statement || column < 0 || column >= GetColCount())
    return {};
  const char *name = sqlite3_column_name(statement, column);
  return name ? name : "";
}

// A column that does not exist counts as null as well, so this cannot be used to test for its
// presence.
bool cDB_sqlite::IsColValNull(int column)
{
  const int type = GetColType(column);
  return type == SQLITE_NULL || type < 0;
}

// NULL and an empty text both come back empty; ask IsColValNull where the difference matters.
std::string cDB_sqlite::GetColVal(int column)
{
  if (IsColValNull(column))
    return {};
  return ColumnText(statement, column);
}

// False leaves the blob as it was (no such column); NULL and a value of no bytes both succeed and
// empty it.
bool cDB_sqlite::GetColVal(int column, cBlob &blob)
{
  const int type = GetColType(column);
  if (type < 0)
    return false;
  if (type == SQLITE_NULL) {
    blob.Reset();
    return true;
  }
  // The bytes are fetched before their count, since fetching may convert the value and change its
  // length.
  const void *bytes = sqlite3_column_blob(statement, column);
  const int count = sqlite3_column_bytes(statement, column);
  // For a value without bytes SQLite hands out a null pointer, so the blob is reset instead of set
  // from it.
  if (count == 0) {
    blob.Reset();
    return true;
  }
  return blob.Set(bytes, static_cast<uint32_t>(count));
}

// This provider reads no time values: the call fails and leaves the argument alone.
bool cDB_sqlite::GetColVal(int, int64_t &) { return false; }

// NULL reads as 0. SQLite converts other types, so the text "12ab" gives 12, and of an integer
// wider than 32 bits only the lower 32 bits arrive. On false the value is unchanged.
bool cDB_sqlite::GetColVal(int column, int &value)
{
  const int type = GetColType(column);
  if (type < 0)
    return false;
  value = type == SQLITE_NULL ? 0 : sqlite3_column_int(statement, column);
  return true;
}

bool cDB_sqlite::GetColVal(int column, double &value)
{
  const int type = GetColType(column);
  if (type < 0)
    return false;
  value = type == SQLITE_NULL ? 0.0 : sqlite3_column_double(statement, column);
  return true;
}

bool cDB_sqlite::GetColVal(int column, float &value)
{
  // Goes through the double version, so NULL and missing columns behave as there.
  double wide = 0.0;
  if (!GetColVal(column, wide))
    return false;
  value = static_cast<float>(wide);
  return true;
}

bool cDB_sqlite::GetColVal(int column, char *out, int size)
{
  if (!out || size <= 0 || GetColType(column) < 0)
    return false;
  const std::string text = GetColVal(column);
  // Leaves room for the closing zero and cuts what does not fit. With size 5 and "ABCDEF", n is
  // min(6, 4) = 4: the buffer holds "ABCD" and a zero. The cut counts bytes, not characters. NULL
  // gives an empty text and true.
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  out[size - 1] = '\0';
  return true;
}

// ---- edit buffer ---------------------------------------------------------------------------------

// Each edit starts from empty cells: values put for an earlier row must not reach this one.
bool cDB_sqlite::AddNew()
{
  // Mode 1 makes Update write an INSERT, mode 2 an UPDATE of the current row, and 0 refuses
  // values. The order is AddNew or Edit, then PutColVal, then Update. Update leaves mode and cells
  // as they are, so start each further row with AddNew or Edit.
  editMode = 1;
  std::fill(buffer.begin(), buffer.end(), Cell{});
  return true;
}

bool cDB_sqlite::Edit()
{
  editMode = 2;
  std::fill(buffer.begin(), buffer.end(), Cell{});
  return true;
}

// The PutColVal overloads end here. A value only waits in its cell until Update, and a second one
// for the same column replaces it. Without AddNew or Edit, or with a column outside the result,
// nothing is stored.
bool cDB_sqlite::PutCell(int column, Cell value)
{
  if ((editMode != 1 && editMode != 2) || column < 0 || static_cast<size_t>(column) >= buffer.size()) {
    TracePrintf("SQ Error : Try to bind out of parameters indices !\n");
    return false;
  }
  buffer[static_cast<size_t>(column)] = std::move(value);
  return true;
}

// The bytes are copied, so the blob may change before Update runs. An empty blob still fills its
// cell, and Update then writes NULL, unlike a cell never put, whose column is left out.
bool cDB_sqlite::PutColVal(int column, cBlob &blob)
{
  Bytes bytes;
  const uint32_t size = blob.Size();
  if (size > 0) {
    const unsigned char *data = blob.Data();
    if (data)
      bytes.data.assign(data, data + size);
    // Unlock pairs with Data and therefore runs before the early return.
    blob.Unlock();
    if (!data)
      return false;
  }
  return PutCell(column, std::move(bytes));
}

bool cDB_sqlite::PutColVal(int column, const void *data, int length)
{
  // Column -1 is refused by PutCell, so a bad length or pointer takes the same traced failure as a
  // bad column.
  if (length < 0 || (length > 0 && !data))
    return PutCell(-1, Cell{});
  Bytes bytes;
  const auto *first = static_cast<const unsigned char *>(data);
  if (length > 0)
    bytes.data.assign(first, first + length);
  return PutCell(column, std::move(bytes));
}

bool cDB_sqlite::PutColVal(int column, double value) { return PutCell(column, value); }

bool cDB_sqlite::PutColVal(int column, int value) { return PutCell(column, static_cast<int32_t>(value)); }

bool cDB_sqlite::PutColVal(int column, const char *text)
{
  // A null pointer empties the cell, so the column is left out of the statement instead of being
  // set to NULL. An empty string is different: it is written as an empty text.
  if (!text)
    return PutCell(column, Cell{});
  return PutCell(column, std::string(text));
}

// Turns the filled cells into one INSERT or UPDATE with a marker for each. True means the
// statement ran, not that a row matched; ChangedRows tells that. If nothing was put, it succeeds
// with 0 changed rows and sends nothing.
bool cDB_sqlite::Update()
{
  if (!statement || (editMode != 1 && editMode != 2) || buffer.empty() || (editMode == 2 && endFlag)) {
    TracePrintf("SQ Error : Call Update() on invalid record position !\n");
    return false;
  }
  changedRows = 0;
  if (std::all_of(buffer.begin(), buffer.end(), [](const Cell &c) { return c.index() == 0; }))
    return true;
  if (tableName.empty()) {
    TracePrintf("SQ Error : Update() - the record set comes from no table !\n");
    return false;
  }
  // Uses the column's name in its table, because an alias of the query is unknown to the INSERT or
  // UPDATE. A column without an origin keeps its result name.
  auto columnName = [this](int i) {
    const char *origin = sqlite3_column_origin_name(statement, i);
    return QuoteIdentifier(origin ? origin : GetColName(i));
  };
  std::string text;
  // Names and markers grow together. With columns a, b, c of table t and values for a and c, the
  // text is INSERT INTO "t" ("a", "c") VALUES (?, ?), and b takes its default.
  if (editMode == 1) {
    std::string names, markers;
    for (size_t i = 0; i < buffer.size(); ++i) {
      if (buffer[i].index() == 0)
        continue;
      if (!names.empty())
        names += ", ", markers += ", ";
      names += columnName(static_cast<int>(i));
      markers += "?";
    }
    text = "INSERT INTO " + QuoteIdentifier(tableName) + " (" + names + ") VALUES (" + markers + ")";
  } else {
    // With a value for b only and a as the first column, the text is UPDATE "t" SET "b" = ? WHERE
    // "a" = ?. Each row with that value in a is changed, so the first column should be a unique
    // key; a NULL there matches no row.
    std::string sets;
    for (size_t i = 0; i < buffer.size(); ++i) {
      if (buffer[i].index() == 0)
        continue;
      if (!sets.empty())
        sets += ", ";
      sets += columnName(static_cast<int>(i)) + " = ?";
    }
    text = "UPDATE " + QuoteIdentifier(tableName) + " SET " + sets + " WHERE " +
           QuoteIdentifier(keyColumnName.empty() ? GetColName(0) : keyColumnName) + " = ?";
  }
  StatementGuard write{Prepare(text, nullptr)}; // the markers are bound below, each by its type
  if (!write.statement)
    return false;
  // Runs over filled cells only, in the same order as the text was built. The `continue` for an
  // empty cell skips the increment at the loop's end; counting it would shift the later values to
  // wrong markers. After the loop the number belongs to the WHERE marker.
  int marker = 1;
  for (const Cell &cell : buffer) {
    int rc = SQLITE_OK;
    switch (cell.index()) {
    case 0:
      continue;
    case 1:
      rc = sqlite3_bind_int(write.statement, marker, std::get<int32_t>(cell));
      break;
    case 2:
      rc = sqlite3_bind_double(write.statement, marker, std::get<double>(cell));
      break;
    case 3: {
      const std::string &s = std::get<std::string>(cell);
      rc = sqlite3_bind_text(write.statement, marker, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    case 4: {
      // No bytes means NULL, not a blob of length zero.
      const std::vector<unsigned char> &b = std::get<Bytes>(cell).data;
      rc = b.empty() ? sqlite3_bind_null(write.statement, marker)
                     : sqlite3_bind_blob(write.statement, marker, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      break;
    }
    default:
      TracePrintf("SQ Error : Sqlite3_bind_xxx error\n");
      break;
    }
    if (rc != SQLITE_OK)
      TraceError();
    ++marker;
  }
  // The current row is found by its own first-column value, with its own type.
  if (editMode == 2 && sqlite3_bind_value(write.statement, marker, sqlite3_column_value(statement, 0)) != SQLITE_OK)
    TraceError();
  // The key bound last is the value read from the record set, so a new value for the key column
  // itself works: SET takes the new one, WHERE finds the old one.
  const int rc = sqlite3_step(write.statement);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    TraceError();
    return false;
  }
  changedRows = sqlite3_changes(db);
  return true;
}

// Deletes by the current row's first-column value, so rows sharing that value go together. The
// record set does not move; the caller goes on with MoveNext.
bool cDB_sqlite::Delete()
{
  if (!statement || endFlag || tableName.empty()) {
    TracePrintf("SQ Error : Calls Delete() on invalid record !\n");
    return false;
  }
  changedRows = 0;
  const std::string text = "DELETE FROM " + QuoteIdentifier(tableName) + " WHERE " +
                           QuoteIdentifier(keyColumnName.empty() ? GetColName(0) : keyColumnName) + " = ?";
  StatementGuard erase{Prepare(text, nullptr)};
  if (!erase.statement)
    return false;
  // The value is passed from one statement to the other as it is stored, so a number is compared
  // as a number and not as its text.
  if (sqlite3_bind_value(erase.statement, 1, sqlite3_column_value(statement, 0)) != SQLITE_OK ||
      sqlite3_step(erase.statement) != SQLITE_DONE) {
    TracePrintf("SQ Error ExecuteSQL: %s\n", sqlite3_errmsg(db));
    return false;
  }
  changedRows = sqlite3_changes(db);
  return true;
}

// Without values the text goes to sqlite3_exec, which runs several statements separated by ';' one
// after another. With values it goes through Prepare and must be a single statement. Result rows
// are dropped. Gives 1 on success, 0 on failure.
int cDB_sqlite::ExecuteSQL(const std::string &text, const std::vector<std::string> &values)
{
  // -1 stands for "no count known" and remains when the command fails.
  changedRows = -1;
  if (!db) {
    TracePrintf("SQ Error ExecuteSQL: %s\n", "not connected");
    return 0;
  }
  if (values.empty()) {
    char *message = nullptr;
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // SQLite allocates this message, so it is given back with sqlite3_free.
      TracePrintf("SQ Error ExecuteSQL: %s\n", message ? message : sqlite3_errmsg(db));
      sqlite3_free(message);
      return 0;
    }
    // BEGIN or CREATE TABLE does not touch SQLite's count: after them this is still the number of
    // the last INSERT, UPDATE or DELETE.
    changedRows = sqlite3_changes(db);
    return 1;
  }
  StatementGuard run{Prepare(text, &values)};
  if (!run.statement)
    return 0;
  int rc;
  // Each row has to be stepped over: the statement is complete only when SQLite answers
  // SQLITE_DONE.
  while ((rc = sqlite3_step(run.statement)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    TracePrintf("SQ Error ExecuteSQL: %s\n", sqlite3_errmsg(db));
    return 0;
  }
  changedRows = sqlite3_changes(db);
  return 1;
}

namespace {

// The authorizer of outside commands: what could end the caller's transaction (BEGIN, COMMIT,
// ROLLBACK, SAVEPOINT, RELEASE), reach other files (ATTACH, DETACH), change the connection
// (PRAGMA) or leave commands behind that run later, outside the update and without the user's
// consent (triggers; views, which run their query whenever they are read) is denied; everything
// else is left to the database. (VACUUM, which could write another file, cannot run inside the
// transaction that updates run in.)
int OutsideCommandAuthorizer(void *refused, int action, const char *, const char *, const char *, const char *)
{
  switch (action) {
  case SQLITE_TRANSACTION:
  case SQLITE_SAVEPOINT:
  case SQLITE_ATTACH:
  case SQLITE_DETACH:
  case SQLITE_PRAGMA:
  case SQLITE_CREATE_TRIGGER:
  case SQLITE_CREATE_TEMP_TRIGGER:
  case SQLITE_CREATE_VIEW:
  case SQLITE_CREATE_TEMP_VIEW:
    *static_cast<bool *>(refused) = true;
    // DENY makes the whole preparation fail, where IGNORE would let the command run in part. The
    // flag set before it lets the caller tell a refusal from a mistake in the SQL.
    return SQLITE_DENY;
  default:
    return SQLITE_OK;
  }
}

// What ends an outside command early: its deadline, and the caller's stop (asked at most every
// 20 ms, since it may look at the user's input).
struct cOutsideCommandWatch {
  std::chrono::steady_clock::time_point deadline;
  const std::function<bool()> *stop = nullptr;
  // Starts at the clock's zero point, so the first progress call asks the stop at once.
  std::chrono::steady_clock::time_point nextAsk;
  bool stopped = false;
};

// Interrupts an outside command once its time is over or its caller stops it (called every few
// hundred instructions of the database's machine).
int OutsideCommandProgress(void *context)
{
  auto *watch = static_cast<cOutsideCommandWatch *>(context);
  const auto now = std::chrono::steady_clock::now();
  // An answer other than 0 makes the running step end with SQLITE_INTERRUPT. The deadline is
  // looked at on each call, the stop only when its next time has come.
  if (now > watch->deadline)
    return 1;
  if (watch->stop && *watch->stop && now >= watch->nextAsk) {
    watch->nextAsk = now + std::chrono::milliseconds(20);
    // Once true, this stays true and the stop is not asked again. It also stays false when only
    // the time ran out, which lets ExecuteOutsideCommand trace the right cause.
    watch->stopped = watch->stopped || (*watch->stop)();
  }
  return watch->stopped ? 1 : 0;
}

// The outside-command guards of a connection, set for one command and taken away after it: the
// authorizer, the longest value, the time limit and the caller's stop.
class cOutsideCommandScope {
public:
  // Keeps pointers to `stop` and `refused`, so both must outlive the scope. SQLite in turn points
  // at the member `watch`, which is why the object cannot be copied. The time starts here and so
  // includes the preparation.
  cOutsideCommandScope(sqlite3 *db, const cDB_sqlite::OutsideCommandLimits &limits,
                       const std::function<bool()> &stop, bool *refused)
      : db(db)
  {
    watch.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeMs);
    watch.stop = &stop;
    sqlite3_set_authorizer(db, OutsideCommandAuthorizer, refused);
    // The call returns the former limit, which the destructor puts back. A longer value makes the
    // command fail; it is not cut.
    longest = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limits.valueBytes);
    sqlite3_progress_handler(db, 256, OutsideCommandProgress, &watch);
  }
  ~cOutsideCommandScope()
  {
    // Taken off before `watch` ends, or later statements on this connection would call into a dead
    // object and run under these limits.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, longest);
    sqlite3_set_authorizer(db, nullptr, nullptr);
  }
  cOutsideCommandScope(const cOutsideCommandScope &) = delete;
  cOutsideCommandScope &operator=(const cOutsideCommandScope &) = delete;

  // Reads the clock anew, so it means "ended by the deadline" only together with SQLITE_INTERRUPT
  // from the step.
  bool TimeIsOver() const { return std::chrono::steady_clock::now() > watch.deadline; }
  bool Stopped() const { return watch.stopped; }

private:
  sqlite3 *db;
  cOutsideCommandWatch watch;
  int longest = 0;
};

} // namespace

// Runs one foreign statement under the guards. Gives 1 when it ran, kCommandRefused when it may
// not run, and 0 when it failed, ran out of time or was stopped. The transaction around it is the
// caller's: this method neither begins nor ends one.
int cDB_sqlite::ExecuteOutsideCommand(const std::string &text)
{
  changedRows = -1;
  if (!db) {
    TracePrintf("SQ Error ExecuteSQL: %s\n", "not connected");
    return 0;
  }
  bool refused = false;
  // Declared before `run`, so on return the statement is finalized first and the guards go after
  // it.
  const cOutsideCommandScope scope(db, outsideLimits, outsideStop, &refused);

  StatementGuard run;
  std::string why;
  switch (PrepareSingleStatement(db, text, refused, run, why)) {
  case SingleStatement::Refused:
    TracePrintf("SQ Error ExecuteSQL: refused (%s): %s\n", why.c_str(), text.c_str());
    return kCommandRefused;
  case SingleStatement::Failed: TracePrintf("SQ Error ExecuteSQL: %s\n", why.c_str()); return 0;
  case SingleStatement::Ready: break;
  }
  int step;
  while ((step = sqlite3_step(run.statement)) == SQLITE_ROW) {
  }
  if (step != SQLITE_DONE) {
    // The stop is tested before the clock, since a stopped command may have passed its deadline by
    // the time this line runs.
    if (step == SQLITE_INTERRUPT && scope.Stopped())
      TracePrintf("SQ Error ExecuteSQL: the command was stopped: %s\n", text.c_str());
    else if (step == SQLITE_INTERRUPT && scope.TimeIsOver())
      TracePrintf("SQ Error ExecuteSQL: the command ran longer than %d ms: %s\n", outsideLimits.timeMs, text.c_str());
    else
      TracePrintf("SQ Error ExecuteSQL: %s\n", sqlite3_errmsg(db));
    // A refusal can also come this late: SQLite prepares a statement again when the schema has
    // changed, and asks the authorizer again.
    return refused || step == SQLITE_AUTH ? kCommandRefused : 0;
  }
  changedRows = sqlite3_changes(db);
  return 1;
}

std::string cDB_sqlite::QuoteIdentifier(std::string_view name) { return QuoteIdentifierWith(name, '"', '"'); }

// IMMEDIATE takes the write lock now, so a database locked by someone else fails here and not at
// the first write in the middle of the work. Transactions do not nest: a second BEGIN fails.
bool cDB_sqlite::BeginTransaction() { return ExecuteSQL("BEGIN IMMEDIATE") != 0; }
bool cDB_sqlite::CommitTransaction() { return ExecuteSQL("COMMIT") != 0; }
bool cDB_sqlite::RollbackTransaction() { return ExecuteSQL("ROLLBACK") != 0; }

// ---- library tables ------------------------------------------------------------------------------

bool cDB_sqlite::TableColumns(std::string_view table, std::vector<std::pair<std::string, std::string>> &columns)
{
  columns.clear();
  StatementGuard pragma{PrepareBound("SELECT name, type FROM pragma_table_info(?)", {std::string(table)})};
  if (!pragma.statement)
    return false;
  int rc;
  while ((rc = sqlite3_step(pragma.statement)) == SQLITE_ROW)
    columns.emplace_back(ColumnText(pragma.statement, 0), ColumnText(pragma.statement, 1));
  if (rc != SQLITE_DONE) {
    TraceError();
    return false;
  }
  return true;
}

// Gives -1 when the columns cannot be read, 0 for a table without Ref or without a data column,
// else a sum of bits: 1 for Data2D, 2 for Data3D, 3 for both.
int cDB_sqlite::CheckTableDesign(std::string_view table)
{
  std::vector<std::pair<std::string, std::string>> columns;
  if (!TableColumns(table, columns))
    return -1;
  bool ref = false, data2D = false, data3D = false;
  for (const auto &column : columns) {
    ref = ref || EqualNoCase(column.first, "Ref");
    data3D = data3D || EqualNoCase(column.first, "Data3D");
    data2D = data2D || EqualNoCase(column.first, "Data2D");
  }
  if (!ref)
    return 0;
  return (data2D ? 1 : 0) | (data3D ? 2 : 0);
}

// Filter 0 lists all tables; another filter lists those whose design has all its bits. Unless the
// stored designs answer, this opens and closes the object's own record set, so one the caller had
// open is lost.
bool cDB_sqlite::ListTables(int filter, std::vector<std::string> &names)
{
  names.clear();
  // The designs of a schema committed at its version are those read at that version: they are
  // not read again (one query of each table's columns) while the schema keeps it.
  cChangeStamp stamp;
  // Inside a transaction the stored designs are neither used nor kept: a schema change there may
  // be rolled back, and its version number could later stand for another design.
  const bool committed = filter != 0 && db && sqlite3_get_autocommit(db) && ChangeStamp(stamp);
  if (committed && tableDesigns.read && tableDesigns.opening == stamp.connection && tableDesigns.schema == stamp.schema) {
    // With filter 1, design 3 passes (3 & 1 = 1) and design 2 does not (2 & 1 = 0). A failed
    // reading is stored as -1, which has all bits set and would pass every filter, so it is tested
    // for separately.
    for (const auto &[name, design] : tableDesigns.tables)
      if (design >= 0 && (design & filter) == filter)
        names.push_back(name);
    return true;
  }
  // Marked unread first, so a failure on the way leaves no outdated list in use.
  tableDesigns.read = false;
  if (!OpenRecordset("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;"))
    return false;
  // The names are collected and the record set closed before the columns of each table are asked
  // for.
  std::vector<std::string> all;
  for (bool row = !IsEOF(); row; row = MoveNext())
    all.push_back(GetColVal(0));
  CloseRecordset();
  std::vector<std::pair<std::string, int>> designs;
  for (std::string &name : all) {
    const int design = filter == 0 ? 0 : CheckTableDesign(name);
    if (design >= 0 && (design & filter) == filter)
      names.push_back(name);
    if (committed)
      designs.emplace_back(std::move(name), design);
  }
  // Stored under the stamp taken before the reading. If another connection changed the schema
  // meanwhile, the next stamp differs and the designs are read again.
  if (committed)
    tableDesigns = {true, stamp.connection, stamp.schema, std::move(designs)};
  return true;
}

int cDB_sqlite::SendTablesToCB(const cTableNameSink &sink, int filter)
{
  // The list is complete before the first call of the sink, so the sink may use this connection.
  // Without a sink the tables are only counted; a failure also gives 0.
  std::vector<std::string> names;
  if (!ListTables(filter, names))
    return 0;
  if (sink)
    for (const std::string &name : names)
      sink(name);
  return static_cast<int>(names.size());
}

// The index counts from 0 in the order of the names. The list is made anew on each call, so an
// index may mean another table once tables come or go.
bool cDB_sqlite::GetTableName(int index, std::string &name)
{
  std::vector<std::string> names;
  if (!ListTables(0, names) || index < 0 || static_cast<size_t>(index) >= names.size())
    return false;
  name = names[static_cast<size_t>(index)];
  return true;
}

bool cDB_sqlite::CreateLibTable(std::string_view table, bool is3D)
{
  // Ref is as wide in every provider's table (31), so that no key of up to 30 characters is cut.
  return ExecuteSQL("CREATE TABLE IF NOT EXISTS " + QuoteIdentifier(table) + " ( Ref VARCHAR(31) NOT NULL PRIMARY KEY, " +
                    (is3D ? "Data3D" : "Data2D") + " BLOB )",
                    {}) != 0;
}

// The column counts from 0 in the order of the table's design. On false the name is unchanged.
bool cDB_sqlite::GetThColumnName(int column, std::string_view table, std::string &name)
{
  std::vector<std::pair<std::string, std::string>> columns;
  if (!TableColumns(table, columns) || column < 0 || static_cast<size_t>(column) >= columns.size())
    return false;
  name = columns[static_cast<size_t>(column)].first;
  return true;
}

// Sorts the declared type into a code: 1 integer, 2 real, 3 text, 4 bytes, 5 null. INT matches as
// a prefix, so INTEGER gives 1; CHAR and FLOAT match only with a bracket, so CHAR(8) gives 3.
// Other types, and a column not found, leave 0 and give false.
bool cDB_sqlite::GetColumnSqlType(std::string_view table, std::string_view column, int &type)
{
  type = 0;
  std::vector<std::pair<std::string, std::string>> columns;
  if (!TableColumns(table, columns))
    return false;
  for (const auto &c : columns) {
    if (!EqualNoCase(c.first, column))
      continue;
    const std::string &declared = c.second;
    if (StartsNoCase(declared, "INT"))
      type = 1;
    else if (EqualNoCase(declared, "REAL") || StartsNoCase(declared, "FLOAT("))
      type = 2;
    else if (EqualNoCase(declared, "TEXT") || StartsNoCase(declared, "CHAR("))
      type = 3;
    else if (EqualNoCase(declared, "BLOB"))
      type = 4;
    else if (EqualNoCase(declared, "NULL"))
      type = 5;
    break;
  }
  return type != 0;
}

// ---- other database files ------------------------------------------------------------------------

bool cDB_sqlite::ImportTable(const std::string &file, std::string_view source, std::string_view newTable)
{
  CloseRecordset();
  std::string path = file;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::error_code ec;
  // Checked here because ATTACH would create a missing file and the import would then look into an
  // empty database.
  if (!db || !std::filesystem::is_regular_file(path, ec)) {
    TracePrintf("SQ Error ImportTable: no database file %s\n", path.c_str());
    return false;
  }
  if (newTable.empty()) {
    TracePrintf("SQ Error ImportTable: %s\n", "no name for the new table");
    return false;
  }
  // ATTACH accepts the path as a bound value, so quotes in it do no harm. From here on each way
  // out must pass the DETACH at the end.
  if (!ExecuteSQL("ATTACH DATABASE ? AS to_import", {path}))
    return false;

  // The foreign table is found by its name without regard to case; its columns are rebuilt from
  // the table information rather than from its CREATE text, so nothing of that text reaches SQL.
  bool ok = false;
  std::string realName;
  std::string create;
  {
    StatementGuard find{PrepareBound("SELECT name FROM to_import.sqlite_master WHERE type = 'table' AND upper(name) = upper(?)", {std::string(source)})};
    if (find.statement && sqlite3_step(find.statement) == SQLITE_ROW)
      realName = ColumnText(find.statement, 0);
  }
  if (realName.empty()) {
    TracePrintf("SQ Error ImportTable: no table %s in %s\n", std::string(source).c_str(), path.c_str());
  } else {
    // The second argument of the table function picks the attached file, where a table of the same
    // name in this database would otherwise be found. The order by cid matters for the SELECT *
    // below.
    StatementGuard info{
        PrepareBound("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?, 'to_import') ORDER BY cid", {realName})};
    std::string columns;
    std::vector<std::pair<int, std::string>> keys;
    if (info.statement) {
      while (sqlite3_step(info.statement) == SQLITE_ROW) {
        const std::string name = ColumnText(info.statement, 0);
        const std::string declared = ColumnText(info.statement, 1);
        if (!columns.empty())
          columns += ", ";
        columns += QuoteIdentifier(name);
        if (!declared.empty()) {
          if (PlainTypeName(declared))
            columns += " " + declared;
          else
            TracePrintf("SQ Error ImportTable: column type of %s left out\n", name.c_str());
        }
        if (sqlite3_column_int(info.statement, 2))
          columns += " NOT NULL";
        // pk is the column's place in the primary key counted from 1, and 0 for a column outside
        // it.
        if (const int pk = sqlite3_column_int(info.statement, 3))
          keys.emplace_back(pk, QuoteIdentifier(name));
      }
    }
    if (!columns.empty()) {
      // The key's order can differ from the columns' order. For columns a, b with PRIMARY KEY (b,
      // a) the pairs are (2, a) and (1, b); sorted by place they give b, a again.
      std::sort(keys.begin(), keys.end());
      if (!keys.empty()) {
        columns += ", PRIMARY KEY (";
        for (size_t i = 0; i < keys.size(); ++i)
          columns += (i ? ", " : "") + keys[i].second;
        columns += ")";
      }
      // There is no IF NOT EXISTS, so a table already bearing the new name makes the import fail
      // instead of receiving the rows. Defaults, checks and indexes of the source are not carried
      // over.
      create = "CREATE TABLE main." + QuoteIdentifier(newTable) + " ( " + columns + " )";
    }
  }
  // BEGIN fails inside a transaction of the caller, and nothing is imported then. The create text
  // is empty when the table or its columns were not found.
  if (!create.empty() && BeginTransaction()) {
    // SELECT * fits because the new table has the source's columns in the same order. If the rows
    // fail, the rollback removes the new table as well.
    ok = ExecuteSQL(create, {}) != 0 &&
         ExecuteSQL("INSERT INTO main." + QuoteIdentifier(newTable) + " SELECT * FROM to_import." +
                        QuoteIdentifier(realName),
                    {}) != 0;
    ok = ok ? CommitTransaction() : (RollbackTransaction(), false);
  }
  // Runs for failed imports too, or the name to_import would still be taken at the next one. The
  // statements that read the attached file ended with their blocks above; one still open would
  // make the DETACH fail.
  ExecuteSQL("DETACH DATABASE to_import", {});
  return ok;
}

bool cDB_sqlite::ListFileTables(const std::string &file, std::vector<std::string> &names)
{
  names.clear();
  // Uses a reader of its own and not this connection, so it works while disconnected and leaves an
  // open record set alone.
  cSqliteFileReader other;
  if (other.Open(file) && other.TableNames(names))
    return true;
  TracePrintf("SQLite error : %s\n", other.Error().c_str());
  return false;
}

// ---- outside queries -----------------------------------------------------------------------------

namespace {

// The authorizer of outside queries: a SELECT that reads tables and calls functions, nothing else
// (no write, no schema change, ATTACH, DETACH or PRAGMA, and no recursive common table expression,
// which could run without end). Extensions are never loaded.
int OutsideQueryAuthorizer(void *refused, int action, const char *, const char *function, const char *, const char *)
{
  // Unlike the authorizer of commands, this one names what is allowed and refuses the rest, so an
  // action not thought of here is denied.
  switch (action) {
  case SQLITE_SELECT:
  case SQLITE_READ:
    return SQLITE_OK;
  case SQLITE_FUNCTION: // the second text is the function's name
    // Leaves the switch for the refusal below it.
    if (function && EqualNoCase(function, "load_extension"))
      break;
    return SQLITE_OK;
  default:
    break;
  }
  *static_cast<bool *>(refused) = true;
  return SQLITE_DENY;
}

// Counts work instead of time, so a slow machine does not end a query that a fast one completes.
struct cQueryBudget {
  int64_t callsLeft = 0; // progress callbacks the query may still take
  bool spent = false;
};

constexpr int kQueryProgressPeriod = 1000; // instructions between two progress callbacks

int OutsideQueryProgress(void *context)
{
  auto *budget = static_cast<cQueryBudget *>(context);
  // With 3 calls left, three callbacks count down to 0 and let the query go on; the fourth reaches
  // -1 and interrupts it.
  if (--budget->callsLeft >= 0)
    return 0;
  budget->spent = true;
  return 1;
}

// The outside-query guards of a connection, for one query: authorizer, longest value, budget.
class cOutsideQueryScope {
public:
  cOutsideQueryScope(sqlite3 *db, const cDB_sqlite::OutsideQueryLimits &limits, bool *refused) : db(db)
  {
    // The budget is given in instructions but counted in callbacks: 5000 steps allow 5, and the
    // sixth ends the query. At least one is granted, so a limit below 1000 does not become 0.
    budget.callsLeft = std::max<int64_t>(1, limits.steps / kQueryProgressPeriod);
    sqlite3_set_authorizer(db, OutsideQueryAuthorizer, refused);
    // A value longer than this makes the query fail with an error; it does not arrive cut.
    longest = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limits.valueBytes);
    sqlite3_progress_handler(db, kQueryProgressPeriod, OutsideQueryProgress, &budget);
  }
  ~cOutsideQueryScope()
  {
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, longest);
    sqlite3_set_authorizer(db, nullptr, nullptr);
  }
  cOutsideQueryScope(const cOutsideQueryScope &) = delete;
  cOutsideQueryScope &operator=(const cOutsideQueryScope &) = delete;

  bool Spent() const { return budget.spent; }

private:
  sqlite3 *db;
  cQueryBudget budget;
  int longest = 0;
};

} // namespace

int cDB_sqlite::ReadOutsideQuery(const std::string &text, const std::vector<std::string> &values,
                                 std::vector<std::string> &rows)
{
  // Wraps the plain texts for the common reader. The caller gets the result unchanged,
  // kCommandRefused included, where ReadBuiltQuery turns a refusal into a plain failure.
  std::vector<cSqlValue> texts(values.size());
  for (size_t i = 0; i < values.size(); ++i)
    texts[i].text = values[i];
  return ReadGuardedQuery(text, texts, rows);
}

int cDB_sqlite::ReadBuiltQuery(const std::string &text, const std::vector<cSqlValue> &values,
                               std::vector<std::string> &rows)
{
  const int result = ReadGuardedQuery(text, values, rows);
  return result == 1 ? 1 : 0;
}

// Reads the first column of one guarded SELECT as texts; further columns are ignored and NULL
// becomes an empty text. Gives 1, 0 for a failure or kCommandRefused. The rows are complete or
// empty: on a failure those already read are dropped.
int cDB_sqlite::ReadGuardedQuery(const std::string &text, const std::vector<cSqlValue> &values,
                                 std::vector<std::string> &rows)
{
  rows.clear();
  if (!db) {
    TracePrintf("SQLite error : %s\n", "not connected");
    return 0;
  }
  bool refused = false;
  // Stands before the statement so that the authorizer is in place when it is prepared and the
  // guards outlast it.
  const cOutsideQueryScope scope(db, queryLimits, &refused);

  StatementGuard run;
  std::string why;
  switch (PrepareSingleStatement(db, text, refused, run, why)) {
  case SingleStatement::Refused:
    TracePrintf("SQLite error : query refused (%s): %s\n", why.c_str(), text.c_str());
    return kCommandRefused;
  case SingleStatement::Failed: TracePrintf("SQLite error : %s\n", why.c_str()); return 0;
  case SingleStatement::Ready: break;
  }
  // A second check on the compiled statement, independent of the authorizer's list: it must leave
  // the database unchanged and give at least one column.
  if (!sqlite3_stmt_readonly(run.statement) || sqlite3_column_count(run.statement) < 1) {
    TracePrintf("SQLite error : query refused (it does not only read): %s\n", text.c_str());
    return kCommandRefused;
  }
  if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(run.statement)) {
    TracePrintf("SQLite error : %d values for %d markers\n", static_cast<int>(values.size()),
                sqlite3_bind_parameter_count(run.statement));
    return 0;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const cSqlValue &value = values[i];
    const int marker = static_cast<int>(i + 1);
    const int bound =
        value.kind == cSqlValue::Kind::Integer ? sqlite3_bind_int64(run.statement, marker, value.integer)
        : value.kind == cSqlValue::Kind::Real
            ? sqlite3_bind_double(run.statement, marker, value.real)
            : sqlite3_bind_text(run.statement, marker, value.text.data(), static_cast<int>(value.text.size()),
                                SQLITE_TRANSIENT);
    if (bound != SQLITE_OK) {
      TraceError();
      return 0;
    }
  }
  int step;
  // The step comes before the size test, so one row too many is noticed. With a limit of 2, a
  // result of 2 rows ends with SQLITE_DONE and passes; a third row leaves SQLITE_ROW in `step`,
  // and the query fails below.
  while ((step = sqlite3_step(run.statement)) == SQLITE_ROW && rows.size() < queryLimits.rows)
    rows.push_back(ColumnText(run.statement, 0));
  if (step == SQLITE_ROW) {
    TracePrintf("SQLite error : the query gives more than %zu rows: %s\n", queryLimits.rows, text.c_str());
    rows.clear();
    return 0;
  }
  if (step != SQLITE_DONE) {
    if (scope.Spent())
      TracePrintf("SQLite error : the query passed its budget of %lld steps: %s\n",
                  static_cast<long long>(queryLimits.steps), text.c_str());
    else
      TracePrintf("SQLite error : %s\n", sqlite3_errmsg(db));
    rows.clear();
    // As with outside commands, the authorizer may refuse during the steps when SQLite has to
    // prepare the statement again.
    return refused || step == SQLITE_AUTH ? kCommandRefused : 0;
  }
  return 1;
}
