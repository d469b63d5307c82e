// cDB_odbc: the database connection on an ODBC data source (a MySQL or MariaDB server).
#pragma once

#include "OdbcWrapper.h"
#include "cDB.h"

#include <functional>
#include <memory>
#include <string>

struct cOdbcOutsideRun; // the worker of a running outside command or built query

// Two statements: the record set (a query with bound columns) and the edit statement (a prepared
// INSERT, UPDATE or DELETE with one parameter per value). Tables and columns reach SQL only as
// quoted identifiers, values only as bound parameters. Connecting, queries, reading and deleting
// report failures as message boxes, writing as trace lines; no exception leaves the provider.
class cDB_odbc : public cDB {
public:
  cDB_odbc();
  ~cDB_odbc() override;
  cDB_odbc(const cDB_odbc &) = delete;
  cDB_odbc &operator=(const cDB_odbc &) = delete;

  bool Connect() override;
  void Disconnect() override;
  bool OpenRecordset(const std::string &statement, const std::vector<std::string> &values = {}) override;
  uint64_t RecordsetSerial() override { return recordsetSerial; }
  void CloseRecordset() override;
  bool IsOpen() override { return recordSet || editStatement; }
  bool AddNew() override;
  bool Edit() override;
  bool Update() override;
  bool Delete() override;
  bool IsEOF() override { return endFlag; }
  bool MoveNext() override { return Move(odbc::kFetchNext, 0); }
  bool MoveFirst() override { return Move(odbc::kFetchFirst, 0); }
  bool MoveLast() override { return Move(odbc::kFetchLast, 0); }
  bool MoveTo(int row) override { return Move(odbc::kFetchAbsolute, row); }
  int GetRecordCount() override;
  int GetColCount() override;
  int GetColType(int column) override;
  int GetColNum(std::string_view name) override;
  std::string GetColName(int column) override;
  bool IsColValNull(int column) override;
  std::string GetColVal(int column) override;
  bool GetColVal(int column, cBlob &blob) override;
  bool GetColVal(int column, int64_t &time) override;
  bool GetColVal(int column, int &value) override;
  bool GetColVal(int column, float &value) override;
  bool GetColVal(int column, double &value) override;
  bool GetColVal(int column, char *buffer, int size) override;
  bool PutColVal(int column, cBlob &blob) override;
  bool PutColVal(int column, const void *bytes, int length) override;
  bool PutColVal(int column, double value) override;
  bool PutColVal(int column, int value) override;
  bool PutColVal(int column, const char *text) override;
  int ExecuteSQL(const std::string &statement, const std::vector<std::string> &values = {}) override;
  int CheckTableDesign(std::string_view table) override;
  int SendTablesToCB(const cTableNameSink &sink, int filter) override;
  bool CreateLibTable(std::string_view table, bool is3D) override;
  bool GetTableName(int index, std::string &name) override;
  bool GetThColumnName(int column, std::string_view table, std::string &name) override;
  bool GetColumnSqlType(std::string_view table, std::string_view column, int &type) override;
  // Copies the table `source` (found without regard to case) of the SQLite file `file` into the
  // new table `newTable` of this database: each column takes a type of this server that holds
  // every value it has there (integers, reals, text of a declared length that fits, other text,
  // bytes), the primary key where this server can key those types; the rows go as bound values,
  // all or none (the new table goes again when a row fails). Nothing of the file reaches the
  // server as SQL text but its table's column names, as quoted identifiers. Not on Access.
  bool ImportTable(const std::string &file, std::string_view source, std::string_view newTable) override;
  // The tables of an SQLite file (the libraries dialog's import lists them), read as ImportTable
  // reads the file; false on Access.
  bool ListFileTables(const std::string &file, std::vector<std::string> &names) override;

  std::string QuoteIdentifier(std::string_view name) override;
  bool BeginTransaction() override;
  bool CommitTransaction() override;
  bool RollbackTransaction() override;
  int ChangedRows() override { return changedRows; }
  // Exactly one statement (no second one after a ';'), and none that controls transactions,
  // changes the session or the database in use, locks tables, loads or writes files, or makes
  // triggers, views, procedures, functions or events: those are refused before anything runs, as
  // are comments that servers read differently ('#', "--" before anything but a blank) and, on
  // MySQL inside a transaction, commands that change a table's design (MySQL commits first).
  // It runs on a worker thread within the outside-command time limit (the driver's query timeout
  // where it has one, and a cancel from the calling thread at the limit or when the stop set by
  // SetOutsideCommandStop answers true, asked every few milliseconds); a command so ended fails.
  int ExecuteOutsideCommand(const std::string &statement) override;
  void SetOutsideCommandStop(std::function<bool()> stop) override { outsideStop = std::move(stop); }
  std::string OutsideCommandFailure() override { return outsideFailure; }
  // A query the program wrote, run like an outside command (time limit, cancel), reading at most
  // the row limit and cutting each value to its limit.
  int ReadBuiltQuery(const std::string &statement, const std::vector<cSqlValue> &values,
                     std::vector<std::string> &rows) override;

  struct OutsideLimits {
    int commandMs = 30000;   // the running time of one outside command
    int queryMs = 5000;      // the running time of one built query, its rows read
    size_t rows = 1'000'000; // the most rows a built query may give
    size_t valueBytes = 256; // the longest value of a built query's row (cut; names keep 80)
  };
  void SetOutsideLimits(OutsideLimits limits) { outsideLimits = limits; }

  bool IsConnected() const { return connection.IsConnected(); }
  const std::string &TableName() const { return tableName; }

  // The table a query names after its first "FROM " (case ignored): a name in [ ], ' ' or ` `
  // (a doubled closing character inside stands for one), else up to the next blank. Empty when
  // the closing character is missing or no FROM is there.
  static std::string TableNameOfQuery(std::string_view text);
  // Whether `text` is one statement (comments, blanks and a final ';' aside) that
  // ExecuteOutsideCommand may run; `firstWord` (optional) gets its first word in capitals.
  static bool IsPlainOutsideCommand(std::string_view text, std::string *firstWord = nullptr);

private:
  bool Move(odbc::Small orientation, odbc::Len offset);
  // The one-row probe of a table in the connection's dialect; `columns` is the select list.
  std::string ProbeQuery(std::string_view table, const std::string &columns);
  // Prepares the INSERT (update = false) or the UPDATE of the current row.
  bool StartEdit(bool update);
  void CopyColumnToParam(int column, int param);
  bool ListTables(int filter, std::vector<std::string> &names);
  // After a failure that lost the connection to the server: connects again (once) when nothing
  // of the old connection is in use (no transaction, record set, edit or running command); false
  // otherwise, and when connecting fails, with `error` then saying so and why.
  bool ConnectAgain(CGOdbcEx &error);
  // Runs `operation` (which may throw CGOdbcEx); when it lost the connection, connects again once
  // and runs it once more: a read whenever the connection was lost, a statement that may change
  // data (`changes`) only when it was lost before the statement reached the server (it cannot have
  // run). A connection given up after a failed attempt is tried first.
  template <class F> auto Reconnecting(F &&operation, bool changes = false) -> decltype(operation());
  // After an attempt to connect again failed (the connection closed): one more attempt, before an
  // operation that does not go through Reconnecting; false (traced) when it fails too.
  bool ConnectAgainIfClosed();
  int ReadBuiltQueryOnce(const std::string &statement, const std::vector<cSqlValue> &values,
                         std::vector<std::string> &rows, CGOdbcEx *lost);
  int ExecuteOutsideCommandOnce(const std::string &statement, CGOdbcEx *lost);
  bool connectionLost = false; // connecting again failed: the connection is closed
  std::string outsideFailure;  // why the last outside command failed, when worth saying

  bool endFlag = true;
  std::string tableName;
  std::unique_ptr<CGOdbcStatement> recordSet;
  std::unique_ptr<CGOdbcStatement> editStatement;
  CGOdbcConnection connection;
  int changedRows = -1;
  uint64_t recordsetSerial = 0; // counts the OpenRecordset calls
  std::string cachedDesignTable;
  int cachedDesign = -1;
  bool inTransaction = false;
  // While an outside command or a built query runs on its worker, the calling thread may handle
  // messages (the stop): whatever they ask of this connection fails (traced) until the run ends,
  // except Disconnect and the destructor, which cancel the run and wait for its worker first.
  bool Busy() const;
  void EndActiveRun();
  std::shared_ptr<cOdbcOutsideRun> activeRun;
  OutsideLimits outsideLimits;
  std::function<bool()> outsideStop;
};

// The data source name the provider connects to ("Modelith5" once Connect ran; the driver manager
// finds it without regard to case). Tests and the settings may set it before connecting.
std::string &OdbcDataSourceName();

// The ODBC provider for provider number 1 (MySQL or MariaDB through the data source "Modelith5")
// or 2 (Microsoft Access, which this system cannot open: its Connect says so and fails); the
// factory the start-up wiring installs with SetOdbcProviderFactory.
std::unique_ptr<cDB> MakeOdbcProvider(int providerNumber);
