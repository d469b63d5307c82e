// The ODBC class layer: connection, statement with bound columns and parameters, exception.
#include "OdbcWrapper.h"

#include "TraceOutput.h"
#include "cDB.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <type_traits>

// GetTimestamp and SetTimestamp copy this struct byte for byte to and from the buffers the driver
// works on, so a difference in size would corrupt values. It is checked when compiling.
static_assert(sizeof(CGOdbcTimestamp) == sizeof(SQL_TIMESTAMP_STRUCT));
// The types must be the very same, not just equally wide: addresses of members such as a column's
// indicator go straight to ODBC calls that expect SQLLEN pointers.
static_assert(std::is_same_v<odbc::Len, SQLLEN> && std::is_same_v<odbc::ULen, SQLULEN> &&
              std::is_same_v<odbc::Small, SQLSMALLINT>);
static_assert(odbc::kCDate == SQL_C_DATE && odbc::kCTimestamp == SQL_C_TIMESTAMP && odbc::kCBinary == SQL_C_BINARY &&
              odbc::kCGuid == SQL_C_GUID && odbc::kCLong == SQL_C_LONG && odbc::kCDouble == SQL_C_DOUBLE);
static_assert(odbc::kWVarchar == SQL_WVARCHAR && odbc::kTypeTimestamp == SQL_TYPE_TIMESTAMP &&
              odbc::kNoTotal == SQL_NO_TOTAL && odbc::kFetchAbsolute == SQL_FETCH_ABSOLUTE &&
              odbc::kNoData == SQL_NO_DATA && odbc::kLongVarBinary == SQL_LONGVARBINARY);

namespace {

constexpr size_t kAlign = 8;

// Rounds up to a multiple of 8, so that doubles and structs packed behind one another in a buffer
// stay aligned: 41 gives 48, 8 stays 8, and 0 stays 0, so a long column takes no room.
size_t AlignUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

// SQL_NO_DATA and SQL_NEED_DATA count as not ok here, so a caller for whom they are normal results
// has to test for them first.
bool Ok(SQLRETURN result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

// Turns the first diagnostic record of a handle into an exception of kind 0 with the driver's
// native code and SQL state. The format must take an int and two strings in that order. Call it
// before the handle is freed or used again, because the next ODBC call on it discards the records.
CGOdbcEx DiagnosticOf(SQLSMALLINT handleType, SQLHANDLE handle, const char *format)
{
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR message[520] = {0};
  SQLSMALLINT length = 0;
  if (handle == nullptr ||
      !Ok(SQLGetDiagRec(handleType, handle, 1, state, &native, message, sizeof message, &length)))
    return CGOdbcEx(0, 0, "ODBC error without a diagnostic");
  // Enough for the longest message kept (519 bytes), the five-character state, the number and the
  // fixed wording of the formats used here.
  char text[700];
  std::snprintf(text, sizeof text, format, static_cast<int>(native), reinterpret_cast<const char *>(state),
                reinterpret_cast<const char *>(message));
  return CGOdbcEx(0, static_cast<int>(native), text, reinterpret_cast<const char *>(state));
}

bool IsCharType(SQLSMALLINT t) { return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR; }

// The C type the driver is asked for: the date and time value types in their ODBC 3 form.
SQLSMALLINT BindType(SQLSMALLINT valueType)
{
  if (valueType == SQL_C_DATE)
    return SQL_C_TYPE_DATE;
  if (valueType == SQL_C_TIMESTAMP)
    return SQL_C_TYPE_TIMESTAMP;
  return valueType;
}

// Bytes of the first `characters` UTF-8 characters of `text` (at most `bytes`), never cutting one.
size_t Utf8Prefix(const char *text, size_t bytes, size_t characters)
{
  // `at` counts bytes and `count` characters; the two limits apply together and the first one
  // reached ends the loop.
  size_t at = 0, count = 0;
  while (at < bytes && text[at] && count < characters) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // The lead byte gives the width: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so three; 0xF0
    // >> 3 is 30, so four. A stray continuation byte counts as one.
    size_t width = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // Tested before the following bytes are looked at, so nothing beyond `bytes` is read. For "aé"
    // (61 C3 A9) with room for 2 bytes the result is 1: the é would need bytes 2 and 3.
    if (at + width > bytes)
      break;
    // A terminator inside a sequence is no continuation byte either: it sets the width to 1, which
    // also ends this loop before it reads beyond the end of the text.
    for (size_t k = 1; k < width; ++k)
      if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80)
        width = 1; // not UTF-8 (an old library's byte): one byte, one character

    at += width;
    ++count;
  }
  return at;
}

} // namespace

// Makes an error of this layer itself, kind 1. The code is the index into the texts, so their
// order has to follow the values of Code, and a new code needs a text here.
CGOdbcEx CGOdbcEx::Wrapper(Code code)
{
  static const char *const texts[] = {"", "Datatypes are incompatible", "Index is out of range", "Field is not found",
                                      "All parameters were already bound"};
  return CGOdbcEx(1, code, texts[code]);
}

// Looks at driver errors only, since codes of kind 1 are indexes and not native numbers. The state
// counts by its class, the first two characters: 08S01 matches, HY008 does not.
bool CGOdbcEx::LostConnection() const
{
  if (kind != 0)
    return false;
  // 2006 server gone away, 2013 lost connection during a query, 2055 lost connection at reading
  // (the MySQL and MariaDB client libraries' numbers); 5013 and 5014 the MariaDB library's failed
  // read and write on the connection (its ODBC driver gives them under HY000).
  return state.rfind("08", 0) == 0 || code == 2006 || code == 2013 || code == 2055 || code == 5013 || code == 5014;
}

// A narrower test than LostConnection, for a statement that did not reach the server. 2013 is left
// out, for example: there the connection broke during the query, and the server may already have
// carried it out.
bool CGOdbcEx::LostBeforeSending() const
{
  // 08003 connection not open; 2006 server gone away (found when sending); 5014 failed write.
  return LostConnection() && (state == "08003" || code == 2006 || code == 5014);
}

// Chooses the C type, the buffer length and whether a value is long, meaning it gets no fixed
// buffer. BindColumns and DefineParam both go through it, so a change here alters reading and
// writing alike.
CGOdbcValueType OdbcValueTypeOf(SQLSMALLINT sqlType, SQLULEN columnSize)
{
  // A size of 0 is how a driver says that it does not know one; it is treated like a size over the
  // limit, and the column is read as long text.
  const bool sized = columnSize > 0 && columnSize <= CGOdbcStatement::kLongColumnSize;
  switch (sqlType) {
  case SQL_CHAR:
  case SQL_VARCHAR:
  case SQL_WCHAR:
  case SQL_WVARCHAR:
    // Sizes count characters: room for four UTF-8 bytes each and the terminator.
    if (!sized)
      return {SQL_C_CHAR, 0, true};
    // A VARCHAR of 50 characters gets 50 * 4 + 1 = 201 bytes.
    return {SQL_C_CHAR, static_cast<SQLLEN>(columnSize * 4 + 1), false};
  case SQL_NUMERIC:
  case SQL_DECIMAL:
  case SQL_FLOAT:
  case SQL_REAL:
  case SQL_DOUBLE:
    // Exact numbers travel as double too, so about 15 significant digits survive.
    return {SQL_C_DOUBLE, 8, false};
  case SQL_INTEGER:
  case SQL_SMALLINT:
  case SQL_BIT:
  case SQL_TINYINT:
    return {SQL_C_LONG, 4, false};
  case SQL_DATE:
  case SQL_TYPE_DATE:
    // Three 16-bit fields: year, month and day.
    return {SQL_C_DATE, 6, false};
  case SQL_TIMESTAMP:
  case SQL_TYPE_TIMESTAMP:
    return {SQL_C_TIMESTAMP, 16, false};
  case SQL_GUID:
    return {SQL_C_GUID, 16, false};
  case SQL_LONGVARBINARY:
  case -402:
    return {SQL_C_BINARY, 0, true};
  case SQL_LONGVARCHAR:
  case SQL_WLONGVARCHAR:
  case -401:
    return {SQL_C_CHAR, 0, true};
  case SQL_VARBINARY:
  case SQL_BINARY:
    // Byte strings are read and sent in pieces whatever size the driver gives: some describe a
    // BLOB of any length as 255 bytes.
    return {SQL_C_BINARY, 0, true};
  // Types not named above, SQL_BIGINT among them, travel as text in 128 bytes. DefineParam
  // recognises this fallback by exactly that length, so the two have to change together.
  default:
    return {SQL_C_CHAR, 128, false};
  }
}

// Builds a printf format: 2 gives "%.2f". Digits outside 0 to 15 are clamped, so -3 gives "%.0f"
// and 20 gives "%.15f", and the result fits the small buffer.
std::string OdbcDecimalFormat(int digits)
{
  char format[16];
  std::snprintf(format, sizeof format, "%%.%if", std::clamp(digits, 0, 15));
  return format;
}

// ---- connection ----------------------------------------------------------------------------------

CGOdbcConnection::CGOdbcConnection()
{
  // A failure is not thrown here; the handle stays null and Allocate reports it at the first
  // attempt to connect. The version has to be set before the driver manager will allocate a
  // connection on this environment.
  if (Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  else
    env = SQL_NULL_HENV;
}

CGOdbcConnection::~CGOdbcConnection()
{
  // The connection goes first: an environment cannot be freed while a connection handle is still
  // allocated on it.
  Close();
  if (env != SQL_NULL_HENV)
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

CGOdbcEx CGOdbcConnection::Diagnostic() const
{
  // Errors are recorded on the handle the call was made with, so the connection is asked while
  // there is one and otherwise the environment.
  if (dbc != SQL_NULL_HDBC)
    return DiagnosticOf(SQL_HANDLE_DBC, dbc, "Error = %i\nSQL state = %s\n%s");
  return DiagnosticOf(SQL_HANDLE_ENV, env, "Error = %i\nSQL state = %s\n%s");
}

// Drops any earlier connection and leaves a fresh, still unconnected handle, which lets one object
// connect again and again. Connect and DriverConnect free that handle themselves if they fail.
void CGOdbcConnection::Allocate()
{
  Close();
  if (env == SQL_NULL_HENV)
    throw CGOdbcEx(0, 0, "The ODBC driver manager gives no environment");
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    // With the handle null, Diagnostic asks the environment, which is where a failed allocation is
    // recorded.
    dbc = SQL_NULL_HDBC;
    throw Diagnostic();
  }
  // Scrolling through the cursor library where the driver cannot scroll by itself.
  SQLSetConnectAttr(dbc, SQL_ATTR_ODBC_CURSORS, reinterpret_cast<SQLPOINTER>(SQL_CUR_USE_IF_NEEDED), 0);
}

// User name and password are passed empty, so they have to come from the data source's own
// settings.
void CGOdbcConnection::Connect(const std::string &dsn)
{
  Allocate();
  SQLCHAR empty[1] = {0};
  const SQLRETURN result =
      SQLConnect(dbc, reinterpret_cast<SQLCHAR *>(const_cast<char *>(dsn.c_str())), SQL_NTS, empty, 0, empty, 0);
  if (!Ok(result)) {
    // The diagnostic is read before the handle is freed, because the records go with it. The null
    // handle then marks the object as closed, and Close will not try to disconnect something that
    // was not connected.
    CGOdbcEx error = Diagnostic();
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    dbc = SQL_NULL_HDBC;
    throw error;
  }
}

// There is no window and no prompting, so the string has to be complete: a missing entry makes the
// call fail instead of opening a dialog.
void CGOdbcConnection::DriverConnect(const std::string &connectionString)
{
  Allocate();
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  const SQLRETURN result =
      SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(connectionString.c_str())),
                       SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
  std::memset(out, 0, sizeof out); // the completed string may hold a password
  if (!Ok(result)) {
    CGOdbcEx error = Diagnostic();
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    dbc = SQL_NULL_HDBC;
    throw error;
  }
}

// May be called repeatedly; a null handle means there is nothing to do. Statements made on this
// connection must be destroyed before, since disconnecting frees their handles and their
// destructors would use them again.
void CGOdbcConnection::Close()
{
  if (dbc == SQL_NULL_HDBC)
    return;
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  dbc = SQL_NULL_HDBC;
}

// Runs the text and returns a statement standing before its first row, with the buffers already
// bound, so the caller goes on with Fetch. Null means that the text ran but has no result columns;
// failures are thrown.
std::unique_ptr<CGOdbcStatement> CGOdbcConnection::Query(const std::string &text)
{
  auto statement = std::make_unique<CGOdbcStatement>(*this);
  statement->ExecDirect(text);
  if (!statement->BindColumns())
    return nullptr;
  return statement;
}

// Returns the number of rows affected, or -1 where the driver does not tell. The statement is
// freed on return, so a result set would be lost.
int CGOdbcConnection::Execute(const std::string &text)
{
  CGOdbcStatement statement(*this);
  statement.ExecDirect(text);
  return static_cast<int>(statement.RowCount());
}

std::unique_ptr<CGOdbcStatement> CGOdbcConnection::Tables()
{
  // The connection's own database (its current catalogue) only: without one named, a server's
  // driver lists the tables of every database the user may see, the system's among them.
  SQLCHAR catalogue[256] = {0};
  SQLINTEGER length = 0;
  // The length returned is that of the whole name even if it was cut, so 256 or more counts as no
  // name, as do a failed call and an empty name. The list is then not limited to one catalogue.
  if (!Ok(SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, catalogue, sizeof catalogue - 1, &length)) || length <= 0 ||
      length >= SQLINTEGER(sizeof catalogue))
    catalogue[0] = 0;
  auto statement = std::make_unique<CGOdbcStatement>(*this);
  // The null schema, table and type arguments set no restriction, so views are listed beside
  // tables.
  const SQLRETURN result = catalogue[0] ? SQLTables(statement->Handle(), catalogue, SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0)
                                        : SQLTables(statement->Handle(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
  if (!Ok(result))
    throw statement->Diagnostic();
  if (!statement->BindColumns())
    return nullptr;
  return statement;
}

// ODBC has no call to begin a transaction. With autocommit off, the next statement opens one, and
// it lasts until EndTransaction.
void CGOdbcConnection::BeginTransaction()
{
  if (dbc == SQL_NULL_HDBC ||
      !Ok(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
    throw Diagnostic();
}

void CGOdbcConnection::EndTransaction(bool commit)
{
  if (dbc == SQL_NULL_HDBC)
    throw Diagnostic();
  const SQLRETURN ended = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
  // Read now, because the next call on the connection replaces the diagnostic records. The error
  // is thrown only after autocommit is back on, so a failed commit does not leave the connection
  // in manual mode.
  CGOdbcEx error = Ok(ended) ? CGOdbcEx(0, 0, "") : Diagnostic();
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  if (!Ok(ended))
    throw error;
}

// ---- statement -----------------------------------------------------------------------------------

CGOdbcStatement::CGOdbcStatement(CGOdbcConnection &connection)
{
  // Needs an open connection. A failed allocation is recorded on the connection handle, which is
  // why its diagnostic is thrown and not this statement's.
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &stmt))) {
    stmt = SQL_NULL_HSTMT;
    throw connection.Diagnostic();
  }
  // Drivers may substitute what they cannot do (success with information); none of these fails.
  SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_VALUES), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_OFF), 0);
  // A static cursor lets Fetch move in any direction; LimitRead replaces it where reading forwards
  // is enough.
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
  // One row per fetch: the row buffer has room for one row, and each column has a single
  // indicator.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
}

CGOdbcStatement::~CGOdbcStatement() { Free(); }

void CGOdbcStatement::Free()
{
  if (stmt != SQL_NULL_HSTMT) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = SQL_NULL_HSTMT;
  }
}

// Call it before ExecDirect or Prepare, since the cursor type cannot be changed once a statement
// is prepared or its cursor is open. For ODBC a maxRows of 0 means no limit.
void CGOdbcStatement::LimitRead(odbc::ULen maxRows, size_t valueBytes)
{
  SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(maxRows)), 0);
  // In FetchLongData 0 means no limit, so a request for 0 bytes is raised to 1.
  longLimit = std::max<size_t>(valueBytes, 1);
}

CGOdbcEx CGOdbcStatement::Diagnostic() const
{
  return DiagnosticOf(SQL_HANDLE_STMT, stmt, "Error:=%i\nSql state:=%s\n%s");
}

void CGOdbcStatement::Check(SQLRETURN result) const
{
  if (!Ok(result))
    throw Diagnostic();
}

// The driver holds addresses inside columns, rowBuffer, params and paramBuffer. It has to let go
// of them before these are cleared, or a later call could read or write freed memory.
void CGOdbcStatement::Reset()
{
  if (stmt != SQL_NULL_HSTMT) {
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  }
  columns.clear();
  rowBuffer.clear();
  params.clear();
  paramBuffer.clear();
  paramsDefined = 0;
  boundTexts.clear();
  boundLengths.clear();
}

// Parameter markers in the text take what BindTexts, BindValues or BindRow bound before this call.
void CGOdbcStatement::ExecDirect(const std::string &text)
{
  const SQLRETURN result = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str())), SQL_NTS);
  if (result == SQL_NO_DATA) // a searched UPDATE or DELETE that matched no row
    return;
  Check(result);
}

// Starts a new round: afterwards DefineParam has to be called for each marker before values are
// set.
void CGOdbcStatement::Prepare(const std::string &text)
{
  Reset();
  Check(SQLPrepare(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str())), SQL_NTS));
  SQLSMALLINT count = 0;
  Check(SQLNumParams(stmt, &count));
  // The size is fixed here and stays until Reset, because DefineParam gives the driver addresses
  // of these elements.
  params.resize(std::max<SQLSMALLINT>(count, 0));
}

void CGOdbcStatement::Execute()
{
  SQLRETURN result = SQLExecute(stmt);
  // Each SQLParamData finishes the value before it and names the next one through the token given
  // at binding, which DefineParam sets to the address of the CGOdbcParam. Once no value is left,
  // it returns the result of the execution itself.
  while (result == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    result = SQLParamData(stmt, &token);
    if (result != SQL_NEED_DATA)
      break;
    const auto *param = static_cast<const CGOdbcParam *>(token);
    const char *bytes = static_cast<const char *>(param->value);
    SQLLEN left = param->length;
    // A value without bytes still has to be put once, with length 0, before the driver moves on.
    if (left <= 0 || !bytes) {
      static char nothing[1] = {0};
      Check(SQLPutData(stmt, nothing, 0));
    }
    while (left > 0) {
      const SQLLEN piece = std::min<SQLLEN>(left, static_cast<SQLLEN>(kPiece));
      Check(SQLPutData(stmt, const_cast<char *>(bytes), piece));
      bytes += piece;
      left -= piece;
    }
  }
  if (result == SQL_NO_DATA) // a searched UPDATE or DELETE that matched no row: RowCount says 0
    return;
  Check(result);
}

// Works in two passes: the first describes the columns and gives each its place in the row, the
// second binds them once the buffer has its final address. Returns false if the statement has no
// result columns.
bool CGOdbcStatement::BindColumns()
{
  columns.clear();
  rowBuffer.clear();
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(stmt, &count));
  if (count < 1)
    return false;
  // Must not change size after binding, since the driver keeps the address of each bound column's
  // indicator.
  columns.resize(static_cast<size_t>(count));
  size_t total = 0;
  for (SQLSMALLINT i = 0; i < count; ++i) {
    CGOdbcColumn &column = columns[static_cast<size_t>(i)];
    SQLCHAR name[260] = {0};
    SQLSMALLINT nameLength = 0, nullable = 0;
    // ODBC counts columns from 1, this class from 0.
    Check(SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(i + 1), name, sizeof name, &nameLength, &column.sqlType,
                         &column.columnSize, &column.decimalDigits, &nullable));
    column.name = reinterpret_cast<const char *>(name);
    const CGOdbcValueType type = OdbcValueTypeOf(column.sqlType, column.columnSize);
    column.valueType = type.valueType;
    column.bufferLength = type.bufferLength;
    column.isLong = type.isLong;
    // For INTEGER, VARCHAR(10) and DOUBLE the lengths are 4, 41 and 8, which gives offsets 0, 8
    // and 56 and a row of 64 bytes.
    column.offset = total;
    total += AlignUp(static_cast<size_t>(column.bufferLength));
  }
  // At least one byte, so that the buffer has an address even if all columns are long.
  rowBuffer.assign(std::max<size_t>(total, 1), 0);
  for (SQLSMALLINT i = 0; i < count; ++i) {
    CGOdbcColumn &column = columns[static_cast<size_t>(i)];
    if (column.isLong)
      continue; // read with SQLGetData, a row at a time
    Check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), BindType(column.valueType), ValuePtr(column),
                     column.bufferLength, &column.indicator));
  }
  return true;
}

// The driver's result is returned unchecked: the caller tells SQL_NO_DATA, the end of the rows,
// from an error. Bound columns are filled by this call; long ones wait until they are first asked
// for.
SQLRETURN CGOdbcStatement::Fetch(SQLSMALLINT orientation, SQLLEN offset)
{
  return SQLFetchScroll(stmt, orientation, offset);
}

// Has to run between rows. As long as longFetched is set, Column hands out the bytes it already
// has, which would then be those of the previous row.
void CGOdbcStatement::ReleaseLongData()
{
  for (CGOdbcColumn &column : columns) {
    if (column.isLong) {
      column.indicator = 0;
      column.longData.clear();
      // clear alone keeps the capacity; this asks for the memory back, so one big value does not
      // occupy it for the rest of the result.
      column.longData.shrink_to_fit();
      column.longFetched = false;
    }
  }
}

// -1 means that the number is not known, which is different from 0 rows.
SQLLEN CGOdbcStatement::RowCount()
{
  SQLLEN rows = -1;
  if (!Ok(SQLRowCount(stmt, &rows)))
    return -1;
  return rows;
}

// Gives the column's description without reading a long value, so the indicator and data of a long
// column may not be filled yet.
const CGOdbcColumn &CGOdbcStatement::GetColumn(int n) const
{
  if (n < 0 || n >= static_cast<int>(columns.size()))
    throw CGOdbcEx::Wrapper(CGOdbcEx::kOutOfRange);
  return columns[static_cast<size_t>(n)];
}

CGOdbcColumn &CGOdbcStatement::Column(int n)
{
  if (n < 0 || n >= static_cast<int>(columns.size()))
    throw CGOdbcEx::Wrapper(CGOdbcEx::kOutOfRange);
  CGOdbcColumn &column = columns[static_cast<size_t>(n)];
  // Long values are read on first use, so a column nobody asks for costs nothing. A row must have
  // been fetched. All getters come through here and need no check of their own.
  if (column.isLong && !column.longFetched)
    FetchLongData(column);
  return column;
}

// Compares without regard to case. If several columns have the same name the first one wins, and
// -1 is returned for an unknown name instead of an exception.
int CGOdbcStatement::FindColumn(std::string_view name) const
{
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string &have = columns[i].name;
    if (have.size() == name.size() &&
        std::equal(have.begin(), have.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return static_cast<int>(i);
  }
  return -1;
}

void CGOdbcStatement::FetchLongData(CGOdbcColumn &column)
{
  // The column number is worked out from the position in the vector, so the argument has to be an
  // element of columns and not a copy.
  const auto number = static_cast<SQLUSMALLINT>(&column - columns.data() + 1);
  const bool text = column.valueType == SQL_C_CHAR;
  column.longData.clear();
  // Set even if the value turns out null: a value read to its end gives SQL_NO_DATA when asked for
  // again, and the code below would record that as null.
  column.longFetched = true;
  char piece[kPiece];
  for (bool first = true;; first = false) {
    SQLLEN got = 0;
    const SQLRETURN result = SQLGetData(stmt, number, column.valueType, piece, sizeof piece, &got);
    if (result == SQL_NO_DATA) {
      // No data at the very first call is taken as null; after at least one piece it merely marks
      // the end.
      if (first) {
        column.indicator = SQL_NULL_DATA;
        return;
      }
      break;
    }
    if (!Ok(result)) {
      column.longData.clear();
      column.indicator = 0;
      throw Diagnostic();
    }
    if (got == SQL_NULL_DATA) {
      column.indicator = SQL_NULL_DATA;
      return;
    }
    // For text the driver ends each piece with a terminator, which must not get into the value. If
    // kPiece were 4096, a text of 10000 bytes would arrive as 4095, 4095 and 1810.
    const size_t room = text ? kPiece - 1 : kPiece;
    size_t take = room;
    // A complete piece gives its length; a truncated one (or an unknown total) fills the piece.
    if (result == SQL_SUCCESS && got >= 0)
      take = std::min(static_cast<size_t>(got), room);
    column.longData.insert(column.longData.end(), piece, piece + take);
    if (result == SQL_SUCCESS)
      break;
    // Reached only while more data is waiting. A value that completes with the piece just read has
    // left the loop already and is kept whole, even if it is longer than the limit.
    if (longLimit && column.longData.size() >= longLimit) {
      column.longData.resize(longLimit); // the rest stays unread
      break;
    }
  }
  // The indicator counts the value alone. The terminator is added afterwards so that GetText can
  // return the data directly, and GetLength subtracts it again.
  column.indicator = static_cast<SQLLEN>(column.longData.size());
  if (text)
    column.longData.push_back('\0');
}

// For a long column this reads the value, because only SQLGetData tells whether it is null.
bool CGOdbcStatement::IsNull(int n) { return Column(n).indicator == SQL_NULL_DATA; }

SQLLEN CGOdbcStatement::GetLength(int n)
{
  CGOdbcColumn &column = Column(n);
  if (column.indicator == SQL_NULL_DATA)
    return 0;
  if (column.isLong)
    return static_cast<SQLLEN>(column.longData.size()) - (column.valueType == SQL_C_CHAR ? 1 : 0);
  // A value longer than its buffer: the driver cut it and gives the whole length.
  const SQLLEN room = column.valueType == SQL_C_CHAR ? column.bufferLength - 1 : column.bufferLength;
  // SQL_NO_TOTAL is negative and needs its own test. For a VARCHAR(10) the buffer is 41 bytes and
  // the room 40: an indicator of 55 gives 40 and a trace line.
  if (column.indicator == SQL_NO_TOTAL || column.indicator > room) {
    char line[512];
    std::snprintf(line, sizeof line, "ODBC column %s: a value of %ld bytes is cut to its buffer of %ld\n",
                  column.name.c_str(), static_cast<long>(column.indicator), static_cast<long>(room));
    // While holdTraces is set, the lines are collected in heldTraces instead of being written at
    // once.
    if (holdTraces)
      heldTraces += line;
    else
      TracePrintf("%s", line);
    return room;
  }
  return std::max<SQLLEN>(column.indicator, 0);
}

// The pointer leads into the statement's own memory and is good until the next fetch,
// ReleaseLongData or rebinding. Use it with GetLength: text cut to its buffer is shorter than its
// indicator, and an empty binary value may give a null pointer.
const void *CGOdbcStatement::GetBytes(int n)
{
  CGOdbcColumn &column = Column(n);
  if (column.isLong)
    return column.longData.data();
  return ValuePtr(column);
}

const char *CGOdbcStatement::GetText(int n)
{
  CGOdbcColumn &column = Column(n);
  // A null value gives this text, so a caller who must tell it from real content has to ask
  // IsNull.
  if (column.indicator == SQL_NULL_DATA)
    return "(null)";
  char text[128];
  switch (column.valueType) {
  case SQL_C_CHAR:
    if (column.isLong)
      return column.longData.empty() ? "" : column.longData.data();
    // Terminated where the value ends, never past its buffer.
    ValuePtr(column)[GetLength(n)] = '\0';
    return ValuePtr(column);
  case SQL_C_LONG:
    std::snprintf(text, sizeof text, "%i", GetInt(n));
    break;
  // A NUMERIC with 2 decimals shows 12.5 as "12.50", while a DOUBLE of 0.1 shows as "0.1".
  case SQL_C_DOUBLE:
    // Exact numbers with their decimals; approximate ones (whose decimal digits drivers give as
    // 0 or as anything) with their significant digits.
    if (column.sqlType == SQL_NUMERIC || column.sqlType == SQL_DECIMAL)
      std::snprintf(text, sizeof text, OdbcDecimalFormat(column.decimalDigits).c_str(), GetDouble(n));
    else
      std::snprintf(text, sizeof text, "%.15g", GetDouble(n));
    break;
  case SQL_C_DATE: {
    const CGOdbcDate d = GetDate(n);
    std::tm tm{};
    // tm counts years from 1900 and months from 0: 2024-03-05 becomes 124, 2 and 5. The order of
    // the parts in the text follows the C locale in force.
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    std::strftime(text, sizeof text, "%x", &tm);
    break;
  }
  case SQL_C_TIMESTAMP: {
    const CGOdbcTimestamp t = GetTimestamp(n);
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    std::strftime(text, sizeof text, "%x %X", &tm);
    break;
  }
  case SQL_C_GUID: {
    // The first two bytes of Data4 form the fourth group: 0xA1 and 0xB2 print as A1B2. The other
    // six make up the last group.
    SQLGUID g;
    std::memcpy(&g, ValuePtr(column), sizeof g);
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(g.Data1),
                  g.Data2, g.Data3, (g.Data4[0] << 8) | g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                  g.Data4[6], g.Data4[7]);
    break;
  }
  // Binary columns end here unless they are null; GetBytes is the way to read them.
  default:
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  }
  // The next call that formats a value overwrites this member, so copy the text before asking for
  // another column. Text columns return a pointer to their own data instead.
  formatted = text;
  return formatted.c_str();
}

// Null is not tested for numeric columns: ask IsNull first, since the buffer then holds no value
// of this row.
int CGOdbcStatement::GetInt(int n)
{
  CGOdbcColumn &column = Column(n);
  switch (column.valueType) {
  case SQL_C_LONG: {
    int32_t value;
    // Copied instead of read through a cast pointer, because the row buffer is plain bytes.
    std::memcpy(&value, ValuePtr(column), sizeof value);
    return value;
  }
  case SQL_C_DOUBLE: {
    double value;
    std::memcpy(&value, ValuePtr(column), sizeof value);
    // Converting a double outside the int range is undefined, so it gives 0. The negated form
    // catches NaN as well, for which both comparisons are false. -2147483648.5 passes, as the cast
    // drops the fraction and the rest fits.
    if (!(value > -2147483649.0 && value < 2147483648.0))
      return 0;
    return static_cast<int>(value);
  }
  case SQL_C_CHAR:
    // Sized text is parsed, so "12abc" gives 12, and a null gives 0 because "(null)" holds no
    // number. Long text goes on to the type error.
    if (!column.isLong)
      return std::atoi(GetText(n));
    [[fallthrough]];
  default:
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  }
}

// Follows GetInt without the range test. Text goes through atof, which expects the decimal sign of
// the current C locale.
double CGOdbcStatement::GetDouble(int n)
{
  CGOdbcColumn &column = Column(n);
  switch (column.valueType) {
  case SQL_C_LONG: {
    int32_t value;
    std::memcpy(&value, ValuePtr(column), sizeof value);
    return value;
  }
  case SQL_C_DOUBLE: {
    double value;
    std::memcpy(&value, ValuePtr(column), sizeof value);
    return value;
  }
  case SQL_C_CHAR:
    if (!column.isLong)
      return std::atof(GetText(n));
    [[fallthrough]];
  default:
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  }
}

CGOdbcDate CGOdbcStatement::GetDate(int n)
{
  CGOdbcColumn &column = Column(n);
  CGOdbcDate date{};
  if (column.valueType == SQL_C_DATE)
    std::memcpy(&date, ValuePtr(column), sizeof date);
  else if (column.valueType == SQL_C_TIMESTAMP)
    std::memcpy(&date, ValuePtr(column), sizeof date); // year, month and day lead the record
  else
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  return date;
}

// Accepts timestamp columns only: a date column is not widened to midnight, whereas GetDate does
// take a timestamp and drops its time.
CGOdbcTimestamp CGOdbcStatement::GetTimestamp(int n)
{
  CGOdbcColumn &column = Column(n);
  if (column.valueType != SQL_C_TIMESTAMP)
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  CGOdbcTimestamp t;
  std::memcpy(&t, ValuePtr(column), sizeof t);
  return t;
}

// ---- parameters ----------------------------------------------------------------------------------

CGOdbcParam &CGOdbcStatement::Param(int n)
{
  // Parameters count from 0 here, and params has one entry per marker found by Prepare, so without
  // markers any index is rejected.
  if (n < 0 || n >= static_cast<int>(params.size()))
    throw CGOdbcEx::Wrapper(CGOdbcEx::kOutOfRange);
  return params[static_cast<size_t>(n)];
}

const CGOdbcParam &CGOdbcStatement::GetParam(int n) const
{
  if (n < 0 || n >= static_cast<int>(params.size()))
    throw CGOdbcEx::Wrapper(CGOdbcEx::kOutOfRange);
  return params[static_cast<size_t>(n)];
}

// Records one parameter. Nothing is bound until the last one is defined; that call lays out the
// shared buffer and binds them all. Calls are counted, not indexes, so define each parameter
// exactly once.
void CGOdbcStatement::DefineParam(int n, SQLSMALLINT sqlType, SQLSMALLINT valueType, SQLLEN bufferLength,
                                  SQLULEN columnSize, SQLSMALLINT decimalDigits)
{
  CGOdbcParam &param = Param(n);
  if (paramsDefined >= static_cast<int>(params.size()))
    throw CGOdbcEx::Wrapper(CGOdbcEx::kAllParamsBound);
  param = CGOdbcParam{};
  param.sqlType = sqlType;
  param.valueType = valueType;
  param.bufferLength = bufferLength;
  param.columnSize = columnSize;
  param.decimalDigits = decimalDigits;
  // With three markers the first two calls return here and the third goes on.
  if (++paramsDefined < static_cast<int>(params.size()))
    return;

  size_t total = 0;
  for (CGOdbcParam &p : params) {
    const CGOdbcValueType type = OdbcValueTypeOf(p.sqlType, p.columnSize);
    // Where the SQL type is known, the table's C type and length replace those the caller gave. A
    // GUID keeps the caller's. A type such as SQL_BIGINT, which got the 128-byte text fallback
    // though it is no character type, is not known and is sent as text.
    const bool known = p.sqlType != SQL_GUID && !(type.valueType == SQL_C_CHAR && type.bufferLength == 128 &&
                                                   !IsCharType(p.sqlType));
    if (known) {
      p.valueType = type.valueType;
      p.bufferLength = type.bufferLength;
      p.atExec = type.isLong;
    } else if (p.sqlType != SQL_GUID) {
      // A type of no row of the table: sent as text.
      p.valueType = SQL_C_CHAR;
      p.bufferLength = std::max<SQLLEN>(p.bufferLength, 128);
    }
    // Long parameters take no room in the buffer; they point to the caller's bytes.
    if (p.atExec)
      p.bufferLength = 0;
    p.offset = total;
    total += AlignUp(static_cast<size_t>(std::max<SQLLEN>(p.bufferLength, 0)));
  }
  // Sized once before binding, because the driver keeps the addresses inside it.
  paramBuffer.assign(std::max<size_t>(total, 1), 0);
  for (size_t i = 0; i < params.size(); ++i) {
    CGOdbcParam &p = params[i];
    // A parameter that is not set before Execute is therefore sent as NULL.
    p.indicator = SQL_NULL_DATA;
    SQLULEN size = p.columnSize;
    // A long column of unknown size is declared with the largest signed 32-bit number, since a
    // declared size of 0 would leave no room for a value.
    if (p.atExec && size == 0)
      size = 0x7FFFFFFF;
    // The driver reads the value and indicator only at execution, so the setters can fill them
    // later, and one binding serves repeated executions with new values.
    Check(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, BindType(p.valueType),
                           p.sqlType, size, p.decimalDigits, p.atExec ? static_cast<SQLPOINTER>(&p) : ParamPtr(p),
                           p.atExec ? 0 : p.bufferLength, &p.indicator));
  }
}

// Replaces the binding of this marker with the present address and length, so it runs again for
// each new value. The caller's bytes must stay in place until Execute is done.
void CGOdbcStatement::BindLong(int n)
{
  // Bound to the caller's bytes as they are (a driver takes them whole, so no piece is sent at
  // execution); an empty value still needs a place to point at.
  CGOdbcParam &param = Param(n);
  static char empty[1] = {0};
  void *where = param.length > 0 && param.value ? const_cast<void *>(param.value) : empty;
  param.indicator = std::max<SQLLEN>(param.length, 0);
  // The declared size is at least 1, because drivers may refuse 0. An empty value thus has size 1
  // but indicator 0, which keeps it apart from NULL.
  Check(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(n + 1), SQL_PARAM_INPUT, param.valueType, param.sqlType,
                         std::max<SQLULEN>(static_cast<SQLULEN>(param.indicator), 1), 0, where, param.indicator,
                         &param.indicator));
}

void CGOdbcStatement::SetNull(int n)
{
  CGOdbcParam &param = Param(n);
  // This alone makes the value NULL. A long parameter stays bound to its former address, but the
  // driver does not read from it with this indicator.
  param.indicator = SQL_NULL_DATA;
  param.value = nullptr;
  param.length = 0;
}

void CGOdbcStatement::SetInt(int n, int value)
{
  CGOdbcParam &param = Param(n);
  if (param.valueType == SQL_C_LONG) {
    const int32_t v = value;
    std::memcpy(ParamPtr(param), &v, sizeof v);
  } else if (param.valueType == SQL_C_DOUBLE) {
    const double v = value;
    std::memcpy(ParamPtr(param), &v, sizeof v);
  } else {
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  }
  // Replaces the null mark, so the driver takes the value from the buffer. The length is 4 or 8
  // here, according to the type.
  param.indicator = param.bufferLength;
}

void CGOdbcStatement::SetDouble(int n, double value)
{
  CGOdbcParam &param = Param(n);
  if (param.valueType == SQL_C_LONG) {
    // The same range rule as in GetInt: 2.9 becomes 2, while NaN and numbers that do not fit
    // become 0.
    const int32_t v = (value > -2147483649.0 && value < 2147483648.0) ? static_cast<int32_t>(value) : 0;
    std::memcpy(ParamPtr(param), &v, sizeof v);
  } else if (param.valueType == SQL_C_DOUBLE) {
    std::memcpy(ParamPtr(param), &value, sizeof value);
  } else {
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  }
  param.indicator = param.bufferLength;
}

void CGOdbcStatement::SetText(int n, const char *text)
{
  CGOdbcParam &param = Param(n);
  // A null pointer means empty text, not NULL; SetNull is there for that.
  if (!text)
    text = "";
  // Long text is not copied. The caller's string has to live until Execute has returned.
  if (param.atExec && (param.valueType == SQL_C_CHAR || param.valueType == SQL_C_BINARY)) {
    param.value = text;
    param.length = static_cast<SQLLEN>(std::strlen(text));
    BindLong(n);
    return;
  }
  switch (param.valueType) {
  case SQL_C_CHAR: {
    // At most the column's size in characters (never a character cut in two) within the buffer.
    const size_t room = static_cast<size_t>(std::max<SQLLEN>(param.bufferLength - 1, 0));
    const size_t characters = param.columnSize > 0 ? param.columnSize : room;
    // For a VARCHAR(3) the buffer is 13 bytes and the room 12: "äöüß", 8 bytes, is cut to three
    // characters, and 6 bytes are stored.
    const size_t length = Utf8Prefix(text, room, characters);
    std::memcpy(ParamPtr(param), text, length);
    ParamPtr(param)[length] = '\0';
    param.indicator = static_cast<SQLLEN>(length);
    return;
  }
  case SQL_C_LONG:
    // Text that does not start with a number is stored as 0.
    SetInt(n, std::atoi(text));
    return;
  case SQL_C_DOUBLE:
    SetDouble(n, std::atof(text));
    return;
  case SQL_C_BINARY: {
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(std::max<SQLLEN>(param.bufferLength, 0)));
    std::memcpy(ParamPtr(param), text, length);
    param.indicator = static_cast<SQLLEN>(length);
    return;
  }
  default:
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  }
}

void CGOdbcStatement::SetBytes(int n, const void *bytes, SQLLEN length)
{
  CGOdbcParam &param = Param(n);
  if (param.valueType != SQL_C_BINARY)
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  if (length < 0)
    length = 0;
  // As with long text, only the address is kept, so the bytes have to outlive Execute.
  if (param.atExec) {
    param.value = bytes;
    param.length = length;
    BindLong(n);
    return;
  }
  // A value longer than the buffer is cut without an error. With nothing to copy, the pointer is
  // not touched and may be null.
  const SQLLEN copied = std::min(length, param.bufferLength);
  if (copied > 0)
    std::memcpy(ParamPtr(param), bytes, static_cast<size_t>(copied));
  param.indicator = copied;
}

void CGOdbcStatement::SetDate(int n, const CGOdbcDate &date)
{
  CGOdbcParam &param = Param(n);
  if (param.valueType == SQL_C_DATE) {
    std::memcpy(ParamPtr(param), &date, sizeof date);
  } else if (param.valueType == SQL_C_TIMESTAMP) {
    // Zeroed first, so a date stored in a timestamp parameter means midnight of that day.
    CGOdbcTimestamp t{};
    t.year = date.year;
    t.month = date.month;
    t.day = date.day;
    std::memcpy(ParamPtr(param), &t, sizeof t);
  } else {
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  }
  param.indicator = param.bufferLength;
}

void CGOdbcStatement::SetTimestamp(int n, const CGOdbcTimestamp &timestamp)
{
  CGOdbcParam &param = Param(n);
  if (param.valueType == SQL_C_TIMESTAMP) {
    std::memcpy(ParamPtr(param), &timestamp, sizeof timestamp);
  } else if (param.valueType == SQL_C_DATE) {
    // A date parameter takes the day and drops the time.
    const CGOdbcDate d{timestamp.year, timestamp.month, timestamp.day};
    std::memcpy(ParamPtr(param), &d, sizeof d);
  } else {
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  }
  param.indicator = param.bufferLength;
}

// Binds the texts to the markers in order, without Prepare's parameter definitions. Prepare clears
// them, so with a prepared statement bind afterwards.
void CGOdbcStatement::BindTexts(const std::vector<std::string> &values)
{
  // Copied into the statement because the driver reads them only at execution, when the caller's
  // vector may be gone.
  boundTexts = values;
  boundLengths.assign(values.size(), 0);
  for (size_t i = 0; i < boundTexts.size(); ++i) {
    boundLengths[i] = static_cast<SQLLEN>(boundTexts[i].size());
    Check(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                           std::max<size_t>(boundTexts[i].size(), 1), 0, boundTexts[i].data(),
                           boundLengths[i], &boundLengths[i]));
  }
}

void CGOdbcStatement::BindValues(const std::vector<cSqlValue> &values)
{
  // All arrays get their full size before the first binding: growing one later would move elements
  // whose addresses the driver already has. A value uses the array of its kind at its own index.
  boundTexts.assign(values.size(), {});
  boundLengths.assign(values.size(), 0);
  boundIntegers.assign(values.size(), 0);
  boundReals.assign(values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const auto marker = static_cast<SQLUSMALLINT>(i + 1);
    switch (values[i].kind) {
    case cSqlValue::Kind::Integer:
      boundIntegers[i] = values[i].integer;
      boundLengths[i] = sizeof(int64_t);
      // 19 is the number of digits in the largest 64-bit integer, 9223372036854775807.
      Check(SQLBindParameter(stmt, marker, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &boundIntegers[i], 0,
                             &boundLengths[i]));
      break;
    case cSqlValue::Kind::Real:
      boundReals[i] = values[i].real;
      boundLengths[i] = sizeof(double);
      Check(SQLBindParameter(stmt, marker, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &boundReals[i], 0,
                             &boundLengths[i]));
      break;
    case cSqlValue::Kind::Text:
      boundTexts[i] = values[i].text;
      boundLengths[i] = static_cast<SQLLEN>(boundTexts[i].size());
      Check(SQLBindParameter(stmt, marker, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                             std::max<size_t>(boundTexts[i].size(), 1), 0, boundTexts[i].data(), boundLengths[i],
                             &boundLengths[i]));
      break;
    }
  }
}

// Binds values of mixed kinds and takes over their storage, so a caller who moves the vector in
// avoids copying large values. boundLengths is shared with BindTexts and BindValues, so use one of
// the three for an execution.
void CGOdbcStatement::BindRow(std::vector<cOdbcValue> values)
{
  // Has to come before the loop: the driver is given addresses inside boundRow, not inside the
  // argument.
  boundRow = std::move(values);
  boundLengths.assign(boundRow.size(), 0);
  for (size_t i = 0; i < boundRow.size(); ++i) {
    const auto marker = static_cast<SQLUSMALLINT>(i + 1);
    cOdbcValue &value = boundRow[i];
    SQLLEN &length = boundLengths[i];
    switch (value.kind) {
    case cOdbcValue::Kind::Null:
      length = SQL_NULL_DATA;
      // A null value has no type of its own and is declared as text. The missing buffer does no
      // harm, since the indicator says there is nothing to read.
      Check(SQLBindParameter(stmt, marker, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &length));
      break;
    case cOdbcValue::Kind::Integer:
      length = sizeof(int64_t);
      Check(SQLBindParameter(stmt, marker, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &value.integer, 0,
                             &length));
      break;
    case cOdbcValue::Kind::Real:
      length = sizeof(double);
      Check(SQLBindParameter(stmt, marker, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &value.real, 0, &length));
      break;
    case cOdbcValue::Kind::Text:
    case cOdbcValue::Kind::Bytes: {
      const bool text = value.kind == cOdbcValue::Kind::Text;
      length = static_cast<SQLLEN>(value.data.size());
      // Declared as the long types, because the length may exceed what a driver accepts for
      // VARCHAR or VARBINARY.
      Check(SQLBindParameter(stmt, marker, SQL_PARAM_INPUT, text ? SQL_C_CHAR : SQL_C_BINARY,
                             text ? SQL_LONGVARCHAR : SQL_LONGVARBINARY, std::max<size_t>(value.data.size(), 1), 0,
                             value.data.data(), length, &length));
      break;
    }
    }
  }
}

// Success with information means that the driver put another value in place of the one asked for,
// so only plain success returns true. For ODBC, 0 seconds means no limit.
bool CGOdbcStatement::SetQueryTimeout(int seconds)
{
  const SQLRETURN result =
      SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0);
  return result == SQL_SUCCESS;
}

// ODBC allows this call from another thread while the statement is executing there; the running
// call then ends with an error. The statement must not be destroyed in the meantime.
bool CGOdbcStatement::Cancel() { return Ok(SQLCancel(stmt)); }
