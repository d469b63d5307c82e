// A small class layer over the ODBC driver manager (unixODBC): a connection, a statement with bound
// result columns and bound parameters, and the exception every failure is thrown as. Only the ODBC
// database provider uses it; it catches nothing except to free a half-built statement.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The ODBC vocabulary the wrapper's users need, with the driver manager's values (the driver
// manager's own headers stay inside the wrapper: their Windows type names would meet the window
// layer's).
namespace odbc {
using Return = int16_t;
using Small = int16_t;
using Len = int64_t;
using ULen = uint64_t;
using Handle = void *;
// SQL types
constexpr Small kChar = 1, kVarchar = 12, kWChar = -8, kWVarchar = -9, kNumeric = 2, kDecimal = 3, kFloat = 6,
                kReal = 7, kDouble = 8, kInteger = 4, kSmallint = 5, kBit = -7, kTinyint = -6, kBigint = -5,
                kDate = 9, kTypeDate = 91, kTimestamp = 11, kTypeTimestamp = 93, kGuid = -11, kLongVarBinary = -4,
                kLongVarChar = -1, kWLongVarChar = -10, kVarBinary = -3, kBinary = -2;
// value (C) types
constexpr Small kCChar = 1, kCLong = 4, kCDouble = 8, kCDate = 9, kCTimestamp = 11, kCBinary = -2, kCGuid = -11;
// indicators
constexpr Len kNullData = -1, kDataAtExec = -2, kNoTotal = -4;
// fetch orientations
constexpr Small kFetchNext = 1, kFetchFirst = 2, kFetchLast = 3, kFetchAbsolute = 5;
// results
constexpr Return kSuccess = 0, kSuccessWithInfo = 1, kNoData = 100, kError = -1;
inline bool Succeeded(Return result) { return result == kSuccess || result == kSuccessWithInfo; }
} // namespace odbc

// A failure: kind 0 is a diagnostic of the driver (code: its native error number), kind 1 an error
// of the wrapper itself (code: one of the codes below). Thrown by value.
class CGOdbcEx {
public:
  enum Code {
    kIncompatibleTypes = 1, // "Datatypes are incompatible"
    kOutOfRange = 2,        // "Index is out of range"
    kFieldNotFound = 3,     // "Field is not found"
    kAllParamsBound = 4,    // "All parameters were already bound"
  };
  CGOdbcEx(int kind, int code, std::string text, std::string state = {})
      : kind(kind), code(code), text(std::move(text)), state(std::move(state))
  {
  }
  static CGOdbcEx Wrapper(Code code);
  const std::string &GetText() const { return text; }
  // The driver lost its connection to the server (the server ended or restarted, the link broke):
  // SQL state class 08 ("connection exception"), or the client library's "server has gone away"
  // and "lost connection" errors, which some drivers report under a general state.
  bool LostConnection() const;
  // A lost connection found before the statement reached the server (the connection was closed,
  // or writing to it failed): running the statement again on a new connection cannot run it twice.
  bool LostBeforeSending() const;

  int kind;
  int code;
  std::string text;
  std::string state; // the driver's five-character SQL state, empty for the wrapper's own errors
};

class CGOdbcStatement;
struct cSqlValue;

// A value of a row copied from another database: NULL, an integer, a real, text or bytes.
struct cOdbcValue {
  enum class Kind { Null, Integer, Real, Text, Bytes };
  Kind kind = Kind::Null;
  int64_t integer = 0;
  double real = 0;
  std::string data; // the text or the bytes
};

// The environment (made with the object) and the connection (present while connected).
class CGOdbcConnection {
public:
  CGOdbcConnection();
  ~CGOdbcConnection();
  CGOdbcConnection(const CGOdbcConnection &) = delete;
  CGOdbcConnection &operator=(const CGOdbcConnection &) = delete;

  // Connects to the data source `dsn` (an empty user and password: the data source holds them),
  // with the ODBC cursor library. Closes any connection first.
  void Connect(const std::string &dsn);
  // Connects with a connection string; the driver may not ask for anything (no window here).
  // The string is never traced or shown: it may hold a password.
  void DriverConnect(const std::string &connectionString);
  void Close();
  bool IsConnected() const { return dbc != nullptr; }

  // Runs a query; the caller owns the statement. Null when the text gives no result columns.
  std::unique_ptr<CGOdbcStatement> Query(const std::string &text);
  // Runs a statement that gives no rows; the driver's affected-row count (-1 when it reports none).
  int Execute(const std::string &text);
  // The catalogue of the tables of all kinds of the connection's own database (its current
  // catalogue, where the driver has one).
  std::unique_ptr<CGOdbcStatement> Tables();

  // One unit of work: auto-commit off until Commit or Rollback ends it.
  void BeginTransaction();
  void EndTransaction(bool commit);

  odbc::Handle Handle() const { return dbc; }
  // The diagnostic of the connection as a CGOdbcEx (the last driver message).
  CGOdbcEx Diagnostic() const;

private:
  void Allocate();

  odbc::Handle env = nullptr;
  odbc::Handle dbc = nullptr;
};

struct CGOdbcDate {
  int16_t year;
  uint16_t month;
  uint16_t day;
};
static_assert(sizeof(CGOdbcDate) == 6);
struct CGOdbcTimestamp {
  int16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint32_t fraction;
};
static_assert(sizeof(CGOdbcTimestamp) == 16);

// One result column: its description, the value type it is read as and its place in the row
// buffer; a long column is read in pieces into its own block, once a row.
struct CGOdbcColumn {
  std::string name;
  odbc::Small sqlType = 0;
  odbc::Small valueType = 0;
  odbc::Len bufferLength = 0;
  odbc::ULen columnSize = 0;
  odbc::Small decimalDigits = 0;
  bool isLong = false;
  size_t offset = 0;
  std::vector<char> longData; // read by FetchLongData (text: terminated)
  bool longFetched = false;
  odbc::Len indicator = 0; // the length, or odbc::kNullData
};

// One parameter: its types and place in the parameter buffer; a long one is sent at execution.
struct CGOdbcParam {
  odbc::Small sqlType = 0;
  odbc::Small valueType = 0;
  odbc::Len bufferLength = 0;
  odbc::ULen columnSize = 0;
  odbc::Small decimalDigits = 0;
  bool atExec = false;
  size_t offset = 0;
  const void *value = nullptr; // a long value: the caller's bytes, kept until Execute
  odbc::Len length = 0;           // a long value's length
  odbc::Len indicator = odbc::kNullData;
};

class CGOdbcStatement {
public:
  // Columns of a character or binary type with a size of 0, unknown or above this are read as
  // long data (in pieces), never into the row buffer.
  static constexpr odbc::ULen kLongColumnSize = 8000;
  static constexpr size_t kPiece = 4096;

  explicit CGOdbcStatement(CGOdbcConnection &connection);
  ~CGOdbcStatement();
  CGOdbcStatement(const CGOdbcStatement &) = delete;
  CGOdbcStatement &operator=(const CGOdbcStatement &) = delete;

  void Reset();
  void ExecDirect(const std::string &text);
  void Prepare(const std::string &text);
  void Execute();
  // Binds the result columns; false when the result has none.
  bool BindColumns();
  // The scrolling fetch: SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_NO_DATA or SQL_ERROR.
  odbc::Return Fetch(odbc::Small orientation, odbc::Len offset = 0);
  void ReleaseLongData();
  // The driver's row count (-1 when it reports none).
  odbc::Len RowCount();

  int ColumnCount() const { return static_cast<int>(columns.size()); }
  const CGOdbcColumn &GetColumn(int n) const;
  int FindColumn(std::string_view name) const;
  bool IsNull(int n);
  // The value as text ("(null)" for NULL); valid until the next GetText or fetch.
  const char *GetText(int n);
  int GetInt(int n);
  double GetDouble(int n);
  CGOdbcDate GetDate(int n);
  CGOdbcTimestamp GetTimestamp(int n);
  // The value's bytes and their count; a long column is read first. A short column's count never
  // passes its buffer (a driver's longer length is cut, and traced).
  const void *GetBytes(int n);
  odbc::Len GetLength(int n);

  int ParamCount() const { return static_cast<int>(params.size()); }
  // Describes parameter n; the last one binds them all.
  void DefineParam(int n, odbc::Small sqlType, odbc::Small valueType, odbc::Len bufferLength, odbc::ULen columnSize,
                   odbc::Small decimalDigits);
  const CGOdbcParam &GetParam(int n) const;
  void SetNull(int n);
  void SetInt(int n, int value);
  void SetDouble(int n, double value);
  // Long parameters are bound to the caller's text or bytes, which stay unchanged until Execute.
  void SetText(int n, const char *text);
  void SetBytes(int n, const void *bytes, odbc::Len length);
  void SetDate(int n, const CGOdbcDate &date);
  void SetTimestamp(int n, const CGOdbcTimestamp &timestamp);

  // Texts bound to the markers of a prepared statement, in order (the values stay alive here).
  void BindTexts(const std::vector<std::string> &values);
  // Texts and numbers bound to the markers of a prepared statement, in order (kept here).
  void BindValues(const std::vector<cSqlValue> &values);
  // One row's values bound to the markers of a prepared statement, in order (kept here until the
  // next bind); NULL goes as NULL, bytes as binary data of their length.
  void BindRow(std::vector<cOdbcValue> values);

  // The statement's time limit in seconds (SQL_ATTR_QUERY_TIMEOUT), where the driver has one;
  // false when the driver has none or changed it.
  bool SetQueryTimeout(int seconds);
  // Asks the driver to end what the statement runs (SQLCancel); another thread may call it while
  // the statement runs.
  bool Cancel();
  // For a read that must stay small whatever the server holds: a forward-only cursor (a static
  // one makes some drivers load the whole result at Execute) giving at most `maxRows` rows, each
  // long value read no further than `valueBytes` (its pieces beyond are left unread). Before
  // Prepare.
  void LimitRead(odbc::ULen maxRows, size_t valueBytes);
  // Trace lines of this statement (a value cut to its buffer) are kept, not traced, until
  // TakeHeldTraces: the statement may run off the thread that owns the output window.
  void HoldTraces() { holdTraces = true; }
  std::string TakeHeldTraces() { return std::exchange(heldTraces, {}); }
  // Frees the statement's handle now (its connection is about to close); every later call on
  // the object fails.
  void Free();

  odbc::Handle Handle() const { return stmt; }
  CGOdbcEx Diagnostic() const;

private:
  CGOdbcColumn &Column(int n);
  CGOdbcParam &Param(int n);
  char *ValuePtr(CGOdbcColumn &column) { return rowBuffer.data() + column.offset; }
  char *ParamPtr(CGOdbcParam &param) { return paramBuffer.data() + param.offset; }
  void FetchLongData(CGOdbcColumn &column);
  void BindLong(int n);
  void Check(odbc::Return result) const;

  odbc::Handle stmt = nullptr;
  size_t longLimit = 0; // 0: long values are read whole
  bool holdTraces = false;
  std::string heldTraces;
  std::string formatted;
  std::vector<CGOdbcColumn> columns;
  std::vector<char> rowBuffer; // aligned places (8 bytes) of the short columns
  std::vector<CGOdbcParam> params;
  std::vector<char> paramBuffer;
  int paramsDefined = 0;
  std::vector<std::string> boundTexts;
  std::vector<odbc::Len> boundLengths;
  std::vector<int64_t> boundIntegers;
  std::vector<double> boundReals;
  std::vector<cOdbcValue> boundRow;
};

// Value type and buffer length that the wrapper reads or sends an SQL type with (buffer length 0
// and long = true for types sent or read in pieces); `columnSize` is the column's size.
struct CGOdbcValueType {
  odbc::Small valueType;
  odbc::Len bufferLength;
  bool isLong;
};
CGOdbcValueType OdbcValueTypeOf(odbc::Small sqlType, odbc::ULen columnSize);

// The printf format of a double with `digits` decimals as the driver gives them: clamped to 0..15.
std::string OdbcDecimalFormat(int digits);
