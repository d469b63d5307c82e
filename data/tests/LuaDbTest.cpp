// The scripts' Db on the program's SQLite connection: a script's walk through a result, the
// edge cases of its methods as one table, and what a handle may close and write.
#include "AtomHandles.h"
#include "AtomTypes.h"
#include "DatabaseConnection.h"
#include "LibraryManagement.h"
#include "LibraryStorage.h"
#include "LuaAtom.h"
#include "LuaDb.h"
#include "MessageBox.h"
#include "TestEnvironment.h"
#include "TraceCapture.h"
#include "UserMessages.h"
#include "cAtom3D.h"
#include "cDB_sqlite.h"
#include "cLua.h"
#include "cMemBlob.h"
#include "cVirtualArc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class cDbTestAtom : public cAtom3D {
public:
  int32_t TypeId() const override { return ATOM_BOX3D; }
  bool Save(cVirtualArc &arc) override { return SaveHeader(arc) && material.Save(arc) && arc.WriteValue(size); }
  bool Load(cVirtualArc &arc) override { return LoadHeader(arc) && material.Load(arc) && arc.ReadValue(size); }
  float size = 0;
};

class LuaDb : public ::testing::Test {
protected:
  void SetUp() override
  {
    previousFactory = RegisterAtomClass(ATOM_BOX3D, [] { return static_cast<cAtom *>(new cDbTestAtom); });
    previousBoxes = SetErrorBoxHandler([](std::string_view, std::string_view) {});
    ASSERT_TRUE(db.Connect());
    previousConnection = SetDatabaseConnection(&db);
    DatabaseProvider = 0;
    ASSERT_GT(db.ExecuteSQL("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT, SCORE REAL, DATA BLOB)"), 0);
    ASSERT_GT(db.ExecuteSQL("INSERT INTO T VALUES (1, 'one', 1.5, NULL), (2, NULL, 2, X'0102')"), 0);
    InstallElementScriptHost();
    ASSERT_TRUE(lua.Open(cLua::kOpenAll));
  }
  void TearDown() override
  {
    lua.Close();
    DeleteUnheldRegisteredAtoms();
    SetDatabaseConnection(previousConnection);
    SetErrorBoxHandler(previousBoxes);
    RegisterAtomClass(ATOM_BOX3D, previousFactory);
  }
  // The first result of the expression as text (luaL_tolstring; "none" without one), or "ERROR: "
  // and the error's text.
  std::string Eval(const std::string &chunk)
  {
    lua_State *L = lua.State();
    const int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, chunk.data(), chunk.size(), "=(test)");
    if (status == LUA_OK)
      status = LuaDoCall(L, 0, LUA_MULTRET);
    if (status != LUA_OK) {
      std::string error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(not a string)";
      lua_settop(L, top);
      return "ERROR: " + error;
    }
    std::string text = lua_gettop(L) > top ? luaL_tolstring(L, top + 1, nullptr) : "none";
    lua_settop(L, top);
    return text;
  }

  std::string file = (mdlt::testing::MakeTempDir("luadb") / "db.db3").string();
  cDB_sqlite db{file};
  cLua lua;

private:
  AtomFactory previousFactory;
  ErrorBoxHandler previousBoxes;
  cDB *previousConnection = nullptr;
};

TEST_F(LuaDb, AScriptWalksAResultRowByRow)
{
  EXPECT_EQ(Eval(R"(
    local d = Db("SELECT ID, NAME FROM T ORDER BY ID")
    local out = {}
    d:moveFirst()
    while not d:isEOF() do
      out[#out + 1] = d:get(1) .. "=" .. d:get("name") .. ";"
      d:moveNext()
    end
    d:close()
    return table.concat(out) .. tostring(d:isOpen()))"),
            "1=one;2=;false");
}

struct DbCase {
  const char *chunk;    // run after d = Db("SELECT ID, NAME, SCORE, DATA FROM T ORDER BY ID")
  const char *expected; // its first result as text, or "ERROR: " and a part of its error
};

class LuaDbCases : public LuaDb, public ::testing::WithParamInterface<DbCase> {};

TEST_P(LuaDbCases, AnswerAsScriptsExpect)
{
  const DbCase &c = GetParam();
  const std::string result = Eval(std::string("d = Db('SELECT ID, NAME, SCORE, DATA FROM T ORDER BY ID') ") + c.chunk);
  const std::string expected = c.expected;
  if (expected.rfind("ERROR: ", 0) == 0)
    EXPECT_TRUE(result.rfind("ERROR: ", 0) == 0 && result.find(expected.substr(7)) != std::string::npos)
        << c.chunk << " -> " << result;
  else
    EXPECT_EQ(result, c.expected) << c.chunk;
}

INSTANTIATE_TEST_SUITE_P(
    Db, LuaDbCases,
    ::testing::Values(
        DbCase{"return tostring(d)", "Db (database)"}, DbCase{"return d:provider()", "sqlite"},
        DbCase{"return d:get(0)", ""}, DbCase{"return d:get('NMAE')", ""}, DbCase{"return d:get(1.5)", ""},
        DbCase{"return d:get({})", ""}, DbCase{"return d:get(2.0)", "one"},
        DbCase{"return d:getColIndex('score')", "3"}, DbCase{"return d:getColIndex('missing')", "0"},
        DbCase{"return d:getColCount()", "4"}, DbCase{"return d:getColName(2)", "NAME"},
        DbCase{"return d:getColName('T', 3)", "SCORE"}, DbCase{"return d:getColType(3)", "2"},
        DbCase{"return d:getColType(4)", "5"}, DbCase{"return d:getColType('T', 'ID')", "1"},
        DbCase{"return d:getColType('T', 'NOPE')", "nil"}, DbCase{"return d:getColType() == d", "true"},
        DbCase{"return d:getColType(1, 2, 'last')", "last"}, DbCase{"return d:getColTypeName('T', 'DATA')", "BLOB"},
        DbCase{"return d:getColTypeName('T')", "nil"},
        DbCase{"return d:getColType(1.5)", "ERROR: bad argument #1 to 'getColType' (number has no integer"},
        DbCase{"return d:getColType(true)", "ERROR: GetColNum - bad parameter"},
        DbCase{"return d:open(5)", "ERROR: bad argument #1 to 'open' (string expected, got number)"},
        DbCase{"d.x = 1", "ERROR: Undefined index [x] for Db"},
        DbCase{"return getmetatable(d).close({})", "ERROR: Invalid database class"},
        DbCase{"return d:getTableName(1)", "T"}, DbCase{"return d:getTableName(9)", "nil"},
        // set: a number is no text, a string is; a table is reserved; the count is checked first.
        DbCase{"d:edit() return d:set(2, 5)", "ERROR: bad argument #2 to 'set' (string expected, got number)"},
        DbCase{"d:edit() return d:set(2, '5')", "true"}, DbCase{"return d:set(2)", "ERROR: bad parameters count"},
        DbCase{"d:edit() return d:set(2, {})", "ERROR: reserved date - later"},
        DbCase{"d:edit() return d:set(2, print)", "false"}, DbCase{"d:edit() return d:set(2, nil)", "true"},
        DbCase{"d:edit() return d:setBlob(4, 5)", "ERROR: Only Lua string can be saved as blob"},
        // getAtom of a NULL or short value gives no value at all.
        DbCase{"return select('#', d:getAtom(4))", "0"}, DbCase{"return d:getBlob(4)", ""},
        DbCase{"return d:executeSQL(\"UPDATE T SET NAME = 'a%' WHERE NAME LIKE 'o%'\")", "true"}));

TEST_F(LuaDb, BlobsComeBackAsTheyWereGivenAndLibraryObjectsAsElements)
{
  EXPECT_EQ(Eval(R"(
    local d = Db("SELECT ID, DATA FROM T WHERE ID = 1")
    d:edit()
    d:setBlob(2, "0123456789")
    d:update()
    d:open("SELECT ID, DATA, length(DATA) FROM T WHERE ID = 1")
    return d:getBlob("data") .. "/" .. d:get(3))"),
            "0123456789/11");

  ASSERT_TRUE(db.CreateLibTable("CHAIRS", true));
  cDbTestAtom chair;
  chair.size = 4.5f;
  float scale = 0;
  ASSERT_EQ(SaveArchiveObject(chair, true, "CHAIRS", "chair", scale, false), ArchiveSaveOutcome::Stored);
  ASSERT_EQ(SaveArchiveAlias(&chair, true, "CHAIRS", "SEAT"), ArchiveSaveOutcome::Stored);
  EXPECT_EQ(Eval(R"(
    local d = Db("SELECT Ref, Data3D FROM CHAIRS ORDER BY Ref")
    local a = d:getAtom(2)
    d:moveNext()
    local b = d:getAtom("Data3D")
    return a:getName() .. "," .. b:getName())"),
            "CHAIR,CHAIR");
  // A value that is no record gives nil.
  ASSERT_GT(db.ExecuteSQL("INSERT INTO CHAIRS VALUES ('BAD', X'FFFFFFFF0011223344')"), 0);
  EXPECT_EQ(Eval("local d = Db(\"SELECT Data3D FROM CHAIRS WHERE Ref = 'BAD'\") return tostring(d:getAtom(1))"), "nil");
  // In the studio the reader's report would be a box: it is the script's second answer instead.
  int readerBoxes = 0; // the element stream's error box, never asked for by the reader
  SetErrorBoxHandler([&](std::string_view text, std::string_view caption) {
    ++readerBoxes;
    mdlt::ShowMessageBox(text, caption, mdlt::MB_OK);
  });
  int boxes = 0;
  {
    mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &) { return ++boxes, mdlt::IDOK; });
    EXPECT_EQ(Eval("local d = Db(\"SELECT Data3D FROM CHAIRS WHERE Ref = 'BAD'\") return select(2, d:getAtom(1))"),
              "Unknown element type -1 (error) at offset 4: the rest of the list cannot be read.");
  }
  SetErrorBoxHandler([](std::string_view, std::string_view) {});
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(readerBoxes, 0);
}

// A handle closed, or collected, closed whatever record set the connection had open: also one a
// library read of the program had opened meanwhile. Only the scripts' own record set is closed.
TEST_F(LuaDb, AHandleClosesOnlyTheRecordSetScriptsOpened)
{
  EXPECT_EQ(Eval("d = Db('SELECT ID FROM T') e = Db() e:close() return tostring(d:isOpen())"), "false")
      << "any handle closes the scripts' record set";
  ASSERT_EQ(Eval("d = Db('SELECT ID FROM T') return 1"), "1");
  ASSERT_TRUE(db.OpenRecordset("SELECT NAME FROM T")); // the program's own read
  EXPECT_EQ(Eval("d:close() d = nil collectgarbage() collectgarbage() return 1"), "1");
  EXPECT_TRUE(db.IsOpen()) << "the program's record set stays open";
  EXPECT_EQ(db.GetColVal(0), "one");
  db.CloseRecordset();
}

// update and delete act through the record set's first column: on a column that is no unique key
// they changed every row holding the current row's value. Such a write is now refused and undone.
TEST_F(LuaDb, WritesThatWouldChangeMoreThanTheCurrentRowAreRefused)
{
  ASSERT_GT(db.ExecuteSQL("CREATE TABLE P (KIND TEXT, N INTEGER)"), 0);
  ASSERT_GT(db.ExecuteSQL("INSERT INTO P VALUES ('a', 1), ('a', 2), ('b', 3)"), 0);
  mdlt::testing::cTraceCapture trace;
  EXPECT_EQ(Eval("local d = Db('SELECT KIND, N FROM P ORDER BY N') d:edit() d:set(2, '9') return d:update()"), "false");
  EXPECT_NE(trace.Text().find("no unique key"), std::string::npos) << trace.Text();
  EXPECT_EQ(Eval("local d = Db('SELECT KIND, N FROM P ORDER BY N') return d:delete()"), "false");
  EXPECT_EQ(Eval("local d = Db('SELECT sum(N), count(*) FROM P') return d:get(1) .. '/' .. d:get(2)"), "6/3");
  // A key that names one row: the write goes through.
  EXPECT_EQ(Eval("local d = Db(\"SELECT KIND, N FROM P WHERE KIND = 'b'\") return d:delete()"), "true");
  EXPECT_EQ(Eval("local d = Db('SELECT ID, NAME FROM T WHERE ID = 2') d:edit() d:set('NAME', 'two') return d:update()"),
            "true");
  EXPECT_EQ(Eval("local d = Db('SELECT NAME FROM T WHERE ID = 2') return d:get(1)"), "two");
  // Inside the script's own transaction the guard nests.
  EXPECT_EQ(Eval("local d = Db() d:executeSQL('BEGIN') d:open('SELECT ID FROM T WHERE ID = 1') local ok = d:delete() "
                 "d:executeSQL('ROLLBACK') return ok"),
            "true");
  EXPECT_EQ(Eval("local d = Db('SELECT count(*) FROM T') return d:get(1)"), "2");
}

} // namespace
