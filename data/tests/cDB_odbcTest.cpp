// The ODBC wrapper and provider against SQLite's ODBC driver: the common contract, the wrapper's
// reading and writing rules, the faults it mends, table names and outside commands, and what the
// sqlite3 tool and the native provider read from a file written through ODBC.
#include "DbContractTests.h"
#include "OdbcTestEnvironment.h"
#include "QtTestFixture.h"
#include "Sqlite3Tool.h"

#include "DatabaseConnection.h"
#include "LibraryManagement.h"
#include "LibraryObjectList.h"
#include "LibraryStorage.h"
#include "MessageBox.h"
#include "OdbcWrapper.h"
#include "TraceCapture.h"
#include "cDB_odbc.h"
#include "cDB_sqlite.h"
#include "cMemBlob.h"
#include "cRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <tuple>
#include <stdexcept>
#include <thread>

namespace {

// The SQLite file of this test process behind the data source "MODELITH5" (written in capitals:
// the provider asks for "Modelith5"), and a data source whose server is missing and whose password
// must never show. Every test starts from an empty database.
std::filesystem::path SqliteSource()
{
  static const std::filesystem::path file = [] {
    const std::filesystem::path made = mdlt::testing::MakeTempDir("odbc-sqlite") / "lib.db3";
    odbctest::WriteDataSources(odbctest::SqliteSection("MODELITH5", made) +
                               "[Unreachable]\nDriver=MariaDB\nSOCKET=/nonexistent/socket\nUSER=root\n"
                               "PASSWORD=s3cr3t-Pa55\nDATABASE=none\n");
    return made;
  }();
  return file;
}

std::filesystem::path FreshSqliteSource()
{
  const std::filesystem::path file = SqliteSource();
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return file;
}

struct OdbcSqliteProvider {
  static std::unique_ptr<cDB> Open()
  {
    if (!odbctest::HaveFile(odbctest::kSqliteDriver))
      return nullptr;
    FreshSqliteSource();
    DatabaseProvider = 0; // the generic table form
    OdbcDataSourceName() = "Modelith5";
    auto db = std::make_unique<cDB_odbc>();
    if (!db->Connect())
      return nullptr;
    return db;
  }
  static std::string BinaryType() { return "BLOB"; }
  static bool CountsRows() { return false; } // the driver reports 0 rows for a query
};

} // namespace

namespace dbcontract {
INSTANTIATE_TYPED_TEST_SUITE_P(OdbcSqlite, DbContract, ::testing::Types<OdbcSqliteProvider>);
}

namespace {

// A Qt application: the library import runs under the wait cursor.
class OdbcSqlite : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    if (!odbctest::HaveFile(odbctest::kSqliteDriver))
      GTEST_SKIP() << "SQLite's ODBC driver (libsqliteodbc) is not installed";
    file = FreshSqliteSource();
    DatabaseProvider = 0; // the generic table form
    OdbcDataSourceName() = "Modelith5";
    ASSERT_TRUE(db.Connect());
  }

  // A raw statement on the provider's own data source, for the wrapper's cases.
  std::unique_ptr<CGOdbcStatement> Query(CGOdbcConnection &connection, const std::string &sql)
  {
    return connection.Query(sql);
  }

  mdlt::cScopedMessageBoxPresenter boxes{[this](const mdlt::cMessageBoxRequest &request) {
    shown.push_back(request.text);
    return mdlt::MessageBoxButtons(request.style).size() > 1 ? mdlt::IDYES : mdlt::IDOK;
  }};
  bool Shown(const std::string &part) const { return odbctest::AnyHolds(shown, part); }
  std::vector<std::string> shown;
  std::filesystem::path file;
  bool ready = !SqliteSource().empty(); // the data sources written before db makes its ODBC environment
  cDB_odbc db;
};

TEST(OdbcWrapperRules, ValueTypesAndFormats)
{
  struct Case {
    odbc::Small sqlType;
    odbc::ULen size;
    odbc::Small valueType;
    odbc::Len buffer;
    bool isLong;
  };
  const std::vector<Case> cases = {
      {odbc::kVarchar, 23, odbc::kCChar, 23 * 4 + 1, false}, {odbc::kChar, 1, odbc::kCChar, 5, false},
      {odbc::kVarchar, 0, odbc::kCChar, 0, true},            {odbc::kVarchar, 65535, odbc::kCChar, 0, true},
      {odbc::kDouble, 15, odbc::kCDouble, 8, false},         {odbc::kNumeric, 10, odbc::kCDouble, 8, false},
      {odbc::kInteger, 10, odbc::kCLong, 4, false},          {odbc::kBit, 1, odbc::kCLong, 4, false},
      {odbc::kTypeDate, 10, odbc::kCDate, 6, false},        {odbc::kTypeTimestamp, 19, odbc::kCTimestamp, 16, false},
      {odbc::kGuid, 36, odbc::kCGuid, 16, false},            {odbc::kLongVarBinary, 1 << 30, odbc::kCBinary, 0, true},
      {-402, 0, odbc::kCBinary, 0, true},                 {odbc::kLongVarChar, 100, odbc::kCChar, 0, true},
      {odbc::kVarBinary, 16, odbc::kCBinary, 0, true},     {odbc::kVarBinary, 0, odbc::kCBinary, 0, true},
      {odbc::kBinary, 1000000, odbc::kCBinary, 0, true},     {odbc::kBigint, 19, odbc::kCChar, 128, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.sqlType) + " size " + std::to_string(c.size));
    const CGOdbcValueType type = OdbcValueTypeOf(c.sqlType, c.size);
    EXPECT_EQ(type.valueType, c.valueType);
    EXPECT_EQ(type.bufferLength, c.buffer);
    EXPECT_EQ(type.isLong, c.isLong);
  }
  // Decimal digits from the driver build a format: clamped, so no digit count makes a bad one.
  EXPECT_EQ(OdbcDecimalFormat(2), "%.2f");
  EXPECT_EQ(OdbcDecimalFormat(-7), "%.0f");
  EXPECT_EQ(OdbcDecimalFormat(32767), "%.15f");
  EXPECT_EQ(CGOdbcEx::Wrapper(CGOdbcEx::kAllParamsBound).GetText(), "All parameters were already bound");
}

TEST(OdbcWrapperRules, TableNameOfTheQuery)
{
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT Ref FROM plain WHERE Ref = ?", "plain"},
      {"select * from   lower", "lower"},
      {"SELECT a FROM [with blanks] WHERE x", "with blanks"},
      {"SELECT a FROM `back``quote` LIMIT 0,1", "back`quote"},
      {"SELECT a FROM `semi; DROP TABLE victim; --` WHERE 1", "semi; DROP TABLE victim; --"},
      {"SELECT a FROM 'it''s'", "it's"},
      {"SELECT a FROM \"dq\"\"x\"", "dq\"x"},
      {"SELECT a FROM `unclosed", ""},
      {"SELECT 1", ""},
      {"SELECT a FROM ", ""},
      {"SELECT a FROMX FROM t2", "t2"},
  };
  for (const auto &[query, table] : cases)
    EXPECT_EQ(cDB_odbc::TableNameOfQuery(query), table) << query;
}

TEST(OdbcWrapperRules, OutsideCommandsAreOnePlainStatement)
{
  const std::vector<std::pair<std::string, bool>> cases = {
      {"INSERT INTO `t` VALUES ('a;b')", true},
      {"UPDATE t SET x = 'it''s' WHERE y = 1;", true},
      {"  -- note\nDELETE FROM t WHERE a = \"x;\" ; ; ", true},
      {"CREATE TABLE t2 (a INT)", true},
      {"CREATE UNIQUE INDEX i ON t (a)", true},
      {"DROP TABLE old", true},
      {"ALTER TABLE t ADD COLUMN c INT", true},
      {"INSERT INTO t VALUES (1); DROP TABLE t", false},
      {"INSERT INTO t VALUES (1) /* c */ ; -- x\n SELECT 1", false},
      {"COMMIT", false},
      {"START TRANSACTION", false},
      {"SET autocommit = 1", false},
      {"USE mysql", false},
      {"LOCK TABLES t WRITE", false},
      {"CREATE TRIGGER tr AFTER INSERT ON t FOR EACH ROW DELETE FROM u", false},
      {"CREATE VIEW v AS SELECT 1", false},
      {"GRANT ALL ON *.* TO x", false},
      {"LOAD DATA LOCAL INFILE '/etc/passwd' INTO TABLE t", false},
      {"SELECT * FROM t INTO OUTFILE '/tmp/x'", false},
      {"INSERT INTO t SELECT LOAD_FILE('/etc/passwd')", false},
      {"INSERT INTO t VALUES ('a\\'); DROP TABLE t; -- ')", false},
      {"/*!50000 DROP TABLE t */ SELECT 1", false},
      {"INSERT INTO t VALUES ('unclosed", false},
      {"", false},
      {" ; ", false},
      // Comments one server reads and another runs: "--x" is two minus signs on MySQL, '#' is
      // code on SQLite.
      {"SELECT 1 --1 INTO OUTFILE '/tmp/x'\n", false},
      {"DELETE FROM t WHERE a = 1 --x; DROP TABLE t\n", false},
      {"DELETE FROM t WHERE a = 1 # ; DROP TABLE t", false},
      {"DELETE FROM t WHERE a = 1 --\tnote", true},
      {"DELETE FROM t WHERE a = 1 --", true},
  };
  for (const auto &[command, allowed] : cases)
    EXPECT_EQ(cDB_odbc::IsPlainOutsideCommand(command), allowed) << command;
}

TEST_F(OdbcSqlite, ReadingFollowsTheColumnTypes)
{
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE n (k VARCHAR(8), num NUMERIC(10,2), d DATE, big BLOB)"), 0);
  std::vector<unsigned char> bytes(10000);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  ASSERT_NE(db.ExecuteSQL("INSERT INTO n VALUES ('one', 1.5, '2024-02-29', NULL)"), 0);
  ASSERT_TRUE(db.OpenRecordset("SELECT k, big FROM n"));
  mdlt::testing::cTraceCapture trace;
  ASSERT_TRUE(db.Edit());
  ASSERT_TRUE(db.PutColVal(1, bytes.data(), static_cast<int>(bytes.size())));
  ASSERT_TRUE(db.Update()) << trace.Text();
  db.CloseRecordset();

  CGOdbcConnection connection;
  connection.Connect("Modelith5");
  auto rows = connection.Query("SELECT k, num, d, big, NULL FROM n");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->Fetch(odbc::kFetchFirst), odbc::kSuccess);
  EXPECT_EQ(rows->GetDate(2).year, 2024);
  EXPECT_EQ(rows->GetDate(2).day, 29);
  EXPECT_THROW(rows->GetInt(2), CGOdbcEx);
  try {
    rows->GetInt(2);
  } catch (const CGOdbcEx &error) {
    EXPECT_EQ(error.GetText(), "Datatypes are incompatible");
    EXPECT_EQ(error.kind, 1);
  }
  EXPECT_TRUE(rows->GetColumn(3).isLong);
  const auto *back = static_cast<const unsigned char *>(rows->GetBytes(3));
  ASSERT_EQ(rows->GetLength(3), 10000);
  EXPECT_EQ(std::vector<unsigned char>(back, back + 10000), bytes);
  EXPECT_STREQ(rows->GetText(4), "(null)");
  EXPECT_THROW(rows->GetColumn(-1), CGOdbcEx);
  EXPECT_THROW(rows->GetColumn(5), CGOdbcEx);
  // Places in the row buffer are 8-byte aligned whatever lengths come before them.
  for (int i = 0; i < rows->ColumnCount(); ++i)
    EXPECT_EQ(rows->GetColumn(i).offset % 8, 0u) << i;
}

TEST_F(OdbcSqlite, ParametersAreDefinedOnceAndCutToTheirColumn)
{
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE p (a VARCHAR(23), b INTEGER, c DOUBLE)"), 0);
  CGOdbcConnection connection;
  connection.Connect("Modelith5");
  CGOdbcStatement insert(connection);
  insert.Prepare("INSERT INTO p VALUES (?, ?, ?)");
  ASSERT_EQ(insert.ParamCount(), 3);
  insert.DefineParam(0, odbc::kVarchar, odbc::kCChar, 24, 23, 0);
  insert.DefineParam(1, odbc::kInteger, odbc::kCLong, 4, 10, 0);
  EXPECT_THROW(insert.DefineParam(3, odbc::kDouble, odbc::kCDouble, 8, 15, 0), CGOdbcEx);
  insert.DefineParam(2, odbc::kDouble, odbc::kCDouble, 8, 15, 0);
  try {
    insert.DefineParam(0, odbc::kVarchar, odbc::kCChar, 24, 23, 0);
    ADD_FAILURE() << "a fourth definition was taken";
  } catch (const CGOdbcEx &error) {
    EXPECT_EQ(error.GetText(), "All parameters were already bound");
  }
  insert.SetText(0, "abcdefghijklmnopqrstuvwxyz0123"); // 30 characters
  insert.SetText(1, "42");
  insert.SetDouble(2, 2.25);
  EXPECT_THROW(insert.SetBytes(1, "x", 1), CGOdbcEx);
  insert.Execute();
  EXPECT_EQ(Sqlite3(file.string(), "SELECT a, b, c FROM p"), "abcdefghijklmnopqrstuvw|42|2.25\n");
}

// A driver that gives a longer value than the column's described size: the length is cut to the
// buffer (and traced) instead of reading past it; columns without a size are read as long data.
TEST_F(OdbcSqlite, ValuesLongerThanTheirBufferAreCut)
{
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE s (k VARCHAR(4), v VARCHAR(2), t TEXT)"), 0);
  const std::string longText(40, 'x');
  const std::string huge(20000, 'y');
  ASSERT_NE(db.ExecuteSQL("INSERT INTO s VALUES ('k', ?, ?)", {longText, huge}), 0);
  mdlt::testing::cTraceCapture trace;
  ASSERT_TRUE(db.OpenRecordset("SELECT v, t FROM s"));
  const std::string shortText = db.GetColVal(0);
  EXPECT_EQ(shortText, std::string(8, 'x')); // two characters of up to four bytes
  EXPECT_NE(trace.Text().find("cut to its buffer"), std::string::npos) << trace.Text();
  cMemBlob blob;
  ASSERT_TRUE(db.GetColVal(0, blob));
  EXPECT_EQ(blob.Size(), 8u);
  EXPECT_EQ(db.GetColVal(1), huge);
  db.CloseRecordset();
}

// A built query reads no more than it keeps: its rows and the one that tells too many, through a
// forward-only cursor, and a long value no further than the value limit. The cut of a short value
// is traced on the calling thread (the output window's), not on the worker.
TEST_F(OdbcSqlite, BuiltQueriesReadLittleAndTraceOnTheCallingThread)
{
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE s (v VARCHAR(2), t TEXT)"), 0);
  const std::string huge(200000, 'y');
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(db.ExecuteSQL("INSERT INTO s VALUES (?, ?)", {std::string(40, 'x'), huge}), 0);
  CGOdbcConnection connection;
  connection.Connect("Modelith5");
  CGOdbcStatement query(connection);
  query.LimitRead(2, 100);
  query.Prepare("SELECT t FROM s");
  query.Execute();
  ASSERT_TRUE(query.BindColumns());
  ASSERT_TRUE(query.GetColumn(0).isLong);
  int fetched = 0;
  while (odbc::Succeeded(query.Fetch(odbc::kFetchNext))) {
    ++fetched;
    EXPECT_EQ(query.GetLength(0), 100);
    query.ReleaseLongData();
  }
  EXPECT_EQ(fetched, 2);

  struct cThreadsSink : cOutputWindowSink {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    bool IsEmpty() const override { return true; }
    void Append(std::string_view text) override
    {
      if (text.find("cut to its buffer") == std::string_view::npos)
        return;
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
  } sink;
  mdlt::testing::cTraceCapture trace;
  cOutputWindowSink *previous = TraceOutput().SetOutputWindow(&sink);
  std::vector<std::string> rows;
  const int read = db.ReadBuiltQuery("SELECT v FROM s", {}, rows);
  TraceOutput().SetOutputWindow(previous);
  EXPECT_EQ(read, 1);
  EXPECT_EQ(rows, std::vector<std::string>(3, std::string(8, 'x')));
  EXPECT_EQ(sink.threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(OdbcSqlite, SmallBuffersAndMissingRows)
{
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE d (k VARCHAR(8) PRIMARY KEY, x DOUBLE)"), 0);
  ASSERT_NE(db.ExecuteSQL("INSERT INTO d VALUES ('a', 12.345)"), 0);
  ASSERT_TRUE(db.OpenRecordset("SELECT k, x FROM d"));
  char buffer[4] = {'#', '#', '#', '#'};
  ASSERT_TRUE(db.GetColVal(1, buffer, 4));
  EXPECT_STREQ(buffer, "12.");
  EXPECT_FALSE(db.GetColVal(1, buffer, 0));
  EXPECT_FALSE(db.GetColVal(1, buffer, -5));
  EXPECT_EQ(buffer[0], '1');

  // The row goes away behind the record set: the edit and the delete match nothing and say so.
  ASSERT_NE(db.ExecuteSQL("DELETE FROM d"), 0);
  mdlt::testing::cTraceCapture trace;
  ASSERT_TRUE(db.Edit());
  ASSERT_TRUE(db.PutColVal(1, 1.0));
  EXPECT_FALSE(db.Update());
  EXPECT_EQ(db.ChangedRows(), 0);
  EXPECT_NE(trace.Text().find("no row of d matched"), std::string::npos) << trace.Text();
  EXPECT_FALSE(db.Delete());
  db.CloseRecordset();

  // A record set of a table whose columns cannot name a row: no edit, no delete of every row.
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE b (data BLOB)"), 0);
  ASSERT_NE(db.ExecuteSQL("INSERT INTO b VALUES (x'0102')"), 0);
  ASSERT_NE(db.ExecuteSQL("INSERT INTO b VALUES (x'0304')"), 0);
  ASSERT_TRUE(db.OpenRecordset("SELECT data FROM b"));
  EXPECT_FALSE(db.Edit());
  EXPECT_FALSE(db.Delete());
  db.CloseRecordset();
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM b"), "2\n");
}

TEST_F(OdbcSqlite, OutsideCommandsRunOneStatementOnly)
{
  ASSERT_TRUE(db.CreateLibTable("victim", true));
  EXPECT_EQ(db.ExecuteOutsideCommand("INSERT INTO victim (Ref) VALUES ('A'); DROP TABLE victim"),
            cDB::kCommandRefused);
  EXPECT_EQ(db.ExecuteOutsideCommand("INSERT INTO victim (Ref) VALUES ('B')"), 1);
  EXPECT_EQ(db.ChangedRows(), 1);
  EXPECT_EQ(db.ExecuteOutsideCommand("INSERT INTO missing VALUES (1)"), 0);
  EXPECT_EQ(Sqlite3(file.string(), "SELECT Ref FROM victim"), "B\n");
}

TEST_F(OdbcSqlite, ExecuteSqlSeparatesFailureFromNoRows)
{
  EXPECT_EQ(db.ExecuteSQL("CREATE TABLE e (a INTEGER)"), -1);
  EXPECT_EQ(db.ExecuteSQL("UPDATE e SET a = 1"), -1);
  EXPECT_EQ(db.ChangedRows(), 0);
  EXPECT_EQ(db.ExecuteSQL("INSERT INTO e VALUES (?)", {"7"}), 1);
  mdlt::testing::cTraceCapture trace;
  EXPECT_EQ(db.ExecuteSQL("INSERT INTO nowhere VALUES (1)"), 0);
  EXPECT_NE(trace.Text().find("Execute SQL error"), std::string::npos);
}

// The library code stores objects through ODBC; sqlite3 and the native provider read them back.
TEST_F(OdbcSqlite, LibraryObjectsStoredThroughOdbcReadBackByTheOracles)
{
  ASSERT_TRUE(db.CreateLibTable("Chaises; \"x\" `y`", true));
  cDB *previous = SetDatabaseConnection(&db);
  std::vector<unsigned char> bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>((i * 31) >> 3);
  cMemBlob blob;
  blob.Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(StoreLibraryObject(true, "Chaises; \"x\" `y`", "CHAISE'1", blob, false), LibraryStoreResult::Stored);
  // Stored again unchanged: the edit matches its row (and the same bytes count as written).
  EXPECT_EQ(StoreLibraryObject(true, "Chaises; \"x\" `y`", "CHAISE'1", blob, false), LibraryStoreResult::Stored);
  SetDatabaseConnection(previous);
  db.Disconnect();

  std::string hex;
  for (unsigned char b : bytes) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  EXPECT_EQ(Sqlite3(file.string(), "SELECT Ref, hex(Data3D) FROM \"Chaises; \"\"x\"\" `y`\""), "CHAISE'1|" + hex + "\n");
  cDB_sqlite native(file.string());
  ASSERT_TRUE(native.Connect());
  ASSERT_TRUE(native.OpenRecordset("SELECT Ref, Data3D FROM " + native.QuoteIdentifier("Chaises; \"x\" `y`")));
  cMemBlob back;
  ASSERT_TRUE(native.GetColVal(1, back));
  EXPECT_EQ(back.Bytes(), bytes);
  native.CloseRecordset();
}

TEST_F(OdbcSqlite, DataSourceNamesIgnoreCaseAndPasswordsStayHidden)
{
  db.Disconnect();
  OdbcDataSourceName().clear();
  cDB_odbc upper;
  EXPECT_TRUE(upper.Connect());
  EXPECT_EQ(OdbcDataSourceName(), "Modelith5");
  EXPECT_TRUE(shown.empty());
  upper.Disconnect();

  // A data source that cannot connect: two boxes, false, and its password nowhere.
  OdbcDataSourceName() = "Unreachable";
  mdlt::testing::cTraceCapture trace;
  cDB_odbc absent;
  EXPECT_FALSE(absent.Connect());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("ODBC Connection error: DSN 'Unreachable' absent"), std::string::npos) << shown[0];
  for (const std::string &text : shown)
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
  EXPECT_EQ(trace.Text().find("s3cr3t"), std::string::npos);
}

TEST_F(OdbcSqlite, AccessDatabasesAreRefusedWithOneBox)
{
  DatabaseProvider = 2;
  cDB_odbc access;
  EXPECT_FALSE(access.Connect());
  EXPECT_EQ(shown.size(), 1u);
  std::vector<std::string> names;
  EXPECT_FALSE(access.ListFileTables("x.mdb", names));
  EXPECT_FALSE(access.ImportTable("x.mdb", "a", "b"));
  EXPECT_EQ(access.QuoteIdentifier("a]b"), "[a]]b]");
  DatabaseProvider = 1;
  EXPECT_EQ(access.QuoteIdentifier("a`b"), "`a``b`");
}

TEST_F(OdbcSqlite, ProviderNumberOneOpensTheOdbcProvider)
{
  db.Disconnect();
  CloseDatabaseConnection();
  int32_t one = 1;
  ASSERT_TRUE(RegWriteBinary("DB_PROVIDER", &one, 4));
  cDatabaseProviderFactory previous =
      SetOdbcProviderFactory(MakeOdbcProvider);
  EXPECT_TRUE(OpenDatabaseConnection());
  EXPECT_EQ(DatabaseProvider, 1);
  EXPECT_NE(dynamic_cast<cDB_odbc *>(DatabaseConnection()), nullptr);
  EXPECT_EQ(QuoteIdentifier("x"), "`x`");
  // The settings dialog's OK after a change of the database choice: the SQLite file again.
  int32_t zero = 0;
  ASSERT_TRUE(RegWriteBinary("DB_PROVIDER", &zero, 4));
  EXPECT_TRUE(ReopenDatabaseConnection());
  EXPECT_EQ(DatabaseProvider, 0);
  EXPECT_NE(dynamic_cast<cDB_sqlite *>(DatabaseConnection()), nullptr);
  ASSERT_TRUE(RegWriteBinary("DB_PROVIDER", &one, 4));
  EXPECT_TRUE(ReopenDatabaseConnection());
  EXPECT_NE(dynamic_cast<cDB_odbc *>(DatabaseConnection()), nullptr);
  CloseDatabaseConnection();
  SetOdbcProviderFactory(previous);
  RegWriteBinary("DB_PROVIDER", &zero, 4);
}

// Category clauses through the ODBC path: our reading of the clause decides, the server gets it
// written again (quoted columns, bound values). Before, ODBC libraries ran no category at all.
class OdbcCategories : public OdbcSqlite {
protected:
  void SetUp() override
  {
    OdbcSqlite::SetUp();
    if (IsSkipped())
      return;
    ASSERT_NE(db.ExecuteSQL("CREATE TABLE LIB3D (Ref VARCHAR(31) PRIMARY KEY, Data3D BLOB, PRIX REAL, NOTYPE, "
                            "\"Cat'\"\"x\" TEXT)"),
              0);
    const std::vector<std::vector<std::string>> rows = {
        {"BENCH", "10", "5"}, {"CHAIR", "50", "500"}, {"CHARLIE", "150", "7"}, {"CHEST", "200", ""},
        {"O'NEIL", "", ""},   {"100%", "", ""},       {"A]B", "", ""},        {"TABLE", "", ""}};
    for (const auto &row : rows)
      ASSERT_NE(db.ExecuteSQL("INSERT INTO LIB3D (Ref, PRIX, NOTYPE) VALUES (?, NULLIF(?, '') + 0, "
                              "CAST(NULLIF(?, '') AS INTEGER))",
                              row),
                0);
    ASSERT_NE(db.ExecuteSQL("UPDATE LIB3D SET \"Cat'\"\"x\" = 'x' WHERE Ref = 'TABLE'"), 0);
  }
  ObjectListResult Read(const std::string &clause, std::vector<std::string> &names)
  {
    cLibraryFilter filter;
    filter.kind = cLibraryFilter::Kind::Category;
    filter.clause = clause;
    filter.title = "category";
    return ReadLibraryObjectNames(db, "LIB3D", filter, names);
  }
  const std::vector<std::string> all{"100%", "A]B", "BENCH", "CHAIR", "CHARLIE", "CHEST", "O'NEIL", "TABLE"};
};

TEST_F(OdbcCategories, ClausesOfTheGrammarFilterAndOthersListNothing)
{
  struct Case {
    const char *clause;
    std::vector<std::string> names; // empty with `refused`: the unfiltered list
    bool refused = false;
  };
  const std::vector<Case> cases = {
      {"Ref LIKE 'CH%'", {"CHAIR", "CHARLIE", "CHEST"}},
      {"(Ref LIKE 'CH%') AND (TRUE)", {"CHAIR", "CHARLIE", "CHEST"}},
      {"ref = 'O''NEIL'", {"O'NEIL"}},
      {"[Ref] IN ('A]B', '100%', 'NONE')", {"100%", "A]B"}},
      {"PRIX BETWEEN 40 AND 160.5", {"CHAIR", "CHARLIE"}},
      {"NOT PRIX >= 100 OR PRIX IS NULL", {"100%", "A]B", "BENCH", "CHAIR", "O'NEIL", "TABLE"}},
      // A column without a type holds numbers: the value is bound as a number (as text it would
      // compare above every number and give CHAIR too).
      {"NOTYPE < 100", {"BENCH", "CHARLIE"}},
      {"[Cat'\"x] = 'x'", {"TABLE"}},
      {"`Cat'\"x` IS NOT NULL", {"TABLE"}},
      {"Ref NOT LIKE '%E%' AND Ref != 'A]B'", {"100%", "CHAIR"}},
      {"Ref = 'x'' OR ''1''=''1'", {}},
      {"(Ref) = 'BENCH' OR (PRIX) > -1e3 AND FALSE", {"BENCH"}},
      {"PRIX < 9223372036854775807 AND PRIX > 12345678901234.5", {}},
      // Numbers whose meaning would change on the way: beyond 64 bits (a double), or more
      // digits than a double holds (MySQL reads them as exact decimals).
      {"PRIX < 9223372036854775808", {}, true},
      {"PRIX > 0.1234567890123456", {}, true},
      {"PRIX > 1234567890123456e-3", {}, true},
      // Refused: received text that would run, or that servers read differently.
      {"1) OR 1=1; DROP TABLE LIB3D; --", {}, true},
      {"Ref = 'A'; DELETE FROM LIB3D", {}, true},
      {"Ref = 'A' --x\n OR 1=1", {}, true},
      {"Ref = 'A' -- x", {}, true},
      {"Ref = 'A' # OR 1=1", {}, true},
      {"Ref = 'A' /* x */ OR 1=1", {}, true},
      {"upper(Ref) = 'CHAIR'", {}, true},
      {"length(randomblob(2e9)) > 0", {}, true},
      {"Ref IN (SELECT Ref FROM LIB3D)", {}, true},
      {"(SELECT count(*) FROM LIB3D) > 0", {}, true},
      {"\"Ref\" = 'CHAIR'", {}, true},
      {"Ref = 'it\\' OR 1=1 OR ''='", {}, true},
      {"Ref = 'A' || 'B'", {}, true},
      {"LIB3D.Ref = 'CHAIR'", {}, true},
      {"Nope = 1", {}, true},
      {"Ref LIKE 'CH%' ESCAPE '!'", {}, true},
      {"Ref = x'41'", {}, true},
      {"Ref = 0x41", {}, true},
      {"[unclosed = 'A'", {}, true},
      {"Ref = 'unclosed", {}, true},
      {"Ref IN ()", {}, true},
      {"Ref BETWEEN 'A'", {}, true},
      {"", {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.clause);
    mdlt::testing::cTraceCapture trace;
    std::vector<std::string> names;
    const ObjectListResult result = Read(c.clause, names);
    if (c.refused) {
      EXPECT_EQ(result, ObjectListResult::Refused);
      EXPECT_TRUE(names.empty()) << "a refused category lists nothing, not every object";
      EXPECT_EQ(trace.Count("nothing is listed"), 1) << trace.Text();
    } else {
      EXPECT_EQ(result, ObjectListResult::Listed) << trace.Text();
      EXPECT_EQ(names, c.names);
    }
  }
  // Nesting beyond the grammar's depth is refused, not followed down the stack.
  std::vector<std::string> names;
  EXPECT_EQ(Read(std::string(40, '(') + "TRUE" + std::string(40, ')'), names), ObjectListResult::Refused);
  EXPECT_EQ(Read(std::string(30, '(') + "TRUE" + std::string(30, ')'), names), ObjectListResult::Listed);
  EXPECT_TRUE(shown.empty()) << shown.front();
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM LIB3D"), "8\n");
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM sqlite_master"), "2\n"); // the table and its key
}

TEST_F(OdbcCategories, BuiltQueriesEndAtTheirRowAndTimeLimits)
{
  cDB_odbc::OutsideLimits limits;
  const int usualMs = limits.queryMs;
  limits.rows = 3;
  db.SetOutsideLimits(limits);
  std::vector<std::string> names;
  EXPECT_EQ(Read("Ref LIKE 'C%'", names), ObjectListResult::Listed);
  EXPECT_EQ(names.size(), 3u);
  mdlt::testing::cTraceCapture trace;
  EXPECT_EQ(Read("Ref > ''", names), ObjectListResult::Refused);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(trace.Count("more than 3 rows"), 1) << trace.Text();
  // A query without end (SQLite's driver has no query timeout of its own) is cancelled. The short
  // limit holds for it alone: the ordinary reads keep the usual one on a slow machine.
  limits.queryMs = 300;
  db.SetOutsideLimits(limits);
  std::vector<std::string> rows{"stale"};
  EXPECT_EQ(db.ReadBuiltQuery("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                              "SELECT x FROM c WHERE x < 0",
                              {}, rows),
            0);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(trace.Count("ODBC query stopped at its time limit"), 1) << trace.Text();
  limits.queryMs = usualMs;
  db.SetOutsideLimits(limits);
  EXPECT_EQ(Read("Ref LIKE 'T%'", names), ObjectListResult::Listed) << "the connection serves on";
  EXPECT_EQ(names, std::vector<std::string>{"TABLE"});
}

// The update's commands through ODBC: a command that never ends used to hold the studio; now it
// ends at its time limit or at the user's cancel, and the whole update rolls back.
TEST_F(OdbcCategories, UpdateCommandsEndAtTheirTimeLimitOrCancelAndRollBack)
{
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE _SQL_ (REF VARCHAR(31), SQLCMD VARCHAR(1023))"), 0);
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE NOTES (T)"), 0);
  const auto command = [&](const std::string &ref, const std::string &sql) {
    ASSERT_NE(db.ExecuteSQL("INSERT INTO _SQL_ (REF, SQLCMD) VALUES (?, ?)", {ref, sql}), 0);
  };
  command("1", "DELETE FROM LIB3D");
  command("2", "INSERT INTO NOTES SELECT x FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
               "SELECT x FROM c) WHERE x < 0");
  command("3", "INSERT INTO NOTES VALUES ('never')");
  cDB_odbc::OutsideLimits limits;
  limits.commandMs = 300;
  db.SetOutsideLimits(limits);
  EXPECT_FALSE(RunDatabaseUpdate(db, "x.db3"));
  EXPECT_TRUE(Shown("Update failed at 2"));
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM LIB3D"), "8\n");

  // The user's cancel while command 2 runs (no time limit to speak of). What the cancel's message
  // handling asks of the connection meanwhile fails instead of running beside the command.
  limits.commandMs = 600'000;
  db.SetOutsideLimits(limits);
  shown.clear();
  int asked = 0;
  std::string name;
  int type = 0;
  const std::vector<std::pair<const char *, std::function<bool()>>> reentries = {
      {"OpenRecordset", [&] { return db.OpenRecordset("SELECT Ref FROM LIB3D"); }},
      {"ExecuteSQL", [&] { return db.ExecuteSQL("DELETE FROM NOTES") != 0; }},
      {"CommitTransaction", [&] { return db.CommitTransaction(); }},
      {"RollbackTransaction", [&] { return db.RollbackTransaction(); }},
      {"BeginTransaction", [&] { return db.BeginTransaction(); }},
      {"SendTablesToCB", [&] { return db.SendTablesToCB({}, 0) > 0; }},
      {"GetTableName", [&] { return db.GetTableName(0, name); }},
      {"GetThColumnName", [&] { return db.GetThColumnName(0, "LIB3D", name); }},
      {"GetColumnSqlType", [&] { return db.GetColumnSqlType("LIB3D", "Ref", type); }},
      {"CreateLibTable", [&] { return db.CreateLibTable("NEWLIB", true); }},
  };
  std::vector<std::string> reentered, order;
  EXPECT_FALSE(RunDatabaseUpdate(
      db, "x.db3", [&](const std::string &ref) { order.push_back(ref); },
      [&] {
        // Asked once before command 2 starts, then while it runs.
        if (order.size() == 2 && ++asked == 2)
          for (const auto &[call, run] : reentries)
            if (run())
              reentered.push_back(call);
        return asked > 3;
      }));
  EXPECT_EQ(reentered, std::vector<std::string>{});
  EXPECT_TRUE(Shown("Update cancelled"));
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM LIB3D"), "8\n");
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM NOTES"), "0\n");
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM sqlite_master WHERE name = 'NEWLIB'"), "0\n");

  // A disconnect asked meanwhile (the settings' database choice changed) cancels the command and
  // waits for its worker before the connection goes; nothing of the update stays.
  shown.clear();
  asked = 0;
  order.clear();
  EXPECT_FALSE(RunDatabaseUpdate(
      db, "x.db3", [&](const std::string &ref) { order.push_back(ref); },
      [&] {
        if (order.size() == 2 && ++asked == 2)
          db.Disconnect();
        return asked >= 2;
      }));
  EXPECT_FALSE(db.IsConnected());
  EXPECT_TRUE(Shown("Update cancelled"));
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM LIB3D"), "8\n");
  ASSERT_TRUE(db.Connect());

  // A stop check that throws while command 2 runs ends it as a failure (before, the worker
  // was left joinable and the program ended); nothing of the update stays.
  shown.clear();
  asked = 0;
  order.clear();
  EXPECT_FALSE(RunDatabaseUpdate(
      db, "x.db3", [&](const std::string &ref) { order.push_back(ref); },
      [&]() -> bool {
        if (order.size() == 2 && ++asked == 2)
          throw std::runtime_error("the check failed");
        return false;
      }));
  EXPECT_TRUE(Shown("Update failed at 2"));
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM LIB3D"), "8\n");
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM NOTES"), "0\n");

  // A trigger would stay behind the update: refused, nothing runs.
  ASSERT_NE(db.ExecuteSQL("UPDATE _SQL_ SET SQLCMD = ? WHERE REF = '2'",
                          {"CREATE TRIGGER t AFTER INSERT ON NOTES BEGIN DELETE FROM LIB3D; END"}),
            0);
  shown.clear();
  EXPECT_FALSE(RunDatabaseUpdate(db, "x.db3"));
  EXPECT_TRUE(Shown("Update refused"));
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "0\n");
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM LIB3D"), "8\n");

  ASSERT_NE(db.ExecuteSQL("DELETE FROM _SQL_ WHERE REF = '2'"), 0);
  shown.clear();
  EXPECT_TRUE(RunDatabaseUpdate(db, "x.db3"));
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM LIB3D"), "0\n");
  EXPECT_EQ(Sqlite3(file.string(), "SELECT T FROM NOTES"), "never\n");
}

// A table of an SQLite file (an update's _SQL_) copied into the ODBC database: before, the ODBC
// provider had no import and the libraries dialog's update answered "not possible". Every value
// arrives as it was (quotes, a 2^53 + 1 integer, bytes), bound; each column keeps a type that
// holds all its values (a text longer than its declared VARCHAR is not cut); an existing table is
// left alone; the imported commands then run as an update.
TEST_F(OdbcSqlite, TablesOfAnSqliteFileAreCopiedWithTheirValuesAndRunAsAnUpdate)
{
  const auto update = file.parent_path() / "update.db3";
  ASSERT_TRUE(odbctest::MakeSqliteFile(
      update, "CREATE TABLE _sql_ (REF VARCHAR(31), SQLCMD VARCHAR(1023), \"o'dd\"\"x\" VARCHAR(3), MIXED, "
              "N INTEGER, R REAL, B BLOB, E TEXT NOT NULL DEFAULT '', NUM NUMERIC, W POINT CHAR(3), Z VARCHAR(3));"
              "INSERT INTO _sql_ (REF, SQLCMD, \"o'dd\"\"x\", MIXED, N, R, B, NUM, W, Z) VALUES "
              "('2', 'INSERT INTO NOTES VALUES (''it''''s'')', 'longer', 7, 9007199254740993, 0.5, x'00ff27', "
              "9007199254740993, 'ab', 'ab' || char(0) || 'cdef'), "
              "('1', 'CREATE TABLE NOTES (T TEXT)', NULL, 'text', NULL, NULL, NULL, 0.5, 123456, NULL);"));
  ASSERT_TRUE(db.ImportTable(update.string(), "_SQL_", "_SQL_"));
  EXPECT_EQ(Sqlite3(file.string(), "SELECT REF, SQLCMD, \"o'dd\"\"x\", typeof(MIXED), MIXED, N, R, hex(B), "
                                   "quote(E) FROM _SQL_ ORDER BY REF"),
            "1|CREATE TABLE NOTES (T TEXT)||text|text||||''\n"
            "2|INSERT INTO NOTES VALUES ('it''s')|longer|text|7|9007199254740993|0.5|00FF27|''\n");
  // Integers beyond 2^53 beside reals, a number among short texts, a text with a NUL longer than
  // its characters up to it: each kept whole.
  EXPECT_EQ(Sqlite3(file.string(), "SELECT NUM, W, length(CAST(Z AS BLOB)) FROM _SQL_ ORDER BY REF"),
            "0.5|123456|\n9007199254740993|ab|7\n");
  EXPECT_EQ(Sqlite3(file.string(),
                    "SELECT group_concat(type || ':' || \"notnull\", ',') FROM pragma_table_info('_SQL_')"),
            "VARCHAR(31):0,VARCHAR(1023):0,TEXT:0,TEXT:0,INTEGER:0,REAL:0,BLOB:0,TEXT:1,TEXT:0,TEXT:0,TEXT:0\n");

  struct Case {
    const char *why;
    std::string file, source, target;
  };
  const std::vector<Case> refused = {
      {"the table exists", update.string(), "_sql_", "_sql_"},
      {"no such table", update.string(), "NOTES", "fresh"},
      {"no such file", (file.parent_path() / "missing.db3").string(), "_SQL_", "fresh"},
      {"a folder", file.parent_path().string(), "_SQL_", "fresh"},
      {"no name", update.string(), "_SQL_", ""}};
  for (const Case &c : refused) {
    EXPECT_FALSE(db.ImportTable(c.file, c.source, c.target)) << c.why;
    EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM _SQL_"), "2\n") << c.why;
    EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM sqlite_master WHERE name = 'fresh'"), "0\n") << c.why;
  }

  ASSERT_TRUE(RunDatabaseUpdate(db, update.string())) << (shown.empty() ? "" : shown.back());
  EXPECT_EQ(Sqlite3(file.string(), "SELECT T FROM NOTES"), "it's\n");
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM sqlite_master WHERE name = '_SQL_'"), "0\n");
}

// The libraries dialog's import into an ODBC library, as into an SQLite one: the other file's
// tables listed (read as the copy reads it), a new library copied, a library of both dimensions
// merged after the question with the code 32, one of no common dimension refused, and a copy that
// failed for another reason (no such table, no database) asks nothing. Before, the ODBC provider
// listed no table, so the dialog could not import at all.
TEST_F(OdbcSqlite, LibrariesOfAnSqliteFileAreListedThenCopiedOrMerged)
{
  const auto other = file.parent_path() / "other.db3";
  ASSERT_TRUE(odbctest::MakeSqliteFile(other, "CREATE TABLE SOFAS (Ref VARCHAR(31) PRIMARY KEY, Data3D BLOB);"
                                              "INSERT INTO SOFAS VALUES ('NEW', x'01020304'), ('BOTH', x'0a0b');"
                                              "CREATE TABLE \"it's\" (T TEXT); CREATE VIEW SEEN AS SELECT 1;"));
  const auto junk = file.parent_path() / "junk.db3";
  mdlt::testing::WriteFileBytes(junk, "not a database");
  std::vector<std::string> names{"left over"};
  ASSERT_TRUE(db.ListFileTables(other.string(), names));
  EXPECT_EQ(names, (std::vector<std::string>{"SOFAS", "it's"}));
  for (const auto &nothing : {junk, file.parent_path() / "missing.db3", file.parent_path()}) {
    names = {"left over"};
    shown.clear();
    EXPECT_FALSE(db.ListFileTables(nothing.string(), names)) << nothing;
    EXPECT_TRUE(names.empty()) << nothing;
    // One box, the connection error with the reader's reason.
    ASSERT_EQ(shown.size(), 1u) << nothing;
    EXPECT_EQ(shown[0].rfind("ODBC connection error\n", 0), 0u) << shown[0];
    EXPECT_GT(shown[0].size(), std::string("ODBC connection error\n\n").size()) << shown[0];
    EXPECT_EQ(shown[0].back(), '\n') << shown[0];
  }
  shown.clear();

  EXPECT_TRUE(ImportLibraryFile(db, other.string(), "SOFAS", ""));
  EXPECT_EQ(Sqlite3(file.string(), "SELECT Ref, hex(Data3D) FROM SOFAS ORDER BY Ref"), "BOTH|0A0B\nNEW|01020304\n");
  EXPECT_TRUE(shown.empty());
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE MIXED (Ref VARCHAR(31) PRIMARY KEY, Data2D BLOB, Data3D BLOB)"), 0);
  ASSERT_NE(db.ExecuteSQL("INSERT INTO MIXED VALUES ('BOTH', x'22', x'33'), ('OLD', x'44', x'55')"), 0);
  EXPECT_TRUE(ImportLibraryFile(db, other.string(), "sofas", "MIXED"));
  EXPECT_TRUE(Shown("La biblioth\xC3\xA8que [MIXED] (32D) existe d\xC3\xA9ja."));
  EXPECT_EQ(Sqlite3(file.string(), "SELECT Ref, hex(Data2D), hex(Data3D) FROM MIXED ORDER BY Ref"),
            "BOTH|22|0A0B\nNEW||01020304\nOLD|44|55\n");
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM sqlite_master WHERE name = 'imported_table_temp'"), "0\n");

  ASSERT_TRUE(db.CreateLibTable("PLANS", false));
  shown.clear();
  EXPECT_FALSE(ImportLibraryFile(db, other.string(), "SOFAS", "PLANS"));
  EXPECT_TRUE(Shown("incompatibles"));
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM PLANS"), "0\n");
  // A copy that fails for another reason asks nothing: no such table says nothing, a file that is
  // no database says so once, as its listing fails.
  for (const auto &[from, table, boxes] : {std::tuple{other, "NO_SUCH", 0u}, std::tuple{junk, "SOFAS", 1u}}) {
    shown.clear();
    EXPECT_FALSE(ImportLibraryFile(db, from.string(), table, "MIXED")) << table;
    ASSERT_EQ(shown.size(), boxes) << table;
    if (boxes) {
      EXPECT_EQ(shown[0].rfind("ODBC connection error\n", 0), 0u) << shown[0];
    }
  }
  EXPECT_EQ(Sqlite3(file.string(), "SELECT count(*) FROM MIXED"), "3\n");
}

} // namespace
