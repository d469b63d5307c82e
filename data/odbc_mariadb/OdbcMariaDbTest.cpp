// The ODBC provider against MariaDB's Connector/ODBC and a MariaDB server of this test process
// (started once for the binary): the common contract, library objects stored by the library code
// read back by the mariadb client, table names, matched rows and outside commands.
#include "DbContractTests.h"
#include "MariaDbServer.h"
#include "OdbcTestEnvironment.h"
#include "QtTestFixture.h"

#include "DatabaseConnection.h"
#include "LibraryManagement.h"
#include "LibraryObjectList.h"
#include "LibraryStorage.h"
#include "MessageBox.h"
#include "TraceCapture.h"
#include "cDB_odbc.h"
#include "cMemBlob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

odbctest::cMariaDbServer *Server()
{
  static odbctest::cMariaDbServer *server = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (!odbctest::cMariaDbServer::Available() || !odbctest::HaveFile(odbctest::kMariaDbDriver))
      return nullptr;
    server = new odbctest::cMariaDbServer;
    if (!server->Start("m5", failure)) {
      ADD_FAILURE() << failure;
      delete server;
      server = nullptr;
    } else {
      std::atexit([] { delete server; });
    }
  }
  return server;
}

// Every test starts from an empty database "m5", the one the data source "MODELITH5" names (the
// driver manager keeps what it read of odbc.ini, so the file is written once).
// The server started and the data source written, before the first ODBC environment is made.
bool DataSourceReady()
{
  static const bool ready = [] {
    odbctest::cMariaDbServer *server = Server();
    if (server)
      odbctest::WriteDataSources(odbctest::MariaDbSection("MODELITH5", server->Socket(), "m5"));
    return server != nullptr;
  }();
  return ready;
}

bool FreshDatabase(std::string &output)
{
  odbctest::cMariaDbServer *server = Server();
  if (!DataSourceReady())
    return false;
  return server->Client("DROP DATABASE IF EXISTS m5; CREATE DATABASE m5 CHARACTER SET utf8mb4", output);
}

struct OdbcMariaDbProvider {
  static std::unique_ptr<cDB> Open()
  {
    std::string output;
    if (!FreshDatabase(output)) {
      ADD_FAILURE() << output;
      return nullptr;
    }
    DatabaseProvider = 1;
    OdbcDataSourceName() = "Modelith5";
    auto db = std::make_unique<cDB_odbc>();
    if (!db->Connect())
      return nullptr;
    return db;
  }
  static std::string BinaryType() { return "LONGBLOB"; }
  static bool CountsRows() { return true; }
};

} // namespace

namespace dbcontract {
INSTANTIATE_TYPED_TEST_SUITE_P(OdbcMariaDb, DbContract, ::testing::Types<OdbcMariaDbProvider>);
}

namespace {

// A Qt application: the library import runs under the wait cursor.
class OdbcMariaDb : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    if (!odbctest::cMariaDbServer::Available())
      GTEST_SKIP() << "the MariaDB server (mariadbd, mariadb-install-db) is not installed";
    if (!odbctest::HaveFile(odbctest::kMariaDbDriver))
      GTEST_SKIP() << "MariaDB's ODBC driver (odbc-mariadb) is not installed";
    server = Server();
    ASSERT_NE(server, nullptr);
    std::string output;
    ASSERT_TRUE(FreshDatabase(output)) << output;
    DatabaseProvider = 1;
    OdbcDataSourceName().clear();
    ASSERT_TRUE(db.Connect()) << (shown.empty() ? "" : shown.back());
  }

  std::string Client(const std::string &sql)
  {
    std::string output;
    EXPECT_TRUE(server->Client(sql, output, "m5")) << output;
    return output;
  }

  mdlt::cScopedMessageBoxPresenter boxes{[this](const mdlt::cMessageBoxRequest &request) {
    shown.push_back(request.text);
    return mdlt::MessageBoxButtons(request.style).size() > 1 ? mdlt::IDYES : mdlt::IDOK;
  }};
  bool Shown(const std::string &part) const { return odbctest::AnyHolds(shown, part); }
  std::vector<std::string> shown;
  odbctest::cMariaDbServer *server = nullptr;
  bool ready = odbctest::cMariaDbServer::Available() && odbctest::HaveFile(odbctest::kMariaDbDriver) &&
               DataSourceReady(); // before db makes its ODBC environment
  cDB_odbc db;
};

std::string Hex(const std::vector<unsigned char> &bytes)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

TEST_F(OdbcMariaDb, LibraryObjectsReadBackByTheClient)
{
  const std::string library = "Lib; DROP TABLE x -- `q` \"d\" 'e'";
  ASSERT_TRUE(db.CreateLibTable(library, true));
  EXPECT_EQ(db.CheckTableDesign(library), 2);
  cDB *previous = SetDatabaseConnection(&db);
  std::vector<unsigned char> bytes(70000); // beyond a MySQL BLOB
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>((i * 131) >> 2);
  cMemBlob blob;
  blob.Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(StoreLibraryObject(true, library, "FAUTEUIL \xC3\xA9", blob, false), LibraryStoreResult::Stored);
  // Written again with the same bytes: the server counts the matched row, so this is no failure.
  EXPECT_EQ(StoreLibraryObject(true, library, "FAUTEUIL \xC3\xA9", blob, false), LibraryStoreResult::Stored);
  SetDatabaseConnection(previous);

  const std::string quoted = "`Lib; DROP TABLE x -- ``q`` \"d\" 'e'`";
  EXPECT_EQ(Client("SELECT Ref, LENGTH(Data3D), HEX(Data3D) = '" + Hex(bytes) + "' FROM " + quoted),
            "FAUTEUIL \xC3\xA9\t70000\t1\n");
  EXPECT_EQ(Client("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'm5'"), "1\n");
}

// Exact numbers are written with the column's decimals; approximate ones with their digits.
TEST_F(OdbcMariaDb, NumbersAsTextFollowTheColumn)
{
  ASSERT_NE(db.ExecuteSQL("CREATE TABLE n (k VARCHAR(4), a NUMERIC(10,2), b DOUBLE, c INTEGER)"), 0);
  ASSERT_NE(db.ExecuteSQL("INSERT INTO n VALUES ('x', 1.5, 2.25, -7)"), 0);
  ASSERT_TRUE(db.OpenRecordset("SELECT a, b, c FROM n"));
  EXPECT_EQ(db.GetColVal(0), "1.50");
  EXPECT_EQ(db.GetColVal(1), "2.25");
  EXPECT_EQ(db.GetColVal(2), "-7");
  int type = 0;
  db.CloseRecordset();
  EXPECT_TRUE(db.GetColumnSqlType("n", "a", type));
  EXPECT_EQ(type, 8);
  EXPECT_TRUE(db.GetColumnSqlType("n", "k", type));
  EXPECT_EQ(type, 1);
}

TEST_F(OdbcMariaDb, UpdatesOfVanishedRowsAnswerFalse)
{
  ASSERT_TRUE(db.CreateLibTable("gone", false));
  Client("INSERT INTO gone VALUES ('A', x'00010203')");
  ASSERT_TRUE(db.OpenRecordset("SELECT Ref, Data2D FROM `gone` WHERE Ref = ?", {"A"}));
  Client("DELETE FROM gone");
  mdlt::testing::cTraceCapture trace;
  ASSERT_TRUE(db.Edit());
  EXPECT_FALSE(db.Update());
  EXPECT_FALSE(db.Delete());
  EXPECT_NE(trace.Text().find("matched"), std::string::npos);
  db.CloseRecordset();
}

TEST_F(OdbcMariaDb, OutsideCommandsAndTransactions)
{
  ASSERT_TRUE(db.CreateLibTable("t", true));
  EXPECT_EQ(db.ExecuteOutsideCommand("INSERT INTO t (Ref) VALUES ('A'); DROP TABLE t"), cDB::kCommandRefused);
  EXPECT_EQ(db.ExecuteOutsideCommand("LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE t"), cDB::kCommandRefused);
  ASSERT_TRUE(db.BeginTransaction());
  EXPECT_EQ(db.ExecuteOutsideCommand("INSERT INTO t (Ref) VALUES ('B')"), 1);
  ASSERT_TRUE(db.RollbackTransaction());
  EXPECT_EQ(Client("SELECT COUNT(*) FROM t"), "0\n");
  EXPECT_EQ(db.ExecuteOutsideCommand("INSERT INTO t (Ref) VALUES ('C')"), 1);
  EXPECT_EQ(Client("SELECT Ref FROM t"), "C\n");
}

// Category clauses on MySQL: what our grammar accepts filters (written again, values bound);
// comment forms MySQL reads otherwise ("--x", '#'), functions and subqueries give the unfiltered
// list, and nothing of them runs.
TEST_F(OdbcMariaDb, CategoryClausesAreWrittenAgainOrRefused)
{
  ASSERT_TRUE(db.CreateLibTable("LIB3D", true));
  Client("ALTER TABLE LIB3D ADD COLUMN PRIX DOUBLE; "
         "INSERT INTO LIB3D (Ref, PRIX) VALUES ('BENCH', 10), ('CHAIR', 50), ('CHEST', 200), ('O''NEIL', NULL)");
  struct Case {
    const char *clause;
    std::vector<std::string> names;
    bool refused = false;
  };
  const std::vector<std::string> all{"BENCH", "CHAIR", "CHEST", "O'NEIL"};
  for (const Case &c : std::vector<Case>{
           {"Ref LIKE 'CH%'", {"CHAIR", "CHEST"}},
           {"(Ref = 'O''NEIL') AND (TRUE)", {"O'NEIL"}},
           {"PRIX BETWEEN 20 AND 300 AND Ref <> 'x\"y'", {"CHAIR", "CHEST"}},
           {"Ref = 'A' --1 OR 1=1", {}, true},
           {"Ref = 'A' # OR 1=1", {}, true},
           {"Ref = 'it\\' OR 1=1 OR ''='", {}, true},
           {"SLEEP(5) = 0", {}, true},
           {"Ref IN (SELECT Ref FROM LIB3D)", {}, true},
           {"\"CHAIR\" = Ref", {}, true},
           {"1) OR 1=1; DROP TABLE LIB3D; --", {}, true},
       }) {
    SCOPED_TRACE(c.clause);
    cLibraryFilter filter;
    filter.kind = cLibraryFilter::Kind::Category;
    filter.clause = c.clause;
    std::vector<std::string> names;
    EXPECT_EQ(ReadLibraryObjectNames(db, "LIB3D", filter, names),
              c.refused ? ObjectListResult::Refused : ObjectListResult::Listed);
    EXPECT_EQ(names, c.refused ? std::vector<std::string>{} : c.names);
  }
  EXPECT_EQ(Client("SELECT COUNT(*) FROM LIB3D"), "4\n");
}

// Update commands on MySQL: a command that runs too long is cancelled at its limit (the driver
// has no query timeout of its own) and the update rolls back; a design change, which MySQL
// commits at once, is refused inside the update's transaction.
TEST_F(OdbcMariaDb, UpdateCommandsEndAtTheirLimitAndDesignChangesAreRefused)
{
  ASSERT_TRUE(db.CreateLibTable("t", true));
  Client("INSERT INTO t (Ref) VALUES ('A'), ('B'); "
         "CREATE TABLE _SQL_ (REF VARCHAR(31), SQLCMD VARCHAR(1023)); "
         "INSERT INTO _SQL_ VALUES ('1', 'DELETE FROM t WHERE Ref = ''A'''), "
         "('2', 'UPDATE t SET Ref = ''C'' WHERE SLEEP(30) = 0')");
  cDB_odbc::OutsideLimits limits;
  limits.commandMs = 500;
  db.SetOutsideLimits(limits);
  EXPECT_FALSE(RunDatabaseUpdate(db, "x"));
  EXPECT_TRUE(Shown("Update failed at 2"));
  EXPECT_EQ(Client("SELECT Ref FROM t ORDER BY 1"), "A\nB\n");

  // Refused before the question, saying why: the server could not undo it.
  for (const char *design : {"CREATE TABLE u (a INT)", "DROP TABLE t", "/* c */ ALTER TABLE t ADD COLUMN x INT"}) {
    SCOPED_TRACE(design);
    Client(std::string("UPDATE _SQL_ SET SQLCMD = '") + design + "' WHERE REF = '2'");
    shown.clear();
    EXPECT_FALSE(RunDatabaseUpdate(db, "x"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(Shown("Update refused: command 2 changes the design of a table"));
    EXPECT_TRUE(Shown("which a MySQL server cannot undo"));
    EXPECT_EQ(Client("SELECT Ref FROM t ORDER BY 1"), "A\nB\n");
    EXPECT_EQ(Client("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = 'm5' AND "
                     "(table_name = 'u' OR column_name = 'x')"),
              "0\n");
  }
  // Outside a transaction such a command runs as before.
  EXPECT_EQ(db.ExecuteOutsideCommand("CREATE TABLE u (a INT)"), 1);
}

// The update's own end: MySQL commits before it drops a table, so the list of commands is emptied
// inside the transaction; a failure there (another client holds its rows) leaves everything as it
// was, as the message says.
TEST_F(OdbcMariaDb, AFailureAtTheUpdatesEndChangesNothing)
{
  ASSERT_TRUE(db.CreateLibTable("t", true));
  Client("INSERT INTO t (Ref) VALUES ('A'), ('B'); "
         "CREATE TABLE _SQL_ (REF VARCHAR(31), SQLCMD VARCHAR(1023)) ENGINE = InnoDB; "
         "INSERT INTO _SQL_ VALUES ('1', 'DELETE FROM t WHERE Ref = ''A''')");
  ASSERT_NE(db.ExecuteSQL("SET SESSION innodb_lock_wait_timeout = 1"), 0);
  ASSERT_NE(db.ExecuteSQL("SET SESSION lock_wait_timeout = 1"), 0);
  {
    CGOdbcConnection other;
    other.Connect(OdbcDataSourceName());
    other.BeginTransaction();
    auto locked = other.Query("SELECT REF FROM _SQL_ FOR UPDATE");
    ASSERT_NE(locked, nullptr);
    EXPECT_FALSE(RunDatabaseUpdate(db, "x"));
    EXPECT_TRUE(Shown("Update failed; nothing was changed."));
    EXPECT_EQ(Client("SELECT Ref FROM t ORDER BY 1"), "A\nB\n");
    locked.reset();
    other.EndTransaction(false);
  }
  EXPECT_TRUE(RunDatabaseUpdate(db, "x"));
  EXPECT_EQ(Client("SELECT Ref FROM t ORDER BY 1"), "B\n");
  EXPECT_EQ(Client("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'm5' AND table_name = "
                   "'_SQL_'"),
            "0\n");
}

// An SQLite file's tables copied into MySQL through bound values: a library table (its key kept,
// bytes with a NUL and a quote intact) under a name with a backtick, and an update's _SQL_ whose
// imported commands then run. A row the server refuses (a NULL key, which SQLite lets a text key
// hold) leaves no table behind, although MySQL commits the table's creation at once.
TEST_F(OdbcMariaDb, TablesOfAnSqliteFileAreCopiedAndAFailedCopyLeavesNoTable)
{
  const auto folder = mdlt::testing::MakeTempDir("odbc-import");
  const auto update = folder / "update.db3";
  ASSERT_TRUE(odbctest::MakeSqliteFile(
      update, "CREATE TABLE CHAIRS (Ref VARCHAR(31) PRIMARY KEY, Data3D BLOB);"
              "INSERT INTO CHAIRS VALUES ('CHAISE', x'00270a'), ('BANC', NULL);"
              "CREATE TABLE _SQL_ (REF VARCHAR(31), SQLCMD TEXT);"
              "INSERT INTO _SQL_ VALUES ('1', 'DELETE FROM `a``b` WHERE Ref = ''BANC''');"
              "CREATE TABLE BAD (Ref VARCHAR(31) PRIMARY KEY, N INTEGER);"
              "INSERT INTO BAD VALUES ('A', 1), (NULL, 2);"));
  ASSERT_TRUE(db.ImportTable(update.string(), "chairs", "a`b"));
  EXPECT_EQ(Client("SELECT Ref, HEX(Data3D) FROM `a``b` ORDER BY Ref"), "BANC\tNULL\nCHAISE\t00270A\n");
  EXPECT_EQ(Client("SELECT GROUP_CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE, ' ', COLUMN_KEY ORDER BY ORDINAL_POSITION) "
                   "FROM information_schema.columns WHERE table_schema = 'm5' AND table_name = 'a`b'"),
            "Ref varchar(31) PRI,Data3D longblob \n");
  EXPECT_EQ(db.CheckTableDesign("a`b"), 2);

  EXPECT_FALSE(db.ImportTable(update.string(), "BAD", "BAD"));
  EXPECT_EQ(Client("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'm5' AND table_name = 'BAD'"),
            "0\n");

  ASSERT_TRUE(db.ImportTable(update.string(), "_SQL_", "_SQL_"));
  ASSERT_TRUE(RunDatabaseUpdate(db, update.string())) << (shown.empty() ? "" : shown.back());
  EXPECT_EQ(Client("SELECT Ref FROM `a``b`"), "CHAISE\n");
}

// The libraries dialog's import into MySQL: the file's tables listed, a library copied under a
// name with a backtick, merged into a library of both dimensions after the question with the
// code 32 (new keys added, existing ones replaced), refused into a 2D library; the work table gone.
TEST_F(OdbcMariaDb, LibrariesOfAnSqliteFileAreListedThenCopiedOrMerged)
{
  const auto other = mdlt::testing::MakeTempDir("odbc-import") / "other.db3";
  ASSERT_TRUE(odbctest::MakeSqliteFile(other, "CREATE TABLE SOFAS (Ref VARCHAR(31) PRIMARY KEY, Data3D BLOB);"
                                              "INSERT INTO SOFAS VALUES ('NEW', x'01020304'), ('BOTH', x'0a0b');"
                                              "CREATE TABLE _SQL_ (REF, SQLCMD);"));
  std::vector<std::string> names;
  ASSERT_TRUE(db.ListFileTables(other.string(), names));
  EXPECT_EQ(names, (std::vector<std::string>{"SOFAS", "_SQL_"}));

  EXPECT_TRUE(ImportLibraryFile(db, other.string(), "SOFAS", "s`x"));
  EXPECT_EQ(Client("SELECT Ref, HEX(Data3D) FROM `s``x` ORDER BY Ref"), "BOTH\t0A0B\nNEW\t01020304\n");
  EXPECT_TRUE(shown.empty());
  Client("CREATE TABLE MIXED (Ref VARCHAR(31) PRIMARY KEY, Data2D LONGBLOB, Data3D LONGBLOB);"
         "INSERT INTO MIXED VALUES ('BOTH', x'22', x'33'), ('OLD', x'44', x'55')");
  EXPECT_TRUE(ImportLibraryFile(db, other.string(), "sofas", "MIXED"));
  EXPECT_TRUE(Shown("La biblioth\xC3\xA8que [MIXED] (32D) existe d\xC3\xA9ja."));
  EXPECT_EQ(Client("SELECT Ref, HEX(Data2D), HEX(Data3D) FROM MIXED ORDER BY Ref"),
            "BOTH\t22\t0A0B\nNEW\tNULL\t01020304\nOLD\t44\t55\n");
  ASSERT_TRUE(db.CreateLibTable("PLANS", false));
  shown.clear();
  EXPECT_FALSE(ImportLibraryFile(db, other.string(), "SOFAS", "PLANS"));
  EXPECT_TRUE(Shown("incompatibles"));
  EXPECT_EQ(Client("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'm5' AND table_name = "
                   "'imported_table_temp'"),
            "0\n");
}

} // namespace

namespace {

// After the server restarted, the next operation connects again once and runs (no box; the trace
// says so); with the server down, the one box of the operation says the connection is lost and
// could not be made again, and once the server is back the next operation connects.
TEST_F(OdbcMariaDb, ALostConnectionIsMadeAgainOnce)
{
  ASSERT_TRUE(db.CreateLibTable("t", true));
  Client("INSERT INTO t (Ref) VALUES ('A')");
  std::string error;
  ASSERT_TRUE(server->Restart(error)) << error;
  {
    mdlt::testing::cTraceCapture trace;
    shown.clear();
    ASSERT_TRUE(db.OpenRecordset("SELECT Ref FROM t")) << (shown.empty() ? "" : shown.back()) << trace.Text();
    EXPECT_EQ(db.GetColVal(0), "A");
    db.CloseRecordset();
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_NE(trace.Text().find("connected again"), std::string::npos) << trace.Text();
  }
  // Inside a transaction the lost work is not done again on a new connection: the command fails;
  // once the transaction is ended, the next command connects again.
  ASSERT_TRUE(db.BeginTransaction());
  ASSERT_TRUE(server->Restart(error)) << error;
  EXPECT_EQ(db.ExecuteSQL("DELETE FROM t"), 0);
  db.RollbackTransaction();
  EXPECT_EQ(Client("SELECT COUNT(*) FROM t"), "1\n");
  EXPECT_EQ(db.ExecuteSQL("DELETE FROM t"), 1);
  EXPECT_EQ(Client("SELECT COUNT(*) FROM t"), "0\n");
  // The scripts' and categories' commands and queries alike.
  ASSERT_TRUE(server->Restart(error)) << error;
  EXPECT_EQ(db.ExecuteOutsideCommand("INSERT INTO t (Ref) VALUES ('B')"), 1);
  EXPECT_EQ(Client("SELECT Ref FROM t"), "B\n");
  ASSERT_TRUE(server->Restart(error)) << error;
  std::vector<std::string> rows;
  EXPECT_EQ(db.ReadBuiltQuery("SELECT Ref FROM t WHERE Ref = ?", {cSqlValue{cSqlValue::Kind::Text, "B"}}, rows), 1);
  EXPECT_EQ(rows, std::vector<std::string>{"B"});

  server->Stop();
  shown.clear();
  EXPECT_FALSE(db.OpenRecordset("SELECT Ref FROM t"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(Shown("The connection to the database server was lost and could not be made again"));
  EXPECT_EQ(db.CheckTableDesign("t"), 0);
  ASSERT_TRUE(server->Restart(error)) << error;
  shown.clear();
  EXPECT_EQ(db.CheckTableDesign("t"), 2);
  EXPECT_TRUE(db.OpenRecordset("SELECT Ref FROM t"));
  db.CloseRecordset();
  EXPECT_TRUE(shown.empty()) << shown.front();
}

// A server that does not end at SIGTERM (here held stopped) is killed once its grace has passed:
// the restart on the same data folder and socket then answers, with the rows committed before.
TEST_F(OdbcMariaDb, AServerThatDoesNotEndIsKilledBeforeItStartsAgain)
{
  ASSERT_TRUE(db.CreateLibTable("t", true));
  Client("INSERT INTO t (Ref) VALUES ('A')");
  const int pid = server->Pid();
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  server->Stop(200);
  const bool left = ::kill(pid, 0) == 0;
  if (left)
    ::kill(pid, SIGKILL); // not left behind for the tests that follow
  ASSERT_FALSE(left) << "the server was left running";
  std::string error;
  ASSERT_TRUE(server->Restart(error)) << error;
  EXPECT_EQ(Client("SELECT Ref FROM t"), "A\n");
}

// A command whose connection dies while it runs on the server (the session killed from another
// connection, the server ended): the command fails with one message saying the connection was lost
// while it ran, the statement is not run again (the server counts its UPDATEs), nothing of it
// stays, and the next command connects again. An update file's commands run in one transaction; a
// script's command runs alone and answers its caller.
TEST_F(OdbcMariaDb, ACommandLostWhileItRanFailsOnceIsNotRunAgainAndTheNextConnects)
{
  ASSERT_TRUE(db.CreateLibTable("t", true));
  Client("INSERT INTO t (Ref) VALUES ('A'), ('B'); CREATE TABLE NOTES (T VARCHAR(255)) ENGINE = InnoDB; "
         "CREATE TABLE _SQL_ (REF VARCHAR(31), SQLCMD VARCHAR(1023)); "
         "INSERT INTO _SQL_ VALUES ('1', 'INSERT INTO NOTES VALUES (''first'')'), "
         "('2', 'UPDATE t SET Ref = CONCAT(Ref, ''x'') WHERE SLEEP(60) = 0')");
  const auto updatesCounted = [&] {
    const std::string line = Client("SHOW GLOBAL STATUS LIKE 'Com_update'");
    return std::stoll(line.substr(line.find('\t') + 1));
  };
  const std::string slowUpdate = "UPDATE t SET Ref = CONCAT(Ref, 'x') WHERE SLEEP(60) = 0";
  struct Case {
    const char *what;
    bool updateFile;  // the update file's run, else a script's command
    bool serverEnds;  // the server stopped (then started again), else the session killed
  };
  for (const Case &c : {Case{"update file, session killed", true, false},
                        Case{"script command, session killed", false, false},
                        Case{"update file, server stopped", true, true}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(db.OpenRecordset("SELECT CONNECTION_ID()"));
    const std::string id = db.GetColVal(0);
    db.CloseRecordset();
    long long updatesBefore = updatesCounted();
    // Once its statement is seen running on the server, the session is killed or the server ends.
    std::thread killer([&] {
      for (int i = 0; i < 1000; ++i) {
        std::string output;
        if (server->Client("SELECT COUNT(*) FROM information_schema.processlist WHERE ID = " + id +
                               " AND INFO LIKE 'UPDATE t%'",
                           output) &&
            output == "1\n")
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      std::string output;
      if (c.serverEnds)
        server->Stop();
      else
        server->Client("KILL CONNECTION " + id, output);
    });
    shown.clear();
    mdlt::testing::cTraceCapture trace;
    if (c.updateFile)
      EXPECT_FALSE(RunDatabaseUpdate(db, "x"));
    else
      EXPECT_EQ(db.ExecuteOutsideCommand(slowUpdate), 0);
    killer.join();
    if (c.updateFile) {
      // The question (answered Yes), then one box.
      ASSERT_EQ(shown.size(), 2u) << trace.Text();
      EXPECT_EQ(shown[0].rfind("This database update runs 2 SQL command(s)", 0), 0u) << shown[0];
      EXPECT_EQ(shown[1], "Update failed at 2: the connection to the database server was lost while the command "
                          "ran; nothing was changed.");
    } else {
      EXPECT_TRUE(shown.empty()) << shown.front();
      EXPECT_NE(trace.Text().find("lost while the command ran"), std::string::npos) << trace.Text();
    }
    if (c.serverEnds) {
      std::string error;
      ASSERT_TRUE(server->Restart(error)) << error;
      updatesBefore = 0; // the new server counts from nothing
    } else {
      EXPECT_EQ(updatesCounted() - updatesBefore, 1) << "the lost statement ran again";
    }
    EXPECT_EQ(Client("SELECT Ref FROM t ORDER BY 1"), "A\nB\n");
    EXPECT_EQ(Client("SELECT COUNT(*) FROM NOTES"), "0\n") << "the update's first command stayed";
    // The next command connects again and runs; the lost one is not run with it.
    shown.clear();
    EXPECT_EQ(db.ExecuteOutsideCommand("INSERT INTO NOTES VALUES ('next')"), 1) << trace.Text();
    EXPECT_EQ(Client("SELECT T FROM NOTES"), "next\n");
    EXPECT_TRUE(shown.empty()) << shown.front();
    if (c.serverEnds) {
      EXPECT_EQ(updatesCounted(), 0) << "the lost statement ran again on the new connection";
    }
    Client("DELETE FROM NOTES");
  }
}

// The libraries listed are the tables of the data source's database only: not another database's
// library, nor the server's own tables.
TEST_F(OdbcMariaDb, OnlyTheTablesOfTheConnectionsDatabaseAreListed)
{
  ASSERT_TRUE(db.CreateLibTable("mine", true));
  Client("DROP DATABASE IF EXISTS other; CREATE DATABASE other; "
         "CREATE TABLE other.theirs (Ref VARCHAR(31) NOT NULL PRIMARY KEY, Data3D LONGBLOB)");
  for (int filter : {0, 2}) {
    std::vector<std::string> names;
    db.SendTablesToCB([&](const std::string &name) { names.push_back(name); }, filter);
    EXPECT_EQ(names, std::vector<std::string>{"mine"}) << "filter " << filter;
  }
  std::string name;
  EXPECT_TRUE(db.GetTableName(0, name));
  EXPECT_EQ(name, "mine");
  EXPECT_FALSE(db.GetTableName(1, name));
  Client("DROP DATABASE other");
}

} // namespace
