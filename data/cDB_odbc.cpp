// The ODBC database provider: record set, edit statement, tables, outside commands.
#include "cDB_odbc.h"
#include "SqliteFileReader.h"

#include "CaseFold.h"
#include "MessageBoxes.h"
#include "TraceOutput.h"
#include "cBlob.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <cstring>
#include <ctime>

namespace {

bool Ok(odbc::Return result) { return odbc::Succeeded(result); }

// Columns that identify the current row in the WHERE part of an edit or a delete.
bool IsComparable(odbc::Small type)
{
  switch (type) {
  case odbc::kBit:
  case odbc::kTinyint:
  case odbc::kChar:
  case odbc::kNumeric:
  case odbc::kDecimal:
  case odbc::kInteger:
  case odbc::kSmallint:
  case odbc::kFloat:
  case odbc::kReal:
  case odbc::kDouble:
  case odbc::kDate:
  case odbc::kTimestamp:
  case odbc::kVarchar:
  case odbc::kTypeDate:
  case odbc::kTypeTimestamp:
  // Character columns that the driver describes as wide (a UTF-8 connection) are read as text too.
  case odbc::kWChar:
  case odbc::kWVarchar:
    return true;
  default:
    return false;
  }
}

bool EqualNoCase(std::string_view a, std::string_view b) { return mdlt::EqualsAsciiNoCase(a, b); }

} // namespace

std::string &OdbcDataSourceName()
{
  static std::string name;
  return name;
}

cDB_odbc::cDB_odbc() = default;

cDB_odbc::~cDB_odbc() { Disconnect(); }

// ---- connection ----------------------------------------------------------------------------------

bool cDB_odbc::Connect()
{
  if (connection.IsConnected())
    return true;
  std::string &dsn = OdbcDataSourceName();
  if (dsn.empty())
    dsn = "Modelith5";
  if (DatabaseProvider == 2) {
    myErrorMsg("%s", "Microsoft Access databases (.mdb) cannot be used on this system: choose the SQLite file or a "
                     "MySQL server in the settings.");
    return false;
  }
  try {
    connection.Connect(dsn);
    connectionLost = false;
    return true;
  } catch (const CGOdbcEx &error) {
    myErrorMsg("ODBC Connection error: DSN '%s' absent\n\n%s\n", dsn.c_str(), error.GetText().c_str());
    myErrorMsg("%s", "Please set up the MySQL MODELITH5 data source in the ODBC data sources of this computer "
                     "(odbc.ini, or the desktop's ODBC settings).");
  }
  return false;
}

void cDB_odbc::Disconnect()
{
  EndActiveRun();
  editStatement.reset();
  recordSet.reset();
  if (inTransaction) {
    // What the open transaction changed is given up, as a server does when its client goes.
    try {
      connection.EndTransaction(false);
    } catch (const CGOdbcEx &error) {
      TracePrintf("ROLLBACK error\n%s\n", error.GetText().c_str());
    }
  }
  inTransaction = false;
  connectionLost = false;
  connection.Close();
}

bool cDB_odbc::ConnectAgain(CGOdbcEx &error)
{
  // A transaction, a record set or an edit of the old connection would be lost without a word.
  if (inTransaction || recordSet || editStatement || Busy())
    return false;
  connection.Close();
  cachedDesignTable.clear();
  cachedDesign = -1;
  try {
    connection.Connect(OdbcDataSourceName());
    connectionLost = false;
    TracePrintf("%s\n", "The connection to the database server was lost; connected again");
    return true;
  } catch (const CGOdbcEx &again) {
    connectionLost = true;
    error = CGOdbcEx(0, again.code,
                     "The connection to the database server was lost and could not be made again:\n" + again.GetText(),
                     again.state);
  }
  return false;
}

template <class F> auto cDB_odbc::Reconnecting(F &&operation, bool changes) -> decltype(operation())
{
  if (connectionLost && !connection.IsConnected()) {
    // Given up after a failed attempt: this operation tries once more.
    CGOdbcEx error(0, 0, "The connection to the database server is closed", "08003");
    if (!ConnectAgain(error))
      throw error;
    return operation();
  }
  try {
    return operation();
  } catch (CGOdbcEx &error) {
    if (!(changes ? error.LostBeforeSending() : error.LostConnection()) || !ConnectAgain(error))
      throw; // with the failed reconnection's reason, when one was tried
  }
  return operation();
}

// ---- record set ----------------------------------------------------------------------------------

std::string cDB_odbc::TableNameOfQuery(std::string_view text)
{
  size_t at = std::string_view::npos;
  for (size_t i = 0; i + 5 <= text.size(); ++i) {
    if (EqualNoCase(text.substr(i, 5), "FROM ")) {
      at = i + 5;
      break;
    }
  }
  if (at == std::string_view::npos)
    return {};
  while (at < text.size() && text[at] == ' ')
    ++at;
  if (at >= text.size())
    return {};
  char close = 0;
  switch (text[at]) {
  case '[':
    close = ']';
    break;
  case '\'':
    close = '\'';
    break;
  case '`':
    close = '`';
    break;
  case '"':
    close = '"';
    break;
  default:
    break;
  }
  if (!close) {
    const size_t end = text.find(' ', at);
    return std::string(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
  }
  std::string name;
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] != close) {
      name += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == close) {
      name += close;
      ++i;
      continue;
    }
    return name;
  }
  return {}; // no closing character
}

bool cDB_odbc::OpenRecordset(const std::string &statement, const std::vector<std::string> &values)
{
  if (Busy())
    return false;
  ++recordsetSerial;
  endFlag = true;
  CloseRecordset();
  try {
    recordSet = Reconnecting([&]() -> std::unique_ptr<CGOdbcStatement> {
      if (values.empty())
        return connection.Query(statement);
      auto query = std::make_unique<CGOdbcStatement>(connection);
      query->Prepare(statement);
      query->BindTexts(values);
      query->Execute();
      if (query->BindColumns())
        return query;
      return nullptr;
    });
    tableName = TableNameOfQuery(statement);
    MoveFirst();
    return true;
  } catch (const CGOdbcEx &error) {
    CloseRecordset();
    myErrorMsg("Problème SQL\n%s", error.GetText().c_str());
  } catch (...) {
    CloseRecordset();
    myErrorMsg("%s", "SQL error\n");
  }
  return false;
}

void cDB_odbc::CloseRecordset()
{
  if (Busy())
    return;
  endFlag = true;
  editStatement.reset();
  recordSet.reset();
  tableName.clear();
}

bool cDB_odbc::Move(odbc::Small orientation, odbc::Len offset)
{
  if (!recordSet || Busy())
    return false;
  recordSet->ReleaseLongData();
  const bool ok = Ok(recordSet->Fetch(orientation, offset));
  endFlag = !ok;
  return ok;
}

int cDB_odbc::GetRecordCount() { return recordSet && !Busy() ? static_cast<int>(recordSet->RowCount()) : 0; }

int cDB_odbc::GetColCount() { return recordSet ? recordSet->ColumnCount() : 0; }

int cDB_odbc::GetColType(int column)
{
  if (!recordSet)
    return -1;
  try {
    return recordSet->GetColumn(column).sqlType;
  } catch (const CGOdbcEx &error) {
    myErrorMsg("Problème SQL\n%s", error.GetText().c_str());
  }
  return -1;
}

int cDB_odbc::GetColNum(std::string_view name) { return recordSet ? recordSet->FindColumn(name) : -1; }

std::string cDB_odbc::GetColName(int column)
{
  if (!recordSet || column < 0 || column >= recordSet->ColumnCount())
    return {};
  return recordSet->GetColumn(column).name;
}

bool cDB_odbc::IsColValNull(int column)
{
  if (!recordSet || Busy())
    return true;
  try {
    return recordSet->IsNull(column);
  } catch (const CGOdbcEx &error) {
    myErrorMsg("IsColValNull error\n%s", error.GetText().c_str());
  }
  return true;
}

// ---- values of the current row -------------------------------------------------------------------

std::string cDB_odbc::GetColVal(int column)
{
  if (!recordSet || Busy())
    return {};
  try {
    if (recordSet->IsNull(column))
      return {};
    return recordSet->GetText(column);
  } catch (const CGOdbcEx &error) {
    myErrorMsg("GetColVal error\n%s", error.GetText().c_str());
  }
  return {};
}

bool cDB_odbc::GetColVal(int column, cBlob &blob)
{
  if (!recordSet || Busy())
    return false;
  try {
    if (recordSet->IsNull(column)) {
      blob.Reset();
      return true;
    }
    const odbc::Len length = recordSet->GetLength(column);
    return blob.Set(recordSet->GetBytes(column), static_cast<uint32_t>(std::max<odbc::Len>(length, 0)));
  } catch (const CGOdbcEx &error) {
    myErrorMsg("GetColVal error\n%s", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::GetColVal(int column, int64_t &time)
{
  if (!recordSet || Busy())
    return false;
  try {
    if (recordSet->IsNull(column)) {
      time = 0;
      return true;
    }
    const CGOdbcTimestamp t = recordSet->GetTimestamp(column);
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    time = static_cast<int64_t>(std::mktime(&tm));
    return true;
  } catch (const CGOdbcEx &error) {
    myErrorMsg("GetColVal error\n%s", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::GetColVal(int column, int &value)
{
  if (!recordSet || Busy())
    return false;
  try {
    value = recordSet->IsNull(column) ? 0 : recordSet->GetInt(column);
    return true;
  } catch (const CGOdbcEx &error) {
    myErrorMsg("GetColVal error\n%s", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::GetColVal(int column, float &value)
{
  double wide = 0;
  if (!GetColVal(column, wide))
    return false;
  value = static_cast<float>(wide);
  return true;
}

bool cDB_odbc::GetColVal(int column, double &value)
{
  if (!recordSet || Busy())
    return false;
  try {
    value = recordSet->IsNull(column) ? 0.0 : recordSet->GetDouble(column);
    return true;
  } catch (const CGOdbcEx &error) {
    myErrorMsg("GetColVal error\n%s", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::GetColVal(int column, char *buffer, int size)
{
  if (!recordSet || !buffer || size <= 0 || Busy())
    return false;
  try {
    buffer[0] = '\0';
    if (recordSet->IsNull(column))
      return true;
    if (recordSet->GetColumn(column).valueType == odbc::kCDouble) {
      std::snprintf(buffer, static_cast<size_t>(size), "%.2f", recordSet->GetDouble(column));
      return true;
    }
    const char *text = recordSet->GetText(column);
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return true;
  } catch (const CGOdbcEx &error) {
    myErrorMsg("GetColVal error\n%s", error.GetText().c_str());
  }
  return false;
}

// ---- the edit statement --------------------------------------------------------------------------

void cDB_odbc::CopyColumnToParam(int column, int param)
{
  CGOdbcStatement &edit = *editStatement;
  if (recordSet->IsNull(column)) {
    edit.SetNull(param);
    return;
  }
  switch (recordSet->GetColumn(column).valueType) {
  case odbc::kCChar:
    edit.SetText(param, recordSet->GetText(column));
    return;
  case odbc::kCLong:
    edit.SetInt(param, recordSet->GetInt(column));
    return;
  case odbc::kCDouble:
    edit.SetDouble(param, recordSet->GetDouble(column));
    return;
  case odbc::kCDate:
    edit.SetDate(param, recordSet->GetDate(column));
    return;
  case odbc::kCTimestamp:
    edit.SetTimestamp(param, recordSet->GetTimestamp(column));
    return;
  case odbc::kCBinary:
    edit.SetBytes(param, recordSet->GetBytes(column), recordSet->GetLength(column));
    return;
  default:
    throw CGOdbcEx::Wrapper(CGOdbcEx::kIncompatibleTypes);
  }
}

bool cDB_odbc::StartEdit(bool update)
{
  if (tableName.empty() || !recordSet)
    return false;
  editStatement.reset();
  if (update && endFlag)
    return false; // no current row
  try {
    const int count = recordSet->ColumnCount();
    std::vector<int> keys;
    for (int i = 0; i < count; ++i)
      if (IsComparable(recordSet->GetColumn(i).sqlType))
        keys.push_back(i);
    std::string sql;
    if (!update) {
      sql = "INSERT INTO " + QuoteIdentifier(tableName) + " (";
      std::string markers;
      for (int i = 0; i < count; ++i) {
        sql += (i ? ", " : "") + QuoteIdentifier(recordSet->GetColumn(i).name);
        markers += i ? ", ?" : "?";
      }
      sql += ") VALUES (" + markers + ")";
    } else {
      if (keys.empty())
        throw CGOdbcEx(1, CGOdbcEx::kFieldNotFound, "no column identifies the row: nothing is changed");
      sql = "UPDATE " + QuoteIdentifier(tableName) + " SET ";
      for (int i = 0; i < count; ++i)
        sql += (i ? ", " : "") + QuoteIdentifier(recordSet->GetColumn(i).name) + " = ?";
      for (size_t k = 0; k < keys.size(); ++k)
        sql += (k ? " AND " : " WHERE ") + QuoteIdentifier(recordSet->GetColumn(keys[k]).name) + " = ?";
    }
    editStatement = std::make_unique<CGOdbcStatement>(connection);
    editStatement->Prepare(sql);
    const int expected = count + (update ? static_cast<int>(keys.size()) : 0);
    if (editStatement->ParamCount() != expected)
      throw CGOdbcEx(1, CGOdbcEx::kOutOfRange, "the driver counts other parameters than the statement has");
    auto define = [&](int param, int column) {
      const CGOdbcColumn &c = recordSet->GetColumn(column);
      editStatement->DefineParam(param, c.sqlType, c.valueType, c.bufferLength, c.columnSize, c.decimalDigits);
    };
    for (int i = 0; i < count; ++i)
      define(i, i);
    if (update) {
      for (size_t k = 0; k < keys.size(); ++k)
        define(count + static_cast<int>(k), keys[k]);
      for (int i = 0; i < count; ++i)
        CopyColumnToParam(i, i);
      for (size_t k = 0; k < keys.size(); ++k)
        CopyColumnToParam(keys[k], count + static_cast<int>(k));
    }
    return true;
  } catch (const CGOdbcEx &error) {
    editStatement.reset();
    if (update)
      myErrorMsg("AddNew error\n%s\n", error.GetText().c_str());
    else
      TracePrintf("AddNew error\n%s\n", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::AddNew() { return !Busy() && StartEdit(false); }

bool cDB_odbc::Edit() { return !Busy() && StartEdit(true); }

bool cDB_odbc::PutColVal(int column, const char *text)
{
  if (!editStatement || !recordSet || column < 0 || column >= recordSet->ColumnCount() || Busy())
    return false;
  try {
    if (!text)
      editStatement->SetNull(column);
    else
      editStatement->SetText(column, text);
    return true;
  } catch (const CGOdbcEx &error) {
    TracePrintf("PutColVal error\n%s\n", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::PutColVal(int column, int value)
{
  if (!editStatement || !recordSet || column < 0 || column >= recordSet->ColumnCount() || Busy())
    return false;
  try {
    editStatement->SetInt(column, value);
    return true;
  } catch (const CGOdbcEx &error) {
    TracePrintf("PutColVal error\n%s\n", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::PutColVal(int column, double value)
{
  if (!editStatement || !recordSet || column < 0 || column >= recordSet->ColumnCount() || Busy())
    return false;
  try {
    editStatement->SetDouble(column, value);
    return true;
  } catch (const CGOdbcEx &error) {
    TracePrintf("PutColVal error\n%s\n", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::PutColVal(int column, const void *bytes, int length)
{
  if (!editStatement || !recordSet || column < 0 || column >= recordSet->ColumnCount() || Busy())
    return false;
  try {
    editStatement->SetBytes(column, bytes, length);
    return true;
  } catch (const CGOdbcEx &error) {
    TracePrintf("PutColVal error\n%s\n", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::PutColVal(int column, cBlob &blob)
{
  if (!editStatement || !recordSet || column < 0 || column >= recordSet->ColumnCount() || Busy())
    return false;
  try {
    if (blob.Size() == 0) {
      editStatement->SetNull(column);
    } else {
      editStatement->SetBytes(column, blob.ConstData(), static_cast<odbc::Len>(blob.Size()));
      blob.Unlock();
    }
    return true;
  } catch (const CGOdbcEx &error) {
    TracePrintf("PutColVal error\n%s\n", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::Update()
{
  if (!editStatement || Busy())
    return false;
  bool ok = false;
  try {
    editStatement->Execute();
    changedRows = static_cast<int>(editStatement->RowCount());
    ok = true;
    if (changedRows == 0) {
      // An edit or delete whose row is gone (or whose key is NULL) wrote nothing.
      TracePrintf("Update error.\nno row of %s matched\n", tableName.c_str());
      ok = false;
    }
  } catch (const CGOdbcEx &error) {
    changedRows = -1;
    TracePrintf("Update error.\n%s\n", error.GetText().c_str());
  }
  editStatement.reset();
  return ok;
}

bool cDB_odbc::Delete()
{
  if (Busy())
    return false;
  editStatement.reset();
  if (tableName.empty() || !recordSet || endFlag)
    return false;
  try {
    std::vector<int> keys;
    for (int i = 0; i < recordSet->ColumnCount(); ++i)
      if (IsComparable(recordSet->GetColumn(i).sqlType))
        keys.push_back(i);
    if (keys.empty())
      throw CGOdbcEx(1, CGOdbcEx::kFieldNotFound, "no column identifies the row: nothing is deleted");
    std::string sql = "DELETE FROM " + QuoteIdentifier(tableName);
    for (size_t k = 0; k < keys.size(); ++k)
      sql += (k ? " AND " : " WHERE ") + QuoteIdentifier(recordSet->GetColumn(keys[k]).name) + " = ?";
    editStatement = std::make_unique<CGOdbcStatement>(connection);
    editStatement->Prepare(sql);
    if (editStatement->ParamCount() != static_cast<int>(keys.size()))
      throw CGOdbcEx(1, CGOdbcEx::kOutOfRange, "the driver counts other parameters than the statement has");
    for (size_t k = 0; k < keys.size(); ++k) {
      const CGOdbcColumn &c = recordSet->GetColumn(keys[k]);
      editStatement->DefineParam(static_cast<int>(k), c.sqlType, c.valueType, c.bufferLength, c.columnSize,
                                 c.decimalDigits);
    }
    for (size_t k = 0; k < keys.size(); ++k)
      CopyColumnToParam(keys[k], static_cast<int>(k));
  } catch (const CGOdbcEx &error) {
    editStatement.reset();
    myErrorMsg("Delete error\n%s\n", error.GetText().c_str());
    return false;
  }
  return Update();
}

// ---- statements ----------------------------------------------------------------------------------

int cDB_odbc::ExecuteSQL(const std::string &statement, const std::vector<std::string> &values)
{
  if (Busy())
    return 0;
  try {
    const odbc::Len rows = Reconnecting(
        [&]() -> odbc::Len {
          if (values.empty())
            return connection.Execute(statement);
          CGOdbcStatement prepared(connection);
          prepared.Prepare(statement);
          prepared.BindTexts(values);
          prepared.Execute();
          return prepared.RowCount();
        },
        true);
    changedRows = static_cast<int>(rows);
    // Success that touched no row (CREATE, DROP, an UPDATE matching nothing) is -1: "not 0" for
    // callers that test for success, not "> 0" for callers that test for changed rows.
    return rows > 0 ? static_cast<int>(rows) : -1;
  } catch (const CGOdbcEx &error) {
    changedRows = -1;
    TracePrintf("Execute SQL error\n\n%s\nEXIT NOW\n", error.GetText().c_str());
  }
  return 0;
}

namespace {

// Words that may begin an outside command, each with the words that may follow it.
bool AllowedCommandStart(const std::vector<std::string> &words)
{
  if (words.empty())
    return false;
  const std::string &first = words[0];
  const std::string second = words.size() > 1 ? words[1] : "";
  const std::string third = words.size() > 2 ? words[2] : "";
  if (first == "INSERT" || first == "UPDATE" || first == "DELETE" || first == "REPLACE" || first == "SELECT")
    return true;
  if (first == "CREATE")
    return second == "TABLE" || second == "INDEX" || (second == "UNIQUE" && third == "INDEX");
  if (first == "DROP")
    return second == "TABLE" || second == "INDEX";
  if (first == "ALTER")
    return second == "TABLE";
  return false;
}

} // namespace

bool cDB_odbc::IsPlainOutsideCommand(std::string_view text, std::string *firstWord)
{
  std::vector<std::string> words; // the statement's words outside quotes, upper case
  bool ended = false;             // a ';' ended the statement
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      // MySQL reads "--" as a comment only before a blank or a control character ("--x" is two
      // minus signs there, and what follows is code): anything else is refused.
      if (i + 2 < n && static_cast<unsigned char>(text[i + 2]) > ' ')
        return false;
      const size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? n : end + 1;
      continue;
    }
    if (c == '#')
      return false; // a comment on MySQL, code elsewhere

    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      // A comment the server runs ("/*!" or "/*M!") is code, not a comment.
      if (i + 2 < n && (text[i + 2] == '!' || text[i + 2] == 'M' || text[i + 2] == 'm'))
        return false;
      const size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos)
        return false;
      i = end + 2;
      continue;
    }
    if (c == ';') {
      ended = true;
      ++i;
      continue;
    }
    if (ended)
      return false; // a second statement
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= n)
          return false; // never closed
        if (text[j] == '\\' && close != ']' && close != '`')
          return false; // one dialect's escape is another's character: refused
        if (text[j] == close) {
          if (j + 1 < n && text[j + 1] == close) {
            ++j;
            continue;
          }
          break;
        }
      }
      i = j + 1;
      continue;
    }
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < n && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' || text[j] == '$'))
        ++j;
      words.push_back(mdlt::UpperAscii(text.substr(i, j - i)));
      i = j;
      continue;
    }
    ++i;
  }
  for (const std::string &word : words)
    if (word == "OUTFILE" || word == "DUMPFILE" || word == "LOAD_FILE" || word == "INFILE")
      return false; // files of the server
  if (firstWord && !words.empty())
    *firstWord = words[0];
  return AllowedCommandStart(words);
}

namespace {

enum class cRunEnd { Done, PastLimit, Stopped, Abandoned };

} // namespace

// The worker of one outside command or built query, shared by the call that runs it and by
// Disconnect or the destructor, which may end it from a message handled during the wait.
// SQLCancel goes to the statement only while the driver executes it: some drivers read a cancel
// on a statement not executing as a close of its cursor, under the fetching worker. Beyond
// execution the stop flag ends the fetch loop at its next row.
struct cOdbcOutsideRun {
  explicit cOdbcOutsideRun(CGOdbcStatement &statement) : statement(statement) {}
  CGOdbcStatement &statement;
  std::thread worker;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool executing = false;
  bool abandoned = false; // Disconnect or the destructor ended the run: its caller returns at once
  std::atomic<bool> stop{false};

  // On the worker: runs the driver's execution `execute` where a cancel may reach it; false
  // (nothing run) once the run is stopped.
  bool Execute(const std::function<void()> &execute)
  {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stop)
        return false;
      executing = true;
    }
    struct cLeave {
      cOdbcOutsideRun &run;
      ~cLeave()
      {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.executing = false;
      }
    } leave{*this};
    execute();
    return true;
  }
  // With `mutex` held.
  void StopLocked()
  {
    stop = true;
    if (executing)
      statement.Cancel();
  }
  // Stops the run and waits for its worker (the cancel again every half second, for a driver
  // that missed the first one).
  void StopAndJoin()
  {
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (!done) {
        StopLocked();
        ended.wait_for(lock, std::chrono::milliseconds(500));
      }
    }
    if (worker.joinable())
      worker.join();
  }
};

namespace {

// Runs `work` (which runs the run's statement) on a worker thread while this thread waits, asking
// `stop` every few milliseconds. Past `limitMs`, or once `stop` answers true, the run is stopped
// from this thread and the wait goes on until the worker is done. A failure of `work` is thrown
// again here. Abandoned: Disconnect or the destructor ended the run meanwhile (the provider may
// be gone: the caller touches nothing of it).
cRunEnd RunCancellable(cOdbcOutsideRun &run, const std::function<void()> &work, int limitMs,
                       const std::function<bool()> stop)
{
  std::exception_ptr failure;
  run.worker = std::thread([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(run.mutex);
    run.done = true;
    run.ended.notify_all();
  });
  cRunEnd end = cRunEnd::Done;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
  std::unique_lock<std::mutex> lock(run.mutex);
  while (!run.done) {
    if (end == cRunEnd::Done) {
      lock.unlock();
      bool stopped = false;
      try {
        stopped = stop && stop();
      } catch (...) { // the worker must be cancelled and joined whatever the check did
        stopped = true;
        TracePrintf("ODBC: the stop check failed; the statement is cancelled\n");
      }
      lock.lock();
      if (run.done)
        break;
      if (stopped || std::chrono::steady_clock::now() >= deadline) {
        end = stopped ? cRunEnd::Stopped : cRunEnd::PastLimit;
        run.StopLocked();
        TracePrintf("ODBC: the statement was cancelled (%s)\n", stopped ? "stopped" : "past its time limit");
      }
    }
    run.ended.wait_for(lock, std::chrono::milliseconds(end == cRunEnd::Done ? 20 : 500));
    if (!run.done && end != cRunEnd::Done)
      run.StopLocked(); // a driver that missed the first cancel (one sent before it started)
  }
  const bool abandoned = run.abandoned;
  lock.unlock();
  if (run.worker.joinable())
    run.worker.join();
  if (abandoned)
    return cRunEnd::Abandoned;
  if (failure && end == cRunEnd::Done)
    std::rethrow_exception(failure);
  return end;
}

int SecondsOf(int ms) { return std::max(1, (ms + 999) / 1000); }

} // namespace

bool cDB_odbc::Busy() const
{
  if (activeRun)
    TracePrintf("%s\n", "ODBC: the connection is running an outside command; nothing else runs on it meanwhile");
  return activeRun != nullptr;
}

void cDB_odbc::EndActiveRun()
{
  if (!activeRun)
    return;
  const std::shared_ptr<cOdbcOutsideRun> run = std::move(activeRun);
  TracePrintf("%s\n", "ODBC: the connection closes while an outside command runs: the command is cancelled");
  run->StopAndJoin();
  run->abandoned = true;
  run->statement.Free(); // before its connection goes
}

namespace {

// The run in progress, noted in the provider for as long as it runs; a run abandoned by
// Disconnect or the destructor leaves the provider untouched.
struct cActiveRun {
  std::shared_ptr<cOdbcOutsideRun> &slot;
  std::shared_ptr<cOdbcOutsideRun> run;
  cActiveRun(std::shared_ptr<cOdbcOutsideRun> &slot, CGOdbcStatement &statement)
      : slot(slot), run(std::make_shared<cOdbcOutsideRun>(statement))
  {
    slot = run;
  }
  ~cActiveRun()
  {
    if (!run->abandoned)
      slot.reset();
  }
  cActiveRun(const cActiveRun &) = delete;
  cActiveRun &operator=(const cActiveRun &) = delete;
};

} // namespace

bool cDB_odbc::ConnectAgainIfClosed()
{
  if (!connectionLost || connection.IsConnected())
    return true;
  CGOdbcEx closed(0, 0, "The connection to the database server is closed", "08003");
  if (ConnectAgain(closed))
    return true;
  TracePrintf("%s\n", closed.GetText().c_str());
  return false;
}

int cDB_odbc::ExecuteOutsideCommand(const std::string &statement)
{
  outsideFailure.clear();
  if (!ConnectAgainIfClosed())
    return 0;
  CGOdbcEx lost(0, 0, "");
  const int result = ExecuteOutsideCommandOnce(statement, &lost);
  // Lost before it reached the server (outside a transaction: ConnectAgain declines inside one).
  if (result == 0 && lost.LostBeforeSending()) {
    if (ConnectAgain(lost))
      return ExecuteOutsideCommandOnce(statement, nullptr);
    TracePrintf("Execute SQL error\n\n%s\n", lost.GetText().c_str());
  }
  return result;
}

int cDB_odbc::ExecuteOutsideCommandOnce(const std::string &statement, CGOdbcEx *lost)
{
  if (Busy())
    return 0;
  std::string first;
  if (!IsPlainOutsideCommand(statement, &first))
    return kCommandRefused;
  // MySQL ends the open transaction before it changes a table's design: inside one, such a
  // command would keep everything before it whatever follows.
  if (inTransaction && DatabaseProvider == 1 && (first == "CREATE" || first == "DROP" || first == "ALTER")) {
    TracePrintf("Execute SQL error\n\nMySQL cannot undo this command inside a transaction: %s\n", statement.c_str());
    return kCommandRefused;
  }
  changedRows = -1;
  try {
    CGOdbcStatement run(connection);
    run.SetQueryTimeout(SecondsOf(outsideLimits.commandMs));
    odbc::Len rows = -1;
    // The stop asked meanwhile may handle messages that reach this connection.
    cActiveRun active(activeRun, run);
    cOdbcOutsideRun &worker = *active.run;
    const cRunEnd end = RunCancellable(
        worker,
        [&] {
          if (worker.Execute([&] { run.ExecDirect(statement); }))
            rows = run.RowCount();
        },
        outsideLimits.commandMs, outsideStop);
    if (end == cRunEnd::Abandoned) {
      TracePrintf("Execute SQL error\n\nthe connection closed while the command ran: %s\n", statement.c_str());
      return 0;
    }
    if (end != cRunEnd::Done) {
      TracePrintf("Execute SQL error\n\nthe command was %s: %s\n",
                  end == cRunEnd::Stopped ? "cancelled" : "stopped at its time limit", statement.c_str());
      return 0;
    }
    changedRows = static_cast<int>(rows);
    return 1;
  } catch (const CGOdbcEx &error) {
    if (lost && error.LostBeforeSending()) {
      *lost = error; // told by the caller, once it tried to connect again
    } else if (error.LostConnection() && !error.LostBeforeSending()) {
      // The server may have done it or not: it is never run again. The next command connects again.
      outsideFailure = "the connection to the database server was lost while the command ran";
      TracePrintf("Execute SQL error\n\n%s; it is not run again:\n%s\n%s\n", outsideFailure.c_str(),
                  statement.c_str(), error.GetText().c_str());
    } else {
      TracePrintf("Execute SQL error\n\n%s\n", error.GetText().c_str());
    }
  } catch (const std::exception &error) { // a worker not started, memory
    TracePrintf("Execute SQL error\n\n%s\n", error.what());
  }
  return 0;
}

int cDB_odbc::ReadBuiltQuery(const std::string &statement, const std::vector<cSqlValue> &values,
                             std::vector<std::string> &rows)
{
  if (!ConnectAgainIfClosed()) {
    rows.clear();
    return 0;
  }
  CGOdbcEx lost(0, 0, "");
  const int result = ReadBuiltQueryOnce(statement, values, rows, &lost);
  if (result == 0 && lost.LostConnection()) {
    if (ConnectAgain(lost))
      return ReadBuiltQueryOnce(statement, values, rows, nullptr);
    TracePrintf("ODBC query error\n%s\n", lost.GetText().c_str());
  }
  return result;
}

int cDB_odbc::ReadBuiltQueryOnce(const std::string &statement, const std::vector<cSqlValue> &values,
                                 std::vector<std::string> &rows, CGOdbcEx *lost)
{
  rows.clear();
  if (Busy())
    return 0;
  const OutsideLimits limits = outsideLimits;
  bool tooMany = false;
  try {
    CGOdbcStatement query(connection);
    // One row past the limit tells a result too long; no value is read further than its limit.
    query.LimitRead(limits.rows + 1, limits.valueBytes);
    query.HoldTraces();
    query.Prepare(statement);
    query.BindValues(values);
    query.SetQueryTimeout(SecondsOf(limits.queryMs));
    cActiveRun active(activeRun, query);
    cOdbcOutsideRun &worker = *active.run;
    const cRunEnd end = RunCancellable(
        worker,
        [&] {
          if (!worker.Execute([&] { query.Execute(); }) || !query.BindColumns())
            return;
          for (odbc::Return fetched; !worker.stop && Ok(fetched = query.Fetch(odbc::kFetchNext));) {
            if (rows.size() >= limits.rows) {
              tooMany = true;
              return;
            }
            std::string value = query.IsNull(0) ? std::string() : std::string(query.GetText(0));
            if (value.size() > limits.valueBytes)
              value.resize(limits.valueBytes);
            rows.push_back(std::move(value));
            query.ReleaseLongData();
          }
        },
        limits.queryMs, {});
    if (end == cRunEnd::Abandoned) {
      rows.clear();
      return 0;
    }
    if (const std::string held = query.TakeHeldTraces(); !held.empty())
      TracePrintf("%s", held.c_str());
    if (end != cRunEnd::Done) {
      TracePrintf("ODBC query stopped at its time limit of %d ms: %s\n", limits.queryMs, statement.c_str());
      rows.clear();
      return 0;
    }
    if (tooMany) {
      TracePrintf("ODBC query gives more than %zu rows: %s\n", limits.rows, statement.c_str());
      rows.clear();
      return 0;
    }
    return 1;
  } catch (const CGOdbcEx &error) {
    if (lost && error.LostConnection())
      *lost = error; // told by the caller, once it tried to connect again
    else
      TracePrintf("ODBC query error\n%s\n%s\n", error.GetText().c_str(), statement.c_str());
  } catch (const std::exception &error) { // a worker not started, memory
    TracePrintf("ODBC query error\n%s\n%s\n", error.what(), statement.c_str());
  }
  rows.clear();
  return 0;
}

// ---- other database files ------------------------------------------------------------------------

namespace {

// A statement of the file being read, finalized on every way out.
struct cFileStatement {
  sqlite3_stmt *statement = nullptr;
  cFileStatement(sqlite3 *file, const std::string &sql, const std::vector<std::string> &values = {})
  {
    if (sqlite3_prepare_v2(file, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      statement = nullptr;
    for (size_t i = 0; statement && i < values.size(); ++i)
      sqlite3_bind_text(statement, int(i + 1), values[i].c_str(), int(values[i].size()), SQLITE_TRANSIENT);
  }
  ~cFileStatement() { sqlite3_finalize(statement); }
  cFileStatement(const cFileStatement &) = delete;
  cFileStatement &operator=(const cFileStatement &) = delete;
  std::string Text(int column) const
  {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(statement, column))) : std::string();
  }
};

// A column of the table being imported: what it declares and what its rows hold.
struct cImportColumn {
  std::string name;
  std::string declared;
  bool notNull = false;
  int key = 0; // its place in the primary key (from 1), 0 when not in it
  bool integers = false, reals = false, texts = false, bytes = false;
  bool wideIntegers = false; // an integer a double cannot hold exactly (beyond 2^53)
  int64_t longestText = 0;   // in bytes (a text may hold NUL characters), of its texts
};

// SQLite's reading of a declared type: 'i' integer, 't' text, 'b' bytes (also no type), 'r' real,
// 'n' numeric.
char Affinity(std::string_view declared)
{
  const std::string upper = mdlt::UpperAscii(declared);
  const auto has = [&](const char *word) { return upper.find(word) != std::string::npos; };
  if (has("INT"))
    return 'i';
  if (has("CHAR") || has("CLOB") || has("TEXT"))
    return 't';
  if (has("BLOB") || upper.empty())
    return 'b';
  if (has("REAL") || has("FLOA") || has("DOUB"))
    return 'r';
  return 'n';
}

// n of a declared "…CHAR(n)" (blanks allowed around n), 0 for any other form.
int64_t DeclaredLength(std::string_view declared)
{
  const std::string upper = mdlt::UpperAscii(declared);
  const size_t open = upper.find('(');
  if (open == std::string::npos || upper.back() != ')')
    return 0;
  std::string_view word(upper.data(), open);
  while (!word.empty() && word.back() == ' ')
    word.remove_suffix(1);
  std::string_view inside(upper.data() + open + 1, upper.size() - open - 2);
  while (!inside.empty() && inside.front() == ' ')
    inside.remove_prefix(1);
  while (!inside.empty() && inside.back() == ' ')
    inside.remove_suffix(1);
  if (word.size() < 4 || word.substr(word.size() - 4) != "CHAR" || inside.empty() || inside.size() > 6 ||
      !std::all_of(inside.begin(), inside.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoll(std::string(inside));
}

// The type a column takes on this server: one that holds every value the file has in it (by their
// kinds, and by the declared type only for a column of NULLs). `keyable`: whether this server can
// make it part of a primary key (MySQL keys no long text or bytes, nor a VARCHAR over 191
// characters in utf8mb4).
std::string ServerColumnType(const cImportColumn &c, bool mysql, bool &keyable)
{
  keyable = true;
  // Integers beside reals go as reals, unless one of them is beyond what a double holds exactly:
  // then the column keeps every value as its text.
  char kind = c.bytes                                 ? 'b'
              : c.texts || (c.reals && c.wideIntegers) ? 't'
              : c.reals                               ? 'r'
              : c.integers                            ? 'i'
                                                      : Affinity(c.declared);
  if (kind == 'n')
    kind = 'r';
  switch (kind) {
  case 'i':
    return mysql ? "BIGINT" : "INTEGER";
  case 'r':
    return mysql ? "DOUBLE" : "REAL";
  case 't': {
    const int64_t length = DeclaredLength(c.declared);
    // A declared length is kept only for a column of texts alone (a number's text on the server
    // may be longer than SQLite's), measured in bytes: never shorter than its characters.
    if (length > 0 && length <= 1024 && !c.integers && !c.reals && c.longestText <= length) {
      keyable = !mysql || length <= 191;
      return "VARCHAR(" + std::to_string(length) + ")";
    }
    keyable = !mysql;
    return mysql ? "LONGTEXT" : "TEXT";
  }
  default:
    keyable = !mysql;
    return mysql ? "LONGBLOB" : "BLOB";
  }
}

} // namespace

bool cDB_odbc::ImportTable(const std::string &file, std::string_view source, std::string_view newTable)
{
  if (DatabaseProvider == 2 || !connection.IsConnected() || Busy())
    return false;
  CloseRecordset();
  if (newTable.empty() || inTransaction) {
    TracePrintf("ODBC Error ImportTable: %s\n", newTable.empty() ? "no name for the new table" : "a transaction is open");
    return false;
  }
  cSqliteFileReader opened;
  if (!opened.Open(file)) {
    TracePrintf("ODBC Error ImportTable: %s\n", opened.Error().c_str());
    return false;
  }
  sqlite3 *const reader = opened.Handle();
  const std::string &path = opened.Path();
  const auto failed = [&](const char *what) {
    TracePrintf("ODBC Error ImportTable: %s %s: %s\n", what, path.c_str(), sqlite3_errmsg(reader));
    return false;
  };

  std::string realName;
  {
    cFileStatement find(reader, "SELECT name FROM sqlite_master WHERE type = 'table' AND upper(name) = upper(?)",
                        {std::string(source)});
    if (find.statement && sqlite3_step(find.statement) == SQLITE_ROW)
      realName = find.Text(0);
  }
  if (realName.empty()) {
    TracePrintf("ODBC Error ImportTable: no table %s in %s\n", std::string(source).c_str(), path.c_str());
    return false;
  }
  const std::string fileTable = QuoteIdentifierWith(realName, '"', '"');
  std::vector<cImportColumn> columns;
  {
    cFileStatement info(reader, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid", {realName});
    while (info.statement && sqlite3_step(info.statement) == SQLITE_ROW) {
      cImportColumn column;
      column.name = info.Text(0);
      column.declared = info.Text(1);
      column.notNull = sqlite3_column_int(info.statement, 2) != 0;
      column.key = sqlite3_column_int(info.statement, 3);
      columns.push_back(std::move(column));
    }
  }
  if (columns.empty())
    return failed("no columns in");
  // The kinds of value each column holds, in one pass over the file's rows.
  std::string selected, kinds;
  for (const cImportColumn &c : columns) {
    const std::string q = QuoteIdentifierWith(c.name, '"', '"');
    selected += (selected.empty() ? "" : ", ") + q;
    kinds += std::string(kinds.empty() ? "" : ", ") + "max(typeof(" + q + ") = 'integer'), max(typeof(" + q +
             ") = 'real'), max(typeof(" + q + ") = 'text'), max(typeof(" + q + ") = 'blob'), max(CASE WHEN typeof(" +
             q + ") = 'text' THEN length(CAST(" + q + " AS BLOB)) END), max(typeof(" + q + ") = 'integer' AND (" + q +
             " > 9007199254740992 OR " + q + " < -9007199254740992))";
  }
  {
    cFileStatement scan(reader, "SELECT " + kinds + " FROM " + fileTable);
    if (!scan.statement || sqlite3_step(scan.statement) != SQLITE_ROW)
      return failed("cannot read the table of");
    for (size_t i = 0; i < columns.size(); ++i) {
      const int at = int(6 * i);
      columns[i].integers = sqlite3_column_int(scan.statement, at) != 0;
      columns[i].reals = sqlite3_column_int(scan.statement, at + 1) != 0;
      columns[i].texts = sqlite3_column_int(scan.statement, at + 2) != 0;
      columns[i].bytes = sqlite3_column_int(scan.statement, at + 3) != 0;
      columns[i].longestText = sqlite3_column_int64(scan.statement, at + 4);
      columns[i].wideIntegers = sqlite3_column_int(scan.statement, at + 5) != 0;
    }
  }

  const bool mysql = DatabaseProvider == 1;
  const std::string target = QuoteIdentifier(newTable);
  std::string design, names, markers;
  std::vector<std::pair<int, std::string>> keys;
  bool keyable = true;
  for (const cImportColumn &c : columns) {
    bool fits = true;
    design += (design.empty() ? "" : ", ") + QuoteIdentifier(c.name) + " " + ServerColumnType(c, mysql, fits);
    if (c.notNull)
      design += " NOT NULL";
    names += (names.empty() ? "" : ", ") + QuoteIdentifier(c.name);
    markers += markers.empty() ? "?" : ", ?";
    if (c.key) {
      keys.emplace_back(c.key, QuoteIdentifier(c.name));
      keyable = keyable && fits;
    }
  }
  if (!keys.empty() && !keyable) {
    TracePrintf("ODBC ImportTable: the primary key of %s is left out (this server cannot key its types)\n",
                realName.c_str());
  } else if (!keys.empty()) {
    std::sort(keys.begin(), keys.end());
    design += ", PRIMARY KEY (";
    for (size_t i = 0; i < keys.size(); ++i)
      design += (i ? ", " : "") + keys[i].second;
    design += ")";
  }
  const std::string create = "CREATE TABLE " + target + " ( " + design + " )";

  // MySQL commits the open transaction before it makes a table: there the table is made first
  // and dropped again when a row fails; elsewhere the table and its rows are one transaction.
  cFileStatement rows(reader, "SELECT " + selected + " FROM " + fileTable);
  if (!rows.statement)
    return failed("cannot read the table of");
  bool created = false;
  try {
    if (mysql) {
      connection.Execute(create);
      created = true;
    }
    if (!BeginTransaction())
      throw CGOdbcEx(1, CGOdbcEx::kOutOfRange, "the database cannot start a transaction");
    if (!mysql)
      connection.Execute(create);
    CGOdbcStatement insert(connection);
    insert.Prepare("INSERT INTO " + target + " (" + names + ") VALUES (" + markers + ")");
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(rows.statement)) == SQLITE_ROW) {
      std::vector<cOdbcValue> values(columns.size());
      for (size_t i = 0; i < columns.size(); ++i) {
        const int at = int(i);
        cOdbcValue &v = values[i];
        switch (sqlite3_column_type(rows.statement, at)) {
        case SQLITE_INTEGER:
          v.kind = cOdbcValue::Kind::Integer;
          v.integer = sqlite3_column_int64(rows.statement, at);
          break;
        case SQLITE_FLOAT:
          v.kind = cOdbcValue::Kind::Real;
          v.real = sqlite3_column_double(rows.statement, at);
          break;
        case SQLITE_TEXT:
          v.kind = cOdbcValue::Kind::Text;
          v.data = rows.Text(at);
          break;
        case SQLITE_BLOB: {
          v.kind = cOdbcValue::Kind::Bytes;
          const auto *bytes = static_cast<const char *>(sqlite3_column_blob(rows.statement, at));
          v.data.assign(bytes ? bytes : "", size_t(sqlite3_column_bytes(rows.statement, at)));
          break;
        }
        default:
          break; // NULL
        }
      }
      insert.BindRow(std::move(values));
      insert.Execute();
    }
    if (rc != SQLITE_DONE)
      throw CGOdbcEx(1, CGOdbcEx::kOutOfRange, std::string("reading the file failed: ") + sqlite3_errmsg(reader));
    if (!CommitTransaction())
      throw CGOdbcEx(1, CGOdbcEx::kOutOfRange, "the import was not committed");
    cachedDesignTable.clear();
    return true;
  } catch (const CGOdbcEx &error) {
    TracePrintf("ODBC Error ImportTable: %s\n", error.GetText().c_str());
  } catch (const std::exception &error) { // memory, for a large value
    TracePrintf("ODBC Error ImportTable: %s\n", error.what());
  }
  RollbackTransaction();
  if (created) {
    try {
      connection.Execute("DROP TABLE " + target);
    } catch (const CGOdbcEx &error) {
      TracePrintf("ODBC Error ImportTable: the half-made table stays\n%s\n", error.GetText().c_str());
    } catch (const std::exception &error) {
      TracePrintf("ODBC Error ImportTable: the half-made table stays\n%s\n", error.what());
    }
  }
  cachedDesignTable.clear();
  return false;
}

bool cDB_odbc::ListFileTables(const std::string &file, std::vector<std::string> &names)
{
  names.clear();
  if (DatabaseProvider == 2) // an Access file is not read here (ImportTable refuses it too)
    return false;
  cSqliteFileReader other;
  if (other.Open(file) && other.TableNames(names))
    return true;
  myErrorMsg("ODBC connection error\n%s\n", other.Error().c_str());
  return false;
}

// ---- tables --------------------------------------------------------------------------------------

std::string cDB_odbc::QuoteIdentifier(std::string_view name)
{
  if (DatabaseProvider == 2)
    return QuoteIdentifierWith(name, '[', ']');
  if (DatabaseProvider == 1)
    return QuoteIdentifierWith(name, '`', '`');
  return QuoteIdentifierWith(name, '"', '"'); // the generic (standard SQL) form
}

std::string cDB_odbc::ProbeQuery(std::string_view table, const std::string &columns)
{
  if (DatabaseProvider == 2)
    return "SELECT TOP 1 " + columns + " FROM " + QuoteIdentifier(table);
  return "SELECT " + columns + " FROM " + QuoteIdentifier(table) + " LIMIT 0,1";
}

int cDB_odbc::CheckTableDesign(std::string_view table)
{
  if (Busy())
    return 0;
  if (table.empty()) {
    cachedDesignTable.clear();
    cachedDesign = -1;
    return 0;
  }
  if (!cachedDesignTable.empty() && EqualNoCase(table, cachedDesignTable))
    return cachedDesign;
  try {
    int design = 0;
    if (auto probe = Reconnecting([&] { return connection.Query(ProbeQuery(table, "*")); })) {
      const int ref = probe->FindColumn("REF");
      if (ref >= 0 && probe->GetColumn(ref).valueType == odbc::kCChar) {
        const int d3 = probe->FindColumn("Data3D");
        const int d2 = probe->FindColumn("Data2D");
        if (d3 >= 0 && probe->GetColumn(d3).valueType == odbc::kCBinary)
          design |= 2;
        if (d2 >= 0 && probe->GetColumn(d2).valueType == odbc::kCBinary)
          design |= 1;
      }
    }
    cachedDesignTable = std::string(table);
    cachedDesign = design;
    return design;
  } catch (const CGOdbcEx &error) {
    TracePrintf("CheckTableDesign error\n%s\n", error.GetText().c_str());
  }
  return 0;
}

bool cDB_odbc::ListTables(int filter, std::vector<std::string> &names)
{
  if (Busy())
    return false;
  std::vector<std::string> all;
  {
    auto catalogue = Reconnecting([&] { return connection.Tables(); });
    if (!catalogue)
      return false;
    const int type = catalogue->FindColumn("TABLE_TYPE");
    const int name = catalogue->FindColumn("TABLE_NAME");
    if (type < 0 || name < 0)
      throw CGOdbcEx::Wrapper(CGOdbcEx::kFieldNotFound);
    while (Ok(catalogue->Fetch(odbc::kFetchNext))) {
      catalogue->ReleaseLongData();
      if (!catalogue->IsNull(type) && EqualNoCase(catalogue->GetText(type), "TABLE") && !catalogue->IsNull(name))
        all.emplace_back(catalogue->GetText(name));
    }
  }
  for (const std::string &table : all)
    if (filter == 0 || (CheckTableDesign(table) & filter) == filter)
      names.push_back(table);
  return true;
}

int cDB_odbc::SendTablesToCB(const cTableNameSink &sink, int filter)
{
  try {
    std::vector<std::string> names;
    if (!ListTables(filter, names))
      return 0;
    for (const std::string &name : names)
      if (sink)
        sink(name);
    return static_cast<int>(names.size());
  } catch (const CGOdbcEx &error) {
    myErrorMsg("SendTablesToCB error\n%s\n", error.GetText().c_str());
  }
  return 0;
}

bool cDB_odbc::GetTableName(int index, std::string &name)
{
  try {
    std::vector<std::string> names;
    if (index < 0 || !ListTables(0, names) || index >= static_cast<int>(names.size()))
      return false;
    name = names[static_cast<size_t>(index)];
    return true;
  } catch (const CGOdbcEx &) {
  }
  return false;
}

bool cDB_odbc::CreateLibTable(std::string_view table, bool is3D)
{
  const std::string data = is3D ? "Data3D" : "Data2D";
  // Ref holds a whole element name (30 characters); the data column holds objects of any size
  // (a MySQL BLOB stops at 64 KiB).
  if (Busy())
    return false;
  std::string sql = "CREATE TABLE " + QuoteIdentifier(table);
  if (DatabaseProvider == 2)
    sql += " ( Ref VARCHAR(31) NOT NULL PRIMARY KEY, " + data + " LONGBINARY )";
  else if (DatabaseProvider == 1)
    sql += " ( Ref VARCHAR(31) NOT NULL, " + data + " LONGBLOB, PRIMARY KEY(Ref) )";
  else
    sql += " ( Ref VARCHAR(31) PRIMARY KEY, " + data + " BLOB )";
  try {
    Reconnecting([&] { return connection.Execute(sql); }, true);
    cachedDesignTable.clear();
    return true;
  } catch (const CGOdbcEx &error) {
    myErrorMsg("CREATE TABLE/INDEX error\n%s\n", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::GetThColumnName(int column, std::string_view table, std::string &name)
{
  if (column < 0 || Busy())
    return false;
  try {
    auto probe = Reconnecting([&] { return connection.Query(ProbeQuery(table, "*")); });
    if (!probe || column >= probe->ColumnCount())
      return false;
    name = probe->GetColumn(column).name;
    return true;
  } catch (const CGOdbcEx &error) {
    TracePrintf("GetThColumnName error\n%s\n", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::GetColumnSqlType(std::string_view table, std::string_view column, int &type)
{
  if (Busy())
    return false;
  try {
    auto probe = Reconnecting([&] { return connection.Query(ProbeQuery(table, QuoteIdentifier(column))); });
    if (!probe || probe->ColumnCount() != 1)
      return false;
    type = probe->GetColumn(0).valueType;
    return true;
  } catch (const CGOdbcEx &error) {
    TracePrintf("GetColumnSqlType error\n%s\n", error.GetText().c_str());
  }
  return false;
}

// ---- transactions --------------------------------------------------------------------------------

bool cDB_odbc::BeginTransaction()
{
  if (inTransaction || (!connection.IsConnected() && !connectionLost) || Busy())
    return false;
  try {
    Reconnecting([&] { connection.BeginTransaction(); });
    inTransaction = true;
    return true;
  } catch (const CGOdbcEx &error) {
    TracePrintf("BEGIN error\n%s\n", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::CommitTransaction()
{
  if (!inTransaction || Busy())
    return false;
  inTransaction = false;
  try {
    connection.EndTransaction(true);
    return true;
  } catch (const CGOdbcEx &error) {
    TracePrintf("COMMIT error\n%s\n", error.GetText().c_str());
  }
  return false;
}

bool cDB_odbc::RollbackTransaction()
{
  if (!inTransaction || Busy())
    return false;
  inTransaction = false;
  try {
    connection.EndTransaction(false);
    return true;
  } catch (const CGOdbcEx &error) {
    TracePrintf("ROLLBACK error\n%s\n", error.GetText().c_str());
    // The server may have ended the transaction itself (SQLite does when a cancel stops a write),
    // while the driver still counts it open and would run what follows outside any transaction:
    // a new connection starts clean.
    editStatement.reset();
    recordSet.reset();
    connection.Close();
    try {
      connection.Connect(OdbcDataSourceName());
      connectionLost = false;
    } catch (const CGOdbcEx &again) {
      // Closed: the next operation tries once more (see Reconnecting and ConnectAgainIfClosed).
      connectionLost = true;
      TracePrintf("ODBC: connecting again after a failed rollback failed\n%s\n", again.GetText().c_str());
    }
  }
  return false;
}

std::unique_ptr<cDB> MakeOdbcProvider(int providerNumber)
{
  if (providerNumber != 1 && providerNumber != 2)
    return nullptr;
  return std::make_unique<cDB_odbc>();
}
