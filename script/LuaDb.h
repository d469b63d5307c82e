// The script type Db: handles on the program's one database connection and its record set.
#pragma once

#include <lua.hpp>

#include <cstddef>

class cAtom;

inline constexpr const char *kDbMetatable = "db_metatable";

// "db_metatable" and the global Db.
void LuaOpenDb(lua_State *L);

// The element a library column's bytes hold (a record, or a link that is resolved), as getAtom
// reads it; null for 7 bytes or fewer or bytes that are no element. The caller owns the element.
cAtom *DbBlobToAtom(const unsigned char *bytes, size_t count);
