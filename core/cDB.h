// The database connection: the interface every provider implements (the database folder builds
// the SQLite provider, an ODBC provider plugs in the same way) and the process-wide instance.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class cBlob;

// Receives the table names SendTablesToCB lists (a list box or combo box of the user interface).
using cTableNameSink = std::function<void(const std::string &name)>;

// A connection has at most one open record set, the result of the last OpenRecordset; it has a
// current row and an end flag (set when a move finds no row). Columns are numbered from 0 in the
// order of the query's result.
//
// Edit buffer: after AddNew (edit mode 1) or Edit (edit mode 2) the caller sets column values with
// PutColVal by column number; Update writes them as a new row of the record set's table or as the
// new values of the current row. OpenRecordset and CloseRecordset end any edit.
//
// Statement texts are run as they stand and never used as a format: every variable value is a
// bound value (`?` markers, bound in order as texts), and every table or column name taken from
// data goes through QuoteIdentifier. No operation throws; failures answer false, 0, -1 or "".
//
// The operations keep the order of the providers' common table (slots 0 to 41); the transaction
// and row-count operations that follow serve the library code's moves and updates. The element
// core's link resolution needs only OpenRecordset, CloseRecordset, AddNew, Edit, Update,
// MoveFirst, GetColVal (blob), PutColVal (blob, text) and QuoteIdentifier: those are pure; the
// others answer failure unless a provider overrides them (every real provider overrides all).
// A value bound to a marker of a query the program wrote (ReadBuiltQuery): a text or a number.
struct cSqlValue {
  enum class Kind { Text, Integer, Real };
  Kind kind = Kind::Text;
  std::string text;
  int64_t integer = 0;
  double real = 0;
};

class cDB {
public:
  virtual ~cDB() = default;

  // ---- connection --------------------------------------------------------------------------------
  virtual bool Connect() { return false; }
  virtual void Disconnect() {}

  // ---- record set --------------------------------------------------------------------------------
  // Ends a record set still open, prepares and runs the query with `values` bound in order to its
  // `?` markers, and positions on its first row; true also when there is no row (IsEOF then).
  virtual bool OpenRecordset(const std::string &statement, const std::vector<std::string> &values = {}) = 0;
  // Ends the open record set and its edit mode.
  virtual void CloseRecordset() = 0;
  virtual bool IsOpen() { return false; }
  // A number that changes with every OpenRecordset, so that a caller can tell whether the open
  // record set is still the one it opened; 0 when the provider does not count.
  virtual uint64_t RecordsetSerial() { return 0; }
  // Start an edit of a new row (AddNew) or of the current row (Edit).
  virtual bool AddNew() = 0;
  virtual bool Edit() = 0;
  // Writes the edit buffer (INSERT after AddNew, UPDATE after Edit); true on success.
  virtual bool Update() = 0;
  // Deletes the current row from the record set's table.
  virtual bool Delete() { return false; }
  virtual bool IsEOF() { return true; }
  // Moves answer true when they stand on a row afterwards, else set the end flag.
  virtual bool MoveNext() { return false; }
  virtual bool MoveFirst() = 0;
  virtual bool MoveLast() { return false; }
  virtual bool MoveTo(int /*row*/) { return false; }
  virtual int GetRecordCount() { return 0; }
  virtual int GetColCount() { return 0; }
  // SQLite: storage class of the current value (1 integer, 2 real, 3 text, 4 blob, 5 null);
  // ODBC: the column's SQL type.
  virtual int GetColType(int /*column*/) { return -1; }
  // The first column whose name equals `name` ignoring case, or -1.
  virtual int GetColNum(std::string_view /*name*/) { return -1; }
  virtual std::string GetColName(int /*column*/) { return {}; }
  virtual bool IsColValNull(int /*column*/) { return true; }

  // ---- values of the current row -----------------------------------------------------------------
  // As text ("" for NULL).
  virtual std::string GetColVal(int /*column*/) { return {}; }
  // Fills the blob with the column's bytes of the current row (emptied for NULL).
  virtual bool GetColVal(int column, cBlob &blob) = 0;
  // Seconds since 1970 of a timestamp column (ODBC only).
  virtual bool GetColVal(int /*column*/, int64_t & /*time*/) { return false; }
  // Numbers: 0 for NULL.
  virtual bool GetColVal(int /*column*/, int & /*value*/) { return false; }
  virtual bool GetColVal(int /*column*/, float & /*value*/) { return false; }
  virtual bool GetColVal(int /*column*/, double & /*value*/) { return false; }
  // The text copied into `buffer`, at most size - 1 characters, always terminated.
  virtual bool GetColVal(int /*column*/, char * /*buffer*/, int /*size*/) { return false; }

  // ---- the edit buffer ---------------------------------------------------------------------------
  // Set a column of the edit buffer; false when no edit was started or the column is out of range.
  virtual bool PutColVal(int column, cBlob &blob) = 0;
  virtual bool PutColVal(int /*column*/, const void * /*bytes*/, int /*length*/) { return false; }
  virtual bool PutColVal(int /*column*/, double /*value*/) { return false; }
  virtual bool PutColVal(int /*column*/, int /*value*/) { return false; }
  virtual bool PutColVal(int column, const char *text) = 0;

  // ---- statements and tables ---------------------------------------------------------------------
  // Runs a statement that gives no rows; > 0 (SQLite: 1; ODBC: the affected rows) on success, 0 on
  // failure. Without values SQLite runs every statement of the text in turn.
  virtual int ExecuteSQL(const std::string & /*statement*/, const std::vector<std::string> & /*values*/ = {})
  {
    return 0;
  }
  // 0: not an object library (no Ref column); bit 0: has Data2D; bit 1: has Data3D; -1: no probe.
  virtual int CheckTableDesign(std::string_view /*table*/) { return 0; }
  // Hands the names of the tables whose design code holds the filter's bits to `sink` (filter 0:
  // every table); answers their count. Ends any open record set.
  virtual int SendTablesToCB(const cTableNameSink & /*sink*/, int /*filter*/) { return 0; }
  virtual bool CreateLibTable(std::string_view /*table*/, bool /*is3D*/) { return false; }
  virtual bool GetTableName(int /*index*/, std::string & /*name*/) { return false; }
  virtual bool GetThColumnName(int /*column*/, std::string_view /*table*/, std::string & /*name*/) { return false; }
  // Copies the table `source` of the database file `file` into this database as `newTable`.
  virtual bool ImportTable(const std::string & /*file*/, std::string_view /*source*/, std::string_view /*newTable*/)
  {
    return false;
  }
  virtual bool GetColumnSqlType(std::string_view /*table*/, std::string_view /*column*/, int & /*type*/)
  {
    return false;
  }
  // The table names of another database file.
  virtual bool ListFileTables(const std::string & /*file*/, std::vector<std::string> & /*names*/) { return false; }

  // ---- beyond the common table -------------------------------------------------------------------
  // The name as a quoted identifier of the connection's dialect, the closing quote doubled inside.
  virtual std::string QuoteIdentifier(std::string_view name) = 0;
  // One unit of work: either every write between Begin and Commit happens or none does.
  virtual bool BeginTransaction() { return false; }
  virtual bool CommitTransaction() { return false; }
  virtual bool RollbackTransaction() { return false; }
  // Rows inserted, changed or deleted by the last Update, Delete or ExecuteSQL; -1 when unknown.
  virtual int ChangedRows() { return -1; }
  // A stamp of the database's contents: two stamps of a connection compare equal only when no
  // row and no table changed in between, through this connection or any other (a change may
  // also give a new stamp without a difference). False when the provider cannot tell.
  struct cChangeStamp {
    uint64_t connection = 0, others = 0, own = 0, schema = 0;
    bool operator==(const cChangeStamp &) const = default;
  };
  virtual bool ChangeStamp(cChangeStamp & /*stamp*/) { return false; }
  // Runs a command that came from outside (a database update's SQL): it must be exactly one
  // statement, and it may not control transactions, attach or detach databases or run pragmas,
  // so it cannot end the caller's transaction or reach other files. 1: done; 0: it failed;
  // kCommandRefused: it is not such a command (nothing ran). A provider that cannot check
  // commands refuses them all.
  static constexpr int kCommandRefused = -1;
  virtual int ExecuteOutsideCommand(const std::string & /*statement*/) { return kCommandRefused; }
  // Why the last ExecuteOutsideCommand failed, in words for the user, when the provider knows a
  // reason worth saying (the connection lost while the command ran); empty otherwise.
  virtual std::string OutsideCommandFailure() { return {}; }
  // Asked now and then while an outside command runs (the user's cancel of an update): true ends
  // the command, which then fails. Empty: nothing is asked.
  virtual void SetOutsideCommandStop(std::function<bool()> /*stop*/) {}
  // Reads column 0 (as text) of every row of a query that holds text from outside (a library's
  // category clause) into `rows`, in the query's order, with `values` bound to its markers. The
  // query must be one statement that only reads: no write of any kind, no recursive common table
  // expression, ATTACH, DETACH or PRAGMA; it runs within a bounded budget of work and makes no
  // value longer than the connection's outside-query limit. 1: done; 0: it failed or was stopped;
  // kCommandRefused: it is not such a query (nothing ran). `rows` is emptied first and stays empty
  // unless the query ran to its end. A provider that cannot check queries refuses them all.
  virtual int ReadOutsideQuery(const std::string & /*statement*/, const std::vector<std::string> & /*values*/,
                               std::vector<std::string> &rows)
  {
    rows.clear();
    return kCommandRefused;
  }
  // Reads column 0 (as text) of every row of a query the program wrote itself (tables and columns
  // through QuoteIdentifier; every value from outside bound to a marker, never in the text) into
  // `rows`, within the connection's outside-query limits: a time limit, a bounded number of rows
  // and of bytes a value. 1: done; 0: it failed, or passed a limit (rows emptied; traced, no box).
  virtual int ReadBuiltQuery(const std::string & /*statement*/, const std::vector<cSqlValue> & /*values*/,
                             std::vector<std::string> &rows)
  {
    rows.clear();
    return 0;
  }
};

// The process-wide connection (null until the database folder opens one); answers the one it
// replaces. The caller keeps ownership.
cDB *SetDatabaseConnection(cDB *connection);
cDB *DatabaseConnection();
// While the installed connection connects on a thread of its own, DatabaseConnection() calls
// `wait` before it answers (from every thread but that one), so no one sees it half connected; the
// wait clears itself once the connect is done. Null: no wait.
void SetDatabaseConnectionWait(void (*wait)());

// The database provider number ("DB_PROVIDER"): 1 MySQL and 2 Microsoft Access through ODBC; 0
// the SQLite file (set to 0 whenever the SQLite provider is chosen).
extern int32_t DatabaseProvider;

// Quotes an identifier between `open` and `close`, doubling `close` inside: the SQLite/ANSI form
// is QuoteIdentifierWith(name, '"', '"'), Access '[' ']', MySQL '`' '`'.
std::string QuoteIdentifierWith(std::string_view name, char open, char close);
