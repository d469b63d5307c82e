// The SQLite provider: the common contract, its own operations, the provider choice, and what the
// sqlite3 command-line tool reads from a file it wrote.
#include "DbContractTests.h"
#include "Sqlite3Tool.h"

#include "DatabaseConnection.h"
#include "MessageBox.h"
#include "TraceCapture.h"
#include "Paths.h"
#include "TestEnvironment.h"
#include "cDB_sqlite.h"
#include "cRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

namespace {

// Traits the typed contract suite is run with: a way to get a connected database, the type name
// expected for binary columns, and whether rows can be counted.
struct SqliteProvider {
  static std::unique_ptr<cDB> Open()
  {
    // The counter lives as long as the process, so the first call asks for the folder name
    // "sqlite1", the next for "sqlite2", and no two contract tests share a name.
    static int count = 0;
    auto db = std::make_unique<cDB_sqlite>(
        (mdlt::testing::MakeTempDir("sqlite" + std::to_string(++count)) / "lib.db3").string());
    // A failed connect comes back as a null pointer, so a caller never receives a provider that is
    // not connected.
    if (!db->Connect())
      return nullptr;
    return db;
  }
  static std::string BinaryType() { return "BLOB"; }
  static bool CountsRows() { return true; }
};

} // namespace

namespace dbcontract {
// GoogleTest wants the instantiation in the namespace of the suite itself, which is why dbcontract
// is opened here. SqliteProvider is still found, because names of the unnamed namespace are
// visible in the scope around it.
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, DbContract, ::testing::Types<SqliteProvider>);
}

namespace {

// Collects the provider's trace lines.
class TraceLines : public mdlt::testing::cTraceCapture {
public:
  // The lines are not cleared between checks, so a fragment traced by an earlier step still
  // counts. Tests with several checks on one capture therefore look for a different text each
  // time.
  bool Saw(std::string_view fragment) { return Count(fragment) > 0; }
};

// Gives each test a connected database in a folder of its own; tests that need a second file or a
// second connection build its path from the same folder.
class SqliteProviderTest : public ::testing::Test {
protected:
  std::filesystem::path folder = mdlt::testing::MakeTempDir("sqlite-provider");
  // Members are initialised in the order they are declared, so folder has to stay above db, whose
  // path is built from it.
  cDB_sqlite db{(folder / "main.db3").string()};
  void SetUp() override { ASSERT_TRUE(db.Connect()); }

  // Lists table names with mode 0, the one that also reports tables that are no library, such as
  // _CATEGORY_. The library modes 1 and 2 are used further down.
  std::vector<std::string> Tables()
  {
    std::vector<std::string> names;
    db.SendTablesToCB([&](const std::string &n) { names.push_back(n); }, 0);
    return names;
  }
};

TEST_F(SqliteProviderTest, NewFileGetsTheCategoryTableAndAnExistingFileIsUsedAsItIs)
{
  EXPECT_EQ(Tables(), std::vector<std::string>{"_CATEGORY_"});
  // A schema statement that works gives a result above 0, and a failed one gives 0, so the result
  // serves as a success test as well.
  ASSERT_GT(db.ExecuteSQL("DROP TABLE _CATEGORY_"), 0);
  db.Disconnect();
  // The missing table tells the two cases apart: if Connect made the schema at every opening,
  // _CATEGORY_ would be back in the list below.
  cDB_sqlite again((folder / "main.db3").string());
  ASSERT_TRUE(again.Connect());
  std::vector<std::string> names;
  again.SendTablesToCB([&](const std::string &n) { names.push_back(n); }, 0);
  EXPECT_TRUE(names.empty());
}

TEST_F(SqliteProviderTest, OnlyOneStatementRunsPerCallWithValues)
{
  ASSERT_TRUE(db.CreateLibTable("LIB", true));
  TraceLines trace;
  // The first statement is valid and has its value, so only the DROP after the semicolon can be
  // the reason for the refusal.
  EXPECT_FALSE(db.OpenRecordset("SELECT Ref FROM LIB WHERE Ref = ?; DROP TABLE LIB", {"X"}));
  EXPECT_EQ(db.ExecuteSQL("DELETE FROM LIB WHERE Ref = ?; DROP TABLE LIB", {"X"}), 0);
  // 2 is the answer for a table with Ref and Data3D, 0 the answer for no library. Getting 2 here
  // shows that neither call above dropped LIB.
  EXPECT_EQ(db.CheckTableDesign("LIB"), 2);
  EXPECT_TRUE(trace.Saw("a second statement"));
  // A value count that does not match the markers runs nothing either.
  EXPECT_FALSE(db.OpenRecordset("SELECT Ref FROM LIB WHERE Ref = ?", {}));
  // Only blanks and a remark follow the semicolon, so there is no second statement. LIB is empty,
  // so true means that the query ran, not that it found a row.
  EXPECT_TRUE(db.OpenRecordset("SELECT Ref FROM LIB WHERE Ref = ?;  -- trailing remark", {"X"}));
}

TEST_F(SqliteProviderTest, FailuresAreTracedWithTheirTexts)
{
  TraceLines trace;
  EXPECT_FALSE(db.OpenRecordset("SELEKT nonsense"));
  EXPECT_TRUE(trace.Saw("SQLite error : "));
  // The open above failed, so there is no record set and even column 0 is out of range.
  EXPECT_FALSE(db.PutColVal(0, 1));
  EXPECT_TRUE(trace.Saw("SQ Error : Try to bind out of parameters indices !"));
  // Neither AddNew nor a current row came before, so Update has no record to write; Delete below
  // fails for the same reason.
  EXPECT_FALSE(db.Update());
  EXPECT_TRUE(trace.Saw("SQ Error : Call Update() on invalid record position !"));
  EXPECT_FALSE(db.Delete());
  EXPECT_TRUE(trace.Saw("SQ Error : Calls Delete() on invalid record !"));
  EXPECT_EQ(db.ExecuteSQL("DROP TABLE nothing_here"), 0);
  EXPECT_TRUE(trace.Saw("SQ Error ExecuteSQL: "));
  // The lookup needs an open record set, so that -1 can only come from the unknown name.
  ASSERT_TRUE(db.OpenRecordset("SELECT 1 AS one"));
  EXPECT_EQ(db.GetColNum("two"), -1);
  // The line names no column: it is the same whatever was asked for.
  EXPECT_TRUE(trace.Saw("SQ Error : GetColNum(name) - 'name' not found !"));
  int64_t time = 0;
  // Column 0 holds the plain number 1, and the int64_t overload reports failure for it.
  EXPECT_FALSE(db.GetColVal(0, time));
}

TEST_F(SqliteProviderTest, AddNewWritesOnlyTheColumnsGiven)
{
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE T (K TEXT PRIMARY KEY, A INTEGER DEFAULT 42, B TEXT)"), 0);
  // The table is still empty; the query is opened for its column list, which gives AddNew and
  // PutColVal their column numbers.
  ASSERT_TRUE(db.OpenRecordset("SELECT K, A, B FROM T"));
  ASSERT_TRUE(db.AddNew());
  // Only K is put. If Update also wrote A and B as NULL, the default 42 would be lost.
  ASSERT_TRUE(db.PutColVal(0, "only"));
  ASSERT_TRUE(db.Update());
  db.CloseRecordset();
  ASSERT_TRUE(db.OpenRecordset("SELECT A, B FROM T WHERE K = ?", {"only"}));
  EXPECT_EQ(db.GetColVal(0), "42"); // the default survived: A was not named
  EXPECT_TRUE(db.IsColValNull(1));
  // These are SQLite's own codes for a stored value, 1 for an integer and 5 for NULL. They are a
  // different set from the codes for declared types in the next test.
  EXPECT_EQ(db.GetColType(0), 1);
  EXPECT_EQ(db.GetColType(1), 5);
}

TEST_F(SqliteProviderTest, DeclaredColumnTypesAreClassified)
{
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE T (a VARCHAR(23), b INTEGER, c REAL, d FLOAT(8), e TEXT, f CHAR(4), g BLOB)"), 0);
  // This record set stays open during the lookups below, to show that they do not replace it.
  ASSERT_TRUE(db.OpenRecordset("SELECT 7 AS seven"));
  // Expected codes: 1 for INTEGER, 2 for REAL and FLOAT, 3 for TEXT and CHAR, 4 for BLOB. 0 stands
  // both for VARCHAR and for a column that does not exist. The capital "B" finds column b, so the
  // case of the name does not matter.
  const std::vector<std::pair<const char *, int>> cases = {{"a", 0}, {"B", 1}, {"c", 2}, {"d", 2},
                                                           {"e", 3}, {"f", 3}, {"g", 4}, {"zz", 0}};
  for (const auto &[column, expected] : cases) {
    // Starting at -1 proves that the call writes the type even when it returns false, as it does
    // for "a" and "zz".
    int type = -1;
    // The result is false whenever the code is 0, so it cannot tell a VARCHAR column from a
    // missing one.
    EXPECT_EQ(db.GetColumnSqlType("T", column, type), expected != 0) << column;
    EXPECT_EQ(type, expected) << column;
  }
  EXPECT_TRUE(db.IsOpen()); // the pragma left the record set alone
  EXPECT_EQ(db.GetColVal(0), "7");
}

TEST_F(SqliteProviderTest, ImportCopiesATableUnderAQuotedNewName)
{
  const std::filesystem::path otherFile = folder / "other.db3";
  {
    // The inner block closes this connection before the import opens the file from the other side.
    cDB_sqlite other(otherFile.string());
    ASSERT_TRUE(other.Connect());
    // ChairsNote contains the table's name on purpose: an import that renamed by replacing text
    // throughout the CREATE statement would change the column too.
    ASSERT_GT(other.ExecuteSQL("CREATE TABLE Chairs (Ref VARCHAR(31) NOT NULL PRIMARY KEY, Data3D BLOB, "
                               "ChairsNote TEXT)"),
              0);
    ASSERT_GT(other.ExecuteSQL("INSERT INTO Chairs VALUES ('A', x'0102', 'n1'), ('B', x'03', 'n2')"), 0);
  }
  // The quote inside the name would end a quoted identifier early, and the rest would then run as
  // a DROP. It stays part of the name only if each inner quote is doubled.
  const std::string hostile = "new\"; DROP TABLE _CATEGORY_; --";
  // The source is asked for as "CHAIRS" although the table is Chairs, so it is found whatever the
  // case.
  ASSERT_TRUE(db.ImportTable(otherFile.string(), "CHAIRS", hostile));
  EXPECT_EQ(db.CheckTableDesign(hostile), 2);
  EXPECT_EQ(db.CheckTableDesign("_CATEGORY_"), 0); // still there, still no library
  std::string column;
  // Columns count from 0: Ref is 0, Data3D is 1, ChairsNote is 2.
  ASSERT_TRUE(db.GetThColumnName(2, hostile, column));
  EXPECT_EQ(column, "ChairsNote"); // a column holding the source name keeps its name
  ASSERT_TRUE(db.OpenRecordset("SELECT Ref FROM " + db.QuoteIdentifier(hostile) + " ORDER BY Ref"));
  EXPECT_EQ(db.GetRecordCount(), 2);
  db.CloseRecordset();
  ASSERT_TRUE(db.ExecuteSQL("INSERT INTO " + db.QuoteIdentifier(hostile) + " (Ref) VALUES (?)", {"C"}));
  // The same Ref a second time can fail only if the key was copied with the table. A copy made
  // with CREATE TABLE AS SELECT would have no key and would accept it.
  EXPECT_EQ(db.ExecuteSQL("INSERT INTO " + db.QuoteIdentifier(hostile) + " (Ref) VALUES (?)", {"C"}), 0)
      << "the primary key came along";

  // Failures are reported, and a failed import leaves no half table behind.
  EXPECT_FALSE(db.ImportTable(otherFile.string(), "CHAIRS", hostile)); // exists already
  EXPECT_FALSE(db.ImportTable(otherFile.string(), "TABLES", "fresh"));  // no such source
  EXPECT_FALSE(db.ImportTable((folder / "missing.db3").string(), "Chairs", "fresh2"));
  // SQLite by default creates a file that it is asked to open or attach and does not find, so a
  // failed import could leave an empty one behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.db3"));
  EXPECT_EQ(db.CheckTableDesign("fresh"), 0);
  // The other file is detached again.
  EXPECT_EQ(db.ExecuteSQL("SELECT * FROM to_import.sqlite_master"), 0);

  std::vector<std::string> names;
  ASSERT_TRUE(db.ListFileTables(otherFile.string(), names));
  // _CATEGORY_ is listed because connecting to the new file above created it there too.
  EXPECT_EQ(names, (std::vector<std::string>{"Chairs", "_CATEGORY_"}));
  EXPECT_FALSE(db.ListFileTables((folder / "none.db3").string(), names));
}

// The change stamp stays while the database is only read, and moves with every change of a row
// or a table: through this connection (inside a transaction too), through another one, and with a
// new opening of the same file.
TEST_F(SqliteProviderTest, TheChangeStampMovesWithEveryChangeOfRowsOrTables)
{
  ASSERT_TRUE(db.ExecuteSQL("CREATE TABLE A (Ref TEXT, Data3D BLOB)"));
  ASSERT_TRUE(db.ExecuteSQL("CREATE TABLE B (Ref TEXT, Data3D BLOB)"));
  ASSERT_TRUE(db.ExecuteSQL("INSERT INTO A (Ref) VALUES ('ONE')"));
  // A second connection to the same file, since a stamp has to notice changes made elsewhere as
  // well as those made through db.
  cDB_sqlite other{db.DatabaseFile()};
  ASSERT_TRUE(other.Connect());
  // Succeeds only if a row was really there to read. The record set is closed each time, so that
  // no open read stands in the way of the writes that follow.
  const auto ReadAndClose = [](cDB &connection) {
    const bool read = connection.OpenRecordset("SELECT Ref FROM A") && !connection.IsEOF();
    connection.CloseRecordset();
    return read;
  };
  // One step and whether the stamp must move for it. The steps build on each other, for example
  // the delete removes the row TWO that the insert added, so their order matters.
  struct Case {
    const char *what;
    std::function<bool()> act;
    bool moves;
  };
  const Case cases[] = {
      {"a read", [&] { return ReadAndClose(db); }, false},
      {"a read by the other connection", [&] { return ReadAndClose(other); }, false},
      {"an insert", [&] { return db.ExecuteSQL("INSERT INTO A (Ref) VALUES ('TWO')") > 0; }, true},
      {"an update", [&] { return db.ExecuteSQL("UPDATE A SET Data3D = x'01' WHERE Ref = 'ONE'") > 0; }, true},
      {"a delete", [&] { return db.ExecuteSQL("DELETE FROM A WHERE Ref = 'TWO'") > 0; }, true},
      {"an update of the other connection", [&] { return other.ExecuteSQL("UPDATE A SET Data3D = x'02'") > 0; }, true},
      {"an insert of the other connection", [&] { return other.ExecuteSQL("INSERT INTO B (Ref) VALUES ('X')") > 0; }, true},
      {"tables swapped by name", [&] {
         // A and B have the same columns, so after the three renames the schema looks alike and no
         // row was written, yet the name A now leads to other rows.
         return db.ExecuteSQL("ALTER TABLE A RENAME TO C") && db.ExecuteSQL("ALTER TABLE B RENAME TO A") &&
                db.ExecuteSQL("ALTER TABLE C RENAME TO B");
       }, true},
      {"tables swapped by the other connection", [&] {
         return other.ExecuteSQL("ALTER TABLE A RENAME TO C") && other.ExecuteSQL("ALTER TABLE B RENAME TO A") &&
                other.ExecuteSQL("ALTER TABLE C RENAME TO B");
       }, true},
      {"a write inside a transaction", [&] {
         // The stamp has to move before the commit, because this connection already sees its own
         // change. The commit in the next step then changes nothing more for it.
         return db.BeginTransaction() && db.ExecuteSQL("UPDATE A SET Data3D = x'03'") > 0;
       }, true},
      {"its commit", [&] { return db.CommitTransaction(); }, false},
      {"a new opening", [&] { db.Disconnect(); return db.Connect(); }, true},
  };
  cDB::cChangeStamp before;
  ASSERT_TRUE(db.ChangeStamp(before));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.act());
    cDB::cChangeStamp after;
    ASSERT_TRUE(db.ChangeStamp(after));
    EXPECT_EQ(!(after == before), c.moves);
    // Each step is compared with the stamp just before it, not with the first one, so an earlier
    // move cannot hide a step that failed to move it.
    before = after;
  }
  cDB::cChangeStamp otherStamp;
  ASSERT_TRUE(other.ChangeStamp(otherStamp));
  EXPECT_FALSE(otherStamp == before) << "each connection has stamps of its own";
  // Constructed but not connected: the constructor only takes the path.
  cDB_sqlite closed{db.DatabaseFile()};
  EXPECT_FALSE(closed.ChangeStamp(otherStamp)) << "no stamp without a connection";
}

// The libraries of a dimension (tables with Ref and Data3D or Data2D) follow every change of the
// schema, whoever made it and whether or not a transaction that made it stands; listed again at an
// unchanged schema outside a transaction, they are not read again.
TEST_F(SqliteProviderTest, TheLibrariesListedFollowEverySchemaChange)
{
  cDB_sqlite other{db.DatabaseFile()};
  ASSERT_TRUE(other.Connect());
  // Mode 2 lists the tables with Data3D and mode 1 those with Data2D. A table with both, as P2
  // becomes below, appears in both lists.
  const auto libraries = [&](int dimension) {
    std::vector<std::string> names;
    db.SendTablesToCB([&](const std::string &n) { names.push_back(n); }, dimension == 3 ? 2 : 1);
    return names;
  };
  using Names = std::vector<std::string>;
  // A step and the libraries expected after it in each dimension. Each list holds the result of
  // all steps so far, so inserting or moving a step changes the lists after it.
  struct Case {
    const char *what;
    std::function<bool()> act;
    Names in3D, in2D;
    bool inTransaction = false;
  };
  const Case cases[] = {
      {"a 3D library", [&] { return db.ExecuteSQL("CREATE TABLE M3 (Ref TEXT, Data3D BLOB)"); }, {"M3"}, {}},
      {"a 2D library made by the other connection",
       [&] { return other.ExecuteSQL("CREATE TABLE P2 (Ref TEXT, Data2D BLOB)"); }, {"M3"}, {"P2"}},
      {"a table without Ref", [&] { return db.ExecuteSQL("CREATE TABLE NOREF (Data3D BLOB)"); }, {"M3"}, {"P2"}},
      {"a column added by the other connection",
       [&] { return other.ExecuteSQL("ALTER TABLE P2 ADD COLUMN Data3D BLOB"); }, {"M3", "P2"}, {"P2"}},
      {"a library renamed", [&] { return db.ExecuteSQL("ALTER TABLE M3 RENAME TO A3"); }, {"A3", "P2"}, {"P2"}},
      {"a library made inside a transaction",
       [&] { return db.BeginTransaction() && db.ExecuteSQL("CREATE TABLE T3 (Ref TEXT, Data3D BLOB)"); },
       {"A3", "P2", "T3"}, {"P2"}, true},
      {"its rollback, and another library made",
       [&] { return db.RollbackTransaction() && db.ExecuteSQL("CREATE TABLE U3 (Ref TEXT, Data3D BLOB)"); },
       {"A3", "P2", "U3"}, {"P2"}},
      {"a library dropped by the other connection", [&] { return other.ExecuteSQL("DROP TABLE P2"); }, {"A3", "U3"}, {}},
      {"a new opening", [&] { db.Disconnect(); return db.Connect(); }, {"A3", "U3"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.act());
    EXPECT_EQ(libraries(3), c.in3D);
    EXPECT_EQ(libraries(2), c.in2D);
    // Taken after both lists were read once, so any query made by the third listing shows as a
    // different serial.
    const uint64_t queries = db.RecordsetSerial();
    EXPECT_EQ(libraries(3), c.in3D);
    // Inside a transaction the list must be read anew, since SQLite's schema version goes back
    // with a rollback. From version 5, making T3 gives 6, the rollback returns to 5, and making U3
    // gives 6 again; a list kept for 6 would still name T3.
    EXPECT_EQ(db.RecordsetSerial() == queries, !c.inTransaction) << "read again at an unchanged schema";
  }
}

TEST(SqliteDisplayText, LongTextsGiveNothingAndOldBytesAreConverted)
{
  // A text that is too long gives an empty result, not a shortened one; 1023 bytes still pass
  // whole.
  EXPECT_EQ(Utf8ToAnsi(std::string(2000, 'x')), "");
  EXPECT_EQ(Utf8ToAnsi(std::string(1023, 'x')).size(), 1023u);
  // Despite the function's name, valid UTF-8 comes back unchanged. Only bytes that are not valid
  // UTF-8, like the lone E9 below, are converted.
  EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(Utf8ToAnsi("caf\xE9"), "caf\xC3\xA9"); // a Windows-1252 text of an old library
}

// ---- provider choice -------------------------------------------------------------------------------

class ProviderChoice : public ::testing::Test {
protected:
  // The connection, the settings and the factory are shared by the whole process, so each is put
  // back here; otherwise the next test would start with this one's provider or file.
  void TearDown() override
  {
    CloseDatabaseConnection();
    RegDeleteValue("DB_PROVIDER");
    RegDeleteValue("sqlite_file");
    SetOdbcProviderFactory({});
  }
};

TEST_F(ProviderChoice, OtherNumbersOpenTheSqliteFileInTheUserDataFolder)
{
  // Two numbers other than 1 and 2, which belong to ODBC.
  for (int value : {3, 7}) {
    ASSERT_TRUE(RegWriteInt("DB_PROVIDER", value));
    ASSERT_TRUE(OpenDatabaseConnection());
    // The provider in use is reported as 0 although the setting holds 3 or 7.
    EXPECT_EQ(DatabaseProvider, 0);
    auto *sqlite = dynamic_cast<cDB_sqlite *>(DatabaseConnection());
    ASSERT_NE(sqlite, nullptr);
    EXPECT_EQ(sqlite->DatabaseFile(), (mdlt::UserDataDir() / "modelith.db3").string());
    EXPECT_TRUE(std::filesystem::exists(sqlite->DatabaseFile()));
    EXPECT_FALSE(OpenDatabaseConnection()); // a second call changes nothing
    EXPECT_EQ(DatabaseConnection(), sqlite);
    CloseDatabaseConnection();
    EXPECT_EQ(DatabaseConnection(), nullptr);
  }
  int32_t stored = 0;
  ASSERT_TRUE(RegReadBinary("DB_PROVIDER", &stored, 4));
  EXPECT_EQ(stored, 7); // the setting keeps its value
}

TEST_F(ProviderChoice, SettingNamesTheFile)
{
  const std::string file = (mdlt::testing::MakeTempDir("named") / "mine.db3").string();
  ASSERT_TRUE(RegWriteString("sqlite_file", file));
  ASSERT_TRUE(OpenDatabaseConnection());
  EXPECT_EQ(dynamic_cast<cDB_sqlite *>(DatabaseConnection())->DatabaseFile(), file);
  // The free function quotes in the style of the open connection: SQLite encloses the name in
  // double quotes and doubles those inside, so a"b becomes "a""b".
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

// The open of SQLite takes any file: one that is no database is refused at the connect, and the
// settings' reopening says so in one box with SQLite's own words, the file left as it was.
TEST_F(ProviderChoice, AFileThatIsNoDatabaseIsNotConnectedAndIsToldOnce)
{
  const std::filesystem::path file = mdlt::testing::MakeTempDir("notdb") / "notes.db3";
  // 4096 bytes of x lack the header that a SQLite file begins with.
  const std::string text(4096, 'x');
  { std::ofstream(file, std::ios::binary) << text; }
  cDB_sqlite direct(file.string());
  EXPECT_FALSE(direct.Connect());
  EXPECT_FALSE(direct.IsConnected());
  EXPECT_NE(direct.ConnectError().find("not a database"), std::string::npos) << direct.ConnectError();

  std::vector<std::string> boxes;
  // Takes the place of the real box while it is in scope: it keeps the text and answers IDOK, so
  // the test does not wait for a user.
  mdlt::cScopedMessageBoxPresenter presenter{[&](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::IDOK;
  }};
  ASSERT_TRUE(RegWriteString("sqlite_file", file.string()));
  mdlt::testing::cTraceCapture trace;
  EXPECT_FALSE(ReopenDatabaseConnection());
  EXPECT_EQ(trace.Count(", not connected"), 1) << trace.Text();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(file.string()), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("not a database"), std::string::npos) << boxes[0];
  // Read in binary and compared whole, so a changed, added or lost byte would show.
  std::ifstream kept(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text);

  // An empty file is an empty database, as SQLite reads it.
  const std::filesystem::path empty = file.parent_path() / "empty.db3";
  { std::ofstream{empty}; }
  cDB_sqlite fresh(empty.string());
  EXPECT_TRUE(fresh.Connect());
}

// The start's open connects the file on a thread: whoever asks for the connection gets it
// connected, with the new file's schema, and a close right after the start waits for the connect.
TEST_F(ProviderChoice, TheStartedOpenAnswersTheConnectionOnlyOnceItIsConnected)
{
  const std::filesystem::path folder = mdlt::testing::MakeTempDir("started");
  for (const char *name : {"asked.db3", "closed.db3"}) {
    const std::string file = (folder / name).string();
    ASSERT_TRUE(RegWriteString("sqlite_file", file));
    StartOpeningDatabaseConnection();
    // name is a plain character pointer, so it is turned into a std::string to compare the text
    // and not the address.
    if (name == std::string("closed.db3")) {
      CloseDatabaseConnection();
      EXPECT_EQ(DatabaseConnection(), nullptr);
      EXPECT_TRUE(std::filesystem::exists(file)) << "the connect ran to its end before the close";
      continue;
    }
    auto *sqlite = dynamic_cast<cDB_sqlite *>(DatabaseConnection());
    ASSERT_NE(sqlite, nullptr);
    EXPECT_TRUE(sqlite->IsConnected());
    EXPECT_EQ(sqlite->DatabaseFile(), file);
    // The table is new and empty, so 1 means that the SELECT ran, not a number of rows; without
    // the table the result would be 0.
    EXPECT_EQ(sqlite->ExecuteSQL("SELECT * FROM _CATEGORY_"), 1) << "the new file's schema is made";
    EXPECT_FALSE(OpenDatabaseConnection()); // one connection, as before
    CloseDatabaseConnection();
  }
}

// A stand-in for the ODBC provider: the choice hands numbers 1 and 2 to the registered factory.
class FakeOdbc : public cDB_sqlite {
public:
  using cDB_sqlite::cDB_sqlite;
  // Brackets instead of double quotes make it visible which provider answers. Only the closing one
  // is doubled, so a]b becomes [a]]b].
  std::string QuoteIdentifier(std::string_view name) override { return QuoteIdentifierWith(name, '[', ']'); }
};

TEST_F(ProviderChoice, OdbcNumbersGoToTheRegisteredFactory)
{
  ASSERT_TRUE(RegWriteInt("DB_PROVIDER", 2));
  EXPECT_FALSE(OpenDatabaseConnection()); // no ODBC provider in this build
  EXPECT_EQ(DatabaseConnection(), nullptr);
  int asked = 0;
  SetOdbcProviderFactory([&](int number) -> std::unique_ptr<cDB> {
    asked = number;
    return std::make_unique<FakeOdbc>((mdlt::testing::MakeTempDir("odbc") / "x.db3").string());
  });
  // The refused attempt above left no connection, so this call can open one now that a factory is
  // registered.
  ASSERT_TRUE(OpenDatabaseConnection());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(DatabaseProvider, 2);
  EXPECT_EQ(QuoteIdentifier("a]b"), "[a]]b]");
}

// ---- what another program reads ---------------------------------------------------------------------

TEST(SqliteFileOutside, Sqlite3ToolReadsTheLibrarySchemaAndValues)
{
  const std::string file = (mdlt::testing::MakeTempDir("outside") / "lib.db3").string();
  // 37 bytes with the values 1 to 37, so that a shifted or cut record would be noticed.
  std::vector<unsigned char> record(37);
  for (size_t i = 0; i < record.size(); ++i)
    record[i] = static_cast<unsigned char>(i + 1);
  {
    // The block closes the database before the command-line tool reads the file.
    cDB_sqlite db(file);
    ASSERT_TRUE(db.Connect());
    ASSERT_TRUE(db.CreateLibTable("Chairs", true));
    ASSERT_TRUE(db.CreateLibTable("Plans", false));
    std::vector<unsigned char> blob = record;
    // Four zero bytes go after the record, which makes the stored value 37 + 4 = 41 bytes long.
    blob.insert(blob.end(), 4, 0);
    ASSERT_TRUE(db.OpenRecordset("SELECT Ref, Data3D FROM \"Chairs\" WHERE Ref = ?", {"ARMCHAIR"}));
    ASSERT_TRUE(db.AddNew());
    ASSERT_TRUE(db.PutColVal(0, "ARMCHAIR"));
    ASSERT_TRUE(db.PutColVal(1, blob.data(), static_cast<int>(blob.size())));
    ASSERT_TRUE(db.Update());
  }
  // The fields are the column's number, name, type, NOT NULL flag, default and place in the
  // primary key; Ref is thus NOT NULL and the key.
  EXPECT_EQ(Sqlite3(file, "PRAGMA table_info(\"Chairs\")"), "0|Ref|VARCHAR(31)|1||1\n1|Data3D|BLOB|0||0\n");
  EXPECT_EQ(Sqlite3(file, "PRAGMA table_info(\"Plans\")"), "0|Ref|VARCHAR(31)|1||1\n1|Data2D|BLOB|0||0\n");
  // A negative start counts from the end, so substr(Data3D, -4) gives the four zeros, and the
  // first three bytes are 01 02 03.
  EXPECT_EQ(Sqlite3(file, "SELECT Ref, length(Data3D), hex(substr(Data3D, -4)), hex(substr(Data3D, 1, 3)) FROM Chairs"),
            "ARMCHAIR|41|00000000|010203\n");
}

} // namespace
