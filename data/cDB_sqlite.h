// cDB_sqlite: the database connection on the built-in SQLite engine and one database file.
#pragma once

#include "cDB.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement is the open record set; a typed edit buffer (one cell per result column)
// becomes an INSERT or UPDATE with bound values. Every failure is one trace line, never a box.
// Tables and columns reach SQL only as quoted identifiers; values only as bound values.
class cDB_sqlite : public cDB {
public:
  // A file that does not exist yet is created by Connect, with the initial schema (InitialSchema).
  explicit cDB_sqlite(std::string databaseFile = "test.db");
  ~cDB_sqlite() override;
  cDB_sqlite(const cDB_sqlite &) = delete;
  cDB_sqlite &operator=(const cDB_sqlite &) = delete;

  bool Connect() override;
  void Disconnect() override;
  bool OpenRecordset(const std::string &statement, const std::vector<std::string> &values = {}) override;
  void CloseRecordset() override;
  bool IsOpen() override { return statement != nullptr; }
  uint64_t RecordsetSerial() override { return recordsetSerial; }
  bool AddNew() override;
  bool Edit() override;
  bool Update() override;
  bool Delete() override;
  bool IsEOF() override { return endFlag; }
  bool MoveNext() override;
  bool MoveFirst() override;
  bool MoveLast() override;
  bool MoveTo(int row) override;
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
  bool ImportTable(const std::string &file, std::string_view source, std::string_view newTable) override;
  bool GetColumnSqlType(std::string_view table, std::string_view column, int &type) override;
  bool ListFileTables(const std::string &file, std::vector<std::string> &names) override;

  std::string QuoteIdentifier(std::string_view name) override;
  bool BeginTransaction() override;
  bool CommitTransaction() override;
  bool RollbackTransaction() override;
  int ChangedRows() override { return changedRows; }
  // The opening's serial, PRAGMA data_version (commits of other connections), the rows this
  // connection changed and the schema's version.
  bool ChangeStamp(cChangeStamp &stamp) override;
  // SQLite's own parser decides: one statement (only white space, comments and ';' after it), and
  // an authorizer refuses transaction control, ATTACH, DETACH, PRAGMA and the making of triggers
  // and views (which would run or show other commands later, outside the update) while it is
  // prepared and run. The command runs within the outside-command limits: a command that runs
  // longer, or makes a text or byte string longer, fails (0).
  int ExecuteOutsideCommand(const std::string &statement) override;

  struct OutsideCommandLimits {
    int timeMs = 5000;            // the running time of one command
    int valueBytes = 64 << 20;    // the longest text or byte string a command may make or read
  };
  void SetOutsideCommandLimits(OutsideCommandLimits limits) { outsideLimits = limits; }
  void SetOutsideCommandStop(std::function<bool()> stop) override { outsideStop = std::move(stop); }
  // Only SELECT, reads of tables and calls of functions pass its authorizer (no recursive CTE);
  // the progress handler stops it after `steps` instructions of the database's machine.
  int ReadOutsideQuery(const std::string &statement, const std::vector<std::string> &values,
                       std::vector<std::string> &rows) override;

  // A query the program wrote, under the same guards and limits.
  int ReadBuiltQuery(const std::string &statement, const std::vector<cSqlValue> &values,
                     std::vector<std::string> &rows) override;

  struct OutsideQueryLimits {
    int64_t steps = 20'000'000;   // instructions of the database's machine for the whole query
    int valueBytes = 1 << 20;     // the longest text or byte string the query may make or read
    size_t rows = 1'000'000;      // the most rows it may give
  };
  void SetOutsideQueryLimits(OutsideQueryLimits limits) { queryLimits = limits; }

  const std::string &DatabaseFile() const { return databaseFile; }
  // Only while disconnected (OpenDatabaseConnection, tests).
  void SetDatabaseFile(std::string file) { databaseFile = std::move(file); }
  bool IsConnected() const { return db != nullptr; }
  // Why the last Connect failed (SQLite's own words), empty after one that succeeded.
  const std::string &ConnectError() const { return connectError; }

  // The statements that make a new database file: the category table of the library browser.
  static const std::vector<std::string> &InitialSchema();

private:
  // One cell of the edit buffer: empty, a 32-bit integer, a double, a text or a byte string.
  struct Bytes {
    std::vector<unsigned char> data;
  };
  using Cell = std::variant<std::monostate, int32_t, double, std::string, Bytes>;

  bool PutCell(int column, Cell value);
  void TraceError(const char *format = "SQLite error : %s\n");
  // Prepares one statement (refusing a second one after it) and binds `values` as texts, one per
  // marker; without values the caller binds. Null on failure (traced).
  sqlite3_stmt *Prepare(const std::string &text, const std::vector<std::string> *values);
  sqlite3_stmt *PrepareBound(const std::string &text, const std::vector<std::string> &values)
  {
    return Prepare(text, &values);
  }
  // The names of the table-information pragma's rows for `table` (in the main schema), or false.
  bool TableColumns(std::string_view table, std::vector<std::pair<std::string, std::string>> &columns);
  bool ListTables(int filter, std::vector<std::string> &names);
  bool EndStatement();
  int ReadGuardedQuery(const std::string &text, const std::vector<cSqlValue> &values, std::vector<std::string> &rows);

  int editMode = 0;
  bool endFlag = true;
  std::vector<Cell> buffer;
  std::string tableName;      // table of result column 0 of the record set
  std::string keyColumnName;  // the table's column behind result column 0
  std::string databaseFile;
  std::string connectError;
  sqlite3 *db = nullptr;
  sqlite3_stmt *statement = nullptr;
  int changedRows = -1;
  uint64_t recordsetSerial = 0; // counts the OpenRecordset calls
  uint64_t openingSerial = 0;   // unique to each successful Connect of the process
  sqlite3_stmt *stampQueries[2] = {nullptr, nullptr}; // ChangeStamp's pragmas, prepared once
  // The tables and their designs (CheckTableDesign), read outside any transaction at a schema
  // version of an opening: ListTables answers from them while the schema keeps that version.
  struct cTableDesigns {
    bool read = false;
    uint64_t opening = 0, schema = 0;
    std::vector<std::pair<std::string, int>> tables;
  } tableDesigns;
  void EndStampQueries();
  OutsideCommandLimits outsideLimits;
  std::function<bool()> outsideStop; // asked every few milliseconds while an outside command runs
  OutsideQueryLimits queryLimits;
};
