// The script type Db: a global constructor and "db_metatable", every method acting on the
// program's connection and its one record set.
#include "LuaDb.h"

#include "AtomStream.h"
#include "LuaAtom.h"
#include "MessageBox.h"
#include "TraceOutput.h"
#include "cAtom.h"
#include "cDB.h"
#include "cLua.h"
#include "cMemArc.h"
#include "cMemBlob.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The record set the scripts opened last: its connection and that connection's serial then. A
// handle's close ends the connection's record set only while it is still that one, so a script
// never closes a record set that a library operation of the program opened meanwhile.
struct cDbOpened {
  cDB *connection = nullptr;
  uint64_t serial = 0;
};
cDbOpened &Opened()
{
  static cDbOpened opened;
  return opened;
}

void NoteOpened(cDB &db)
{
  Opened() = {&db, db.RecordsetSerial()};
}

cDB &CheckDb(lua_State *L)
{
  if (!luaL_testudata(L, 1, kDbMetatable))
    luaL_error(L, "Invalid database class\n");
  cDB *db = DatabaseConnection();
  if (!db)
    luaL_error(L, "Bad database handle");
  return *db;
}

// A text argument: a string and nothing else (numbers are not converted).
const char *CheckText(lua_State *L, int index)
{
  if (lua_type(L, index) != LUA_TSTRING)
    luaL_typeerror(L, index, "string");
  return lua_tostring(L, index);
}

// A column argument as a 0-based number: a 1-based number (an integer, or a float with an exact
// integer value) or a name; -1 for a name that is not found.
int CheckColumn(lua_State *L, cDB &db, int index)
{
  switch (lua_type(L, index)) {
  case LUA_TNUMBER:
    return int(luaL_checkinteger(L, index) - 1);
  case LUA_TSTRING:
    return db.GetColNum(lua_tostring(L, index));
  default:
    return luaL_error(L, "GetColNum - bad parameter");
  }
}

int PushBool(lua_State *L, bool value)
{
  lua_pushboolean(L, value);
  return 1;
}

int PushOptionalText(lua_State *L, bool found, const std::string &text)
{
  if (found)
    lua_pushlstring(L, text.data(), text.size());
  else
    lua_pushnil(L);
  return 1;
}

// The column's bytes up to the first zero byte (all of them without one).
std::string BlobText(cDB &db, int column)
{
  cMemBlob blob;
  if (column < 0 || !db.GetColVal(column, blob) || blob.Size() == 0)
    return {};
  const auto *bytes = reinterpret_cast<const char *>(blob.ConstData());
  const void *zero = std::memchr(bytes, 0, blob.Size());
  return std::string(bytes, zero ? static_cast<const char *>(zero) - bytes : blob.Size());
}

// A write through the record set's key (its first column) changes exactly the current row only
// when that column is a unique key: a write that would change more rows is undone and refused.
bool GuardedWrite(cDB &db, const char *what, bool (cDB::*write)())
{
  const bool savepoint = DatabaseProvider == 0;
  const bool guarded = savepoint ? db.ExecuteSQL("SAVEPOINT db_script_write") != 0 : db.BeginTransaction();
  if (!guarded) {
    TracePrintf("Db %s: refused (the write cannot be checked)\n", what);
    return false;
  }
  bool ok = (db.*write)();
  const int rows = db.ChangedRows();
  if (ok && rows > 1) {
    TracePrintf("Db %s: refused, it would change %d rows (the record set's first column is no unique key)\n", what,
                rows);
    ok = false;
  }
  if (savepoint) {
    if (!ok)
      db.ExecuteSQL("ROLLBACK TO db_script_write");
    db.ExecuteSQL("RELEASE db_script_write");
  } else if (ok) {
    ok = db.CommitTransaction();
  } else {
    db.RollbackTransaction();
  }
  return ok;
}

// ---- the global and the methods -----------------------------------------------------------------

int DbNew(lua_State *L)
{
  const int arguments = lua_gettop(L);
  std::string query;
  if (arguments == 1)
    query = CheckText(L, 1);
  cDB *db = DatabaseConnection();
  if (!db)
    return luaL_error(L, "Bad database handle");
  if (arguments == 1 && db->OpenRecordset(query))
    NoteOpened(*db);
  lua_newuserdatauv(L, 8, 1);
  lua_pushlightuserdata(L, db);
  lua_setiuservalue(L, -2, 1);
  luaL_setmetatable(L, kDbMetatable);
  return 1;
}

int DbNewIndex(lua_State *L)
{
  const char *key = luaL_tolstring(L, 2, nullptr);
  return luaL_error(L, "Undefined index [%s] for Db\n", key);
}

int DbToString(lua_State *L)
{
  CheckDb(L);
  lua_pushliteral(L, "Db (database)");
  return 1;
}

int DbClose(lua_State *L)
{
  cDB &db = CheckDb(L);
  const cDbOpened opened = Opened();
  if (opened.connection == &db && opened.serial != 0 && db.RecordsetSerial() == opened.serial) {
    db.CloseRecordset();
    Opened() = {};
  }
  return 0;
}

// Collection never raises: without a connection there is nothing to close.
int DbCollect(lua_State *L)
{
  if (!DatabaseConnection())
    return 0;
  return DbClose(L);
}

int DbProvider(lua_State *L)
{
  if (!DatabaseConnection()) {
    lua_pushnil(L);
    return 1;
  }
  static const char *const kNames[] = {"sqlite", "mysql", "access"};
  if (DatabaseProvider < 0 || DatabaseProvider > 2)
    lua_pushnil(L);
  else
    lua_pushstring(L, kNames[DatabaseProvider]);
  return 1;
}

int DbOpen(lua_State *L)
{
  cDB &db = CheckDb(L);
  const bool ok = db.OpenRecordset(CheckText(L, 2));
  if (ok)
    NoteOpened(db);
  return PushBool(L, ok);
}

int DbIsOpen(lua_State *L)
{
  return PushBool(L, CheckDb(L).IsOpen());
}

int DbExecuteSql(lua_State *L)
{
  cDB &db = CheckDb(L);
  return PushBool(L, db.ExecuteSQL(CheckText(L, 2)) != 0);
}

int DbGetColCount(lua_State *L)
{
  lua_pushinteger(L, CheckDb(L).GetColCount());
  return 1;
}

int DbGetColType(lua_State *L)
{
  cDB &db = CheckDb(L);
  switch (lua_gettop(L)) {
  case 2:
    lua_pushinteger(L, db.GetColType(CheckColumn(L, db, 2)));
    return 1;
  case 3: {
    int type = 0;
    if (db.GetColumnSqlType(CheckText(L, 2), CheckText(L, 3), type))
      lua_pushinteger(L, type);
    else
      lua_pushnil(L);
    return 1;
  }
  default:
    return 1; // the receiver, or the last argument: no type is read
  }
}

const char *TypeName(int type)
{
  if (DatabaseProvider == 0) {
    static const char *const kSqlite[] = {"INTEGER", "REAL", "TEXT", "BLOB", "NULL"};
    return type >= 1 && type <= 5 ? kSqlite[type - 1] : "UNKNOW";
  }
  switch (type) {
  case 1:
  case 9:
  case 12:
    return "TEXT";
  case 2:
  case 6:
  case 7:
  case 8:
    return "REAL";
  case 4:
  case 5:
    return "INTEGER";
  case -1:
  case -2:
  case -3:
  case -4:
    return "BLOB";
  default:
    return "UNKNOW";
  }
}

int DbGetColTypeName(lua_State *L)
{
  cDB &db = CheckDb(L);
  int type = 0;
  if (lua_gettop(L) != 3 || !db.GetColumnSqlType(CheckText(L, 2), CheckText(L, 3), type)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushstring(L, TypeName(type));
  return 1;
}

int DbGetTableName(lua_State *L)
{
  cDB &db = CheckDb(L);
  const lua_Integer n = luaL_checkinteger(L, 2);
  std::string name;
  return PushOptionalText(L, n >= 1 && n <= INT32_MAX && db.GetTableName(int(n - 1), name), name);
}

int DbGetColIndex(lua_State *L)
{
  cDB &db = CheckDb(L);
  lua_pushinteger(L, db.GetColNum(CheckText(L, 2)) + 1);
  return 1;
}

int DbGetColName(lua_State *L)
{
  cDB &db = CheckDb(L);
  std::string name;
  if (lua_gettop(L) >= 3) {
    const char *table = CheckText(L, 2);
    const lua_Integer n = luaL_checkinteger(L, 3);
    return PushOptionalText(L, n >= 1 && n <= INT32_MAX && db.GetThColumnName(int(n - 1), table, name), name);
  }
  const lua_Integer n = luaL_checkinteger(L, 2);
  if (n >= 1 && n <= db.GetColCount())
    name = db.GetColName(int(n - 1));
  return PushOptionalText(L, !name.empty(), name);
}

int DbMoveFirst(lua_State *L)
{
  return PushBool(L, CheckDb(L).MoveFirst());
}
int DbMoveLast(lua_State *L)
{
  return PushBool(L, CheckDb(L).MoveLast());
}
int DbMoveNext(lua_State *L)
{
  return PushBool(L, CheckDb(L).MoveNext());
}
int DbIsEof(lua_State *L)
{
  return PushBool(L, CheckDb(L).IsEOF());
}
int DbAddNew(lua_State *L)
{
  return PushBool(L, CheckDb(L).AddNew());
}
int DbEdit(lua_State *L)
{
  return PushBool(L, CheckDb(L).Edit());
}
int DbUpdate(lua_State *L)
{
  return PushBool(L, GuardedWrite(CheckDb(L), "update", &cDB::Update));
}
int DbDelete(lua_State *L)
{
  return PushBool(L, GuardedWrite(CheckDb(L), "delete", &cDB::Delete));
}

// get never raises over its column: a bad one reads as "".
int DbGet(lua_State *L)
{
  cDB &db = CheckDb(L);
  int column = -1;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    int exact = 0;
    const lua_Integer n = lua_tointegerx(L, 2, &exact);
    if (exact && n >= 1 && n <= INT32_MAX)
      column = int(n - 1);
  } else if (lua_type(L, 2) == LUA_TSTRING) {
    column = db.GetColNum(lua_tostring(L, 2));
  }
  const std::string text = column >= 0 ? db.GetColVal(column) : std::string();
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int DbGetBlob(lua_State *L)
{
  cDB &db = CheckDb(L);
  const std::string bytes = BlobText(db, CheckColumn(L, db, 2));
  lua_pushlstring(L, bytes.data(), bytes.size());
  return 1;
}

int DbGetAtom(lua_State *L)
{
  cDB &db = CheckDb(L);
  const int column = CheckColumn(L, db, 2);
  cMemBlob blob;
  if (column < 0 || !db.GetColVal(column, blob) || blob.Size() <= 7)
    return 0;
  std::unique_ptr<cAtom> element;
  std::string why;
  {
    // The reader's reasons are the script's answer (nil and the first), not a box of the reader.
    mdlt::cMessageBoxHold reader(mdlt::cMessageBoxHold::Takes::TellingOnly);
    cAtomReadReasons stream;
    element.reset(DbBlobToAtom(blob.ConstData(), blob.Size()));
    why = stream.First();
    if (why.empty() && !reader.Held().empty())
      why = reader.Held().front().text;
  }
  if (!element) {
    lua_pushnil(L);
    if (why.empty())
      return 1;
    lua_pushlstring(L, why.data(), why.size());
    return 2;
  }
  LuaPushAtom(L, element.get()); // owned by nobody from now on, as the elements of Atom
  element.release();
  return 1;
}

int DbSet(lua_State *L)
{
  if (lua_gettop(L) != 3)
    return luaL_error(L, "bad parameters count");
  cDB &db = CheckDb(L);
  const int column = CheckColumn(L, db, 2);
  switch (lua_type(L, 3)) {
  case LUA_TNIL:
    return PushBool(L, db.PutColVal(column, static_cast<const char *>(nullptr)));
  case LUA_TSTRING:
    return PushBool(L, db.PutColVal(column, lua_tostring(L, 3)));
  case LUA_TBOOLEAN:
  case LUA_TNUMBER:
    return luaL_typeerror(L, 3, "string");
  case LUA_TTABLE:
    return luaL_error(L, "reserved date - later");
  default:
    return PushBool(L, false);
  }
}

int DbSetBlob(lua_State *L)
{
  cDB &db = CheckDb(L);
  const int column = CheckColumn(L, db, 2);
  if (lua_type(L, 3) != LUA_TSTRING)
    return luaL_error(L, "Only Lua string can be saved as blob");
  size_t length = 0;
  const char *bytes = lua_tolstring(L, 3, &length);
  if (length >= size_t(INT32_MAX))
    return PushBool(L, false);
  // Lua keeps a zero byte after every string: it is stored too.
  return PushBool(L, db.PutColVal(column, bytes, int(length + 1)));
}

const luaL_Reg kDbMethods[] = {
    {"__newindex", DbNewIndex},
    {"__tostring", DbToString},
    {"__gc", DbCollect},
    {"close", DbClose},
    {"provider", DbProvider},
    {"open", DbOpen},
    {"isOpen", DbIsOpen},
    {"executeSQL", DbExecuteSql},
    {"getColCount", DbGetColCount},
    {"getColType", DbGetColType},
    {"getColTypeName", DbGetColTypeName},
    {"getTableName", DbGetTableName},
    {"getColIndex", DbGetColIndex},
    {"getColName", DbGetColName},
    {"moveFirst", DbMoveFirst},
    {"moveLast", DbMoveLast},
    {"moveNext", DbMoveNext},
    {"isEOF", DbIsEof},
    {"addNew", DbAddNew},
    {"edit", DbEdit},
    {"update", DbUpdate},
    {"delete", DbDelete},
    {"get", DbGet},
    {"getBlob", DbGetBlob},
    {"getAtom", DbGetAtom},
    {"set", DbSet},
    {"setBlob", DbSetBlob},
    {nullptr, nullptr},
};

const luaL_Reg kDbConstructor[] = {
    {"Db", DbNew},
    {nullptr, nullptr},
};

} // namespace

cAtom *DbBlobToAtom(const unsigned char *bytes, size_t count)
{
  if (!bytes || count <= 7 || count > size_t(INT32_MAX) - 4)
    return nullptr;
  // The stored form of an archive: its length, then the record; read past the length.
  cMemArc arc;
  if (!arc.WriteValue<int32_t>(int32_t(count)) || !arc.Write(bytes, uint32_t(count)))
    return nullptr;
  cMemArc reader(arc.Data(), arc.Size());
  if (reader.Seek(4, 0) != 4)
    return nullptr;
  return ReadAtom(reader);
}

void LuaOpenDb(lua_State *L)
{
  LuaNewMetatable(L, kDbMetatable, kDbMethods);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  LuaOpenLib(L, "_G", kDbConstructor);
  lua_pop(L, 1);
}
