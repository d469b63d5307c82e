// The script type Ini: constructor and "ini_metatable"; values stored as text and typed on reading
// by the default the script passes.
#include "LuaIni.h"

#include "CIni.h"
#include "LuaColor.h"
#include "LuaVecMat.h"
#include "MaterialServices.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "cColor3D.h"
#include "cLua.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The INI of the receiver (stack index 1); "Ini not open" once closed.
CIni &OpenIni(lua_State *L)
{
  // LuaCheckIni settles the type of the receiver and the test below its state. luaL_error does not
  // return, so the dereference at the end is reached only with a live CIni.
  LuaIni *ini = LuaCheckIni(L);
  if (!ini->ini)
    luaL_error(L, "Ini not open");
  return *ini->ini;
}

// Reinterprets the low 32 bits as an IEEE float: 0x3f800000 gives 1.0. The copy through memcpy
// avoids reading an integer through a float pointer, which the language leaves undefined.
float FloatFromBits(unsigned long bits)
{
  const uint32_t word = uint32_t(bits);
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

// A stored Vec3: "Vx;y;z;word" or the older "xbits|ybits|zbits|word" (hexadecimal); nullopt when
// the text does not parse (6 characters or fewer, a range error, a missing '|').
std::optional<cVertex3D> ParseVec3(std::string text)
{
  // The shortest text Vec3Text writes, "V0;0;0;0", has 8 characters and passes.
  if (text.size() <= 6)
    return std::nullopt;
  text.resize(std::min<size_t>(text.size(), 62));
  cVertex3D v;
  const char *p = text.c_str();
  if (text[0] == 'V') {
    ++p;
    float *coordinates[3] = {&v.x, &v.y, &v.z};
    for (float *c : coordinates) {
      // strtod sets errno only on a range error and never clears it, so a value left by an earlier
      // call would reject a good number.
      errno = 0;
      char *end = nullptr;
      *c = float(std::strtod(p, &end));
      if (errno == ERANGE)
        return std::nullopt;
      // "V1;2" ends here after y and yields (1, 2, 0).
      if (*end == '\0')
        return v; // the text ends early: the rest stays 0
      p = end + 1; // the separator, whatever it is
    }
    // Hexadecimal, to match the %X in Vec3Text.
    SetVec3Word(v, uint32_t(std::strtoul(p, nullptr, 16)));
    return v;
  }
  unsigned long words[4];
  // strtoul stops at the '|' by itself; strchr then finds where the next word begins. The fourth
  // word is the last and needs no bar after it. "3f800000|0|0|0" gives x = 1 and zeros for the
  // rest.
  for (int i = 0; i < 4; ++i) {
    char *end = nullptr;
    words[i] = std::strtoul(p, &end, 16);
    if (i < 3) {
      const char *bar = std::strchr(p, '|');
      if (!bar)
        return std::nullopt;
      p = bar + 1;
    }
  }
  v.x = FloatFromBits(words[0]);
  v.y = FloatFromBits(words[1]);
  v.z = FloatFromBits(words[2]);
  SetVec3Word(v, uint32_t(words[3]));
  return v;
}

// Writes the form that ParseVec3 recognises by its leading 'V': (1, 2.5, 0) with the word 255
// becomes "V1;2.5;0;FF". %g keeps six significant digits.
std::string Vec3Text(const cVertex3D &v)
{
  char text[128];
  std::snprintf(text, sizeof text, "V%g;%g;%g;%X", double(v.x), double(v.y), double(v.z), Vec3Word(v));
  return text;
}

// Looked up on each use, so an Ini works without the services until a colour is read or written.
cMaterialServices &Services(lua_State *L)
{
  cMaterialServices *services = MaterialServices();
  if (!services)
    luaL_error(L, "material services not available");
  return *services;
}

// ---- the global and the methods -----------------------------------------------------------------

int IniNew(lua_State *L)
{
  std::string name = "MDLT-5.INI";
  if (!lua_isnoneornil(L, 1)) {
    if (lua_type(L, 1) != LUA_TSTRING)
      return luaL_typeerror(L, 1, "string");
    name = lua_tostring(L, 1);
  }
  // Always below the program folder; a leading separator adds none of its own.
  std::string normal = mdlt::NormalizePath(name);
  while (!normal.empty() && normal.front() == '/')
    normal.erase(0, 1);
  const std::string path = ProgramFolder() + "/" + normal;
  // The userdata comes first, holding null: should Lua fail to allocate it, no CIni exists yet
  // that could leak.
  LuaPushIni(L, nullptr);
  LuaIni *block = static_cast<LuaIni *>(lua_touserdata(L, -1));
  block->ini = new CIni(path.c_str());
  // LuaPushIni selects section "0" only for an INI it is handed, and here it got null.
  block->ini->SetSection("0");
  return 1;
}

// Every assignment to a field of an Ini ends here as an error. luaL_tolstring turns a key of
// whatever type into text for the message.
int IniNewIndex(lua_State *L)
{
  LuaCheckIni(L);
  const char *key = luaL_tolstring(L, 2, nullptr);
  return luaL_error(L, "Undefined index [%s] for Ini\n", key);
}

int IniToString(lua_State *L)
{
  CIni &ini = OpenIni(L);
  const std::string text = "Ini { File = " + ini.FileName() + ", Section = " + ini.Section() + " }";
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// Serves close, __close and __gc alike, so it may run several times on one block. It therefore
// checks only the type, not that the INI is open; a repeated call deletes null, which does
// nothing.
int IniClose(lua_State *L)
{
  LuaIni *ini = LuaCheckIni(L);
  delete ini->ini; // a file INI drops the cached parse of its file
  ini->ini = nullptr;
  return 0;
}

int IniSection(lua_State *L)
{
  CIni &ini = OpenIni(L);
  luaL_checktype(L, 2, LUA_TSTRING);
  ini.SetSection(lua_tostring(L, 2));
  return 0;
}

// The type of the default decides how the stored text is read. Without a stored text the default
// itself comes back, whatever its type, so an unsupported type raises an error only when there is
// something to convert.
int IniGet(lua_State *L)
{
  CIni &ini = OpenIni(L);
  // The count includes the receiver, so the script must pass a default, even if it is nil.
  if (lua_gettop(L) != 3)
    return luaL_error(L, "Bad parameters count :get(lbl, defval)");
  const char *label = luaL_checkstring(L, 2);
  // Missing, empty, or refused (empty section or label, which the INI class reports itself).
  const std::string text = ini.GetProfileString(label, "");
  if (text.empty()) {
    lua_pushvalue(L, 3);
    return 1;
  }
  switch (lua_type(L, 3)) {
  case LUA_TBOOLEAN:
    // IniSet stores 1 or 0; "true" is accepted as well. Any other text reads as false, not as the
    // default.
    lua_pushboolean(L, text == "true" || text == "1");
    return 1;
  case LUA_TNUMBER:
    // atof gives 0 for text that does not start with a number; the default is not used then.
    lua_pushnumber(L, std::atof(text.c_str()));
    return 1;
  case LUA_TSTRING:
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  case LUA_TUSERDATA:
    if (LuaToColor(L, 3)) {
      cColor3D material;
      Services(L).MaterialFromString(material, text);
      LuaPushColor(L, &material);
      return 1;
    }
    if (LuaToVec3(L, 3)) {
      // Text that does not parse counts as missing and gives back the script's own default.
      if (auto v = ParseVec3(text))
        LuaPushVec3(L, &*v);
      else
        lua_pushvalue(L, 3);
      return 1;
    }
    return luaL_error(L, "Default value is an unknow user type");
  default:
    return luaL_error(L, "Default value is an unknow type");
  }
}

// The number of arguments after the receiver picks the operation: none passes two nulls, one
// passes the label with a null value, which removes that entry, and two store a value in the text
// form IniGet reads back.
int IniSet(lua_State *L)
{
  CIni &ini = OpenIni(L);
  const int n = lua_gettop(L) - 1;
  if (n == 0) {
    ini.WritePrivateProfileString(nullptr, nullptr);
    return 0;
  }
  if (n > 2)
    return luaL_error(L, "Ini - invalide parameter count");
  const char *label = luaL_checkstring(L, 2);
  if (n == 1) {
    ini.WritePrivateProfileString(label, nullptr);
    return 0;
  }
  switch (lua_type(L, 3)) {
  case LUA_TBOOLEAN:
    ini.WriteInt(label, lua_toboolean(L, 3) ? 1 : 0);
    return 0;
  case LUA_TNUMBER: {
    char text[64];
    // %g keeps six significant digits: 0.1 is stored as "0.1", 1234567 as "1.23457e+06".
    std::snprintf(text, sizeof text, "%g", double(lua_tonumber(L, 3)));
    ini.WritePrivateProfileString(label, text);
    return 0;
  }
  case LUA_TSTRING: {
    size_t length = 0;
    const char *value = lua_tolstring(L, 3, &length);
    if (length == 0) {
      ini.WritePrivateProfileString(label, nullptr); // an empty text removes the entry
      return 0;
    }
    // Multi-line texts stay on one line of the file: the INI class escapes CR LF pairs, so a
    // script's lone LF becomes CR LF first (and reads back as CR LF).
    std::string text;
    for (size_t i = 0; i < length; ++i) {
      // A CR goes in only where the LF has no CR on either side: "a\nb" becomes "a\r\nb", while
      // "a\r\nb" stays as it is.
      if (value[i] == '\n' && (i == 0 || value[i - 1] != '\r') && (i + 1 == length || value[i + 1] != '\r'))
        text += '\r';
      text += value[i];
    }
    ini.WritePrivateProfileString(label, text.c_str());
    return 0;
  }
  case LUA_TUSERDATA:
    if (LuaToColor(L, 3)) {
      const LuaColor *color = LuaCheckColor(L, 3);
      if (!color->material)
        return luaL_error(L, "Invalid operand\n");
      const std::string text = Services(L).MaterialToString(*color->material);
      ini.WritePrivateProfileString(label, text.c_str());
    } else if (const LuaVec3 *v = LuaToVec3(L, 3)) {
      ini.WritePrivateProfileString(label, Vec3Text(*v).c_str());
    } // any other userdata writes nothing
    return 0;
  default:
    ini.WriteInt(label, 0);
    return luaL_error(L, "Value have an unknow type");
  }
}

// Steps through the entries of the current section: nil or no argument starts from the beginning,
// and the script passes each result back until it gets nil.
int IniNextEntry(lua_State *L)
{
  CIni &ini = OpenIni(L);
  const char *previous = nullptr;
  if (!lua_isnoneornil(L, 2))
    previous = luaL_checkstring(L, 2);
  const std::optional<std::string> next = ini.NextEntry(previous);
  if (next)
    lua_pushlstring(L, next->data(), next->size());
  else
    lua_pushnil(L);
  return 1;
}

int IniNextSection(lua_State *L)
{
  CIni &ini = OpenIni(L);
  const char *previous = "";
  if (!lua_isnoneornil(L, 2))
    previous = luaL_checkstring(L, 2);
  // The position in the walk is the INI's current section itself, so this call replaces the one
  // chosen with section(). A script must select its section again before it goes on with get or
  // set.
  ini.SetSection(previous);
  const std::optional<std::string> next = ini.NextSection();
  if (next)
    lua_pushlstring(L, next->data(), next->size());
  else
    lua_pushnil(L);
  return 1;
}

// The table is both metatable and method table, since LuaOpenIni makes it its own __index.
const luaL_Reg kIniMethods[] = {
    {"__newindex", IniNewIndex},
    {"__tostring", IniToString},
    {"__gc", IniClose},
    {"__close", IniClose},
    {"close", IniClose},
    {"section", IniSection},
    {"set", IniSet},
    {"get", IniGet},
    {"nextEntry", IniNextEntry},
    {"nextSection", IniNextSection},
    {nullptr, nullptr},
};

const luaL_Reg kIniConstructor[] = {{"Ini", IniNew}, {nullptr, nullptr}};

} // namespace

void LuaPushIni(lua_State *L, CIni *ini)
{
  auto *block = static_cast<LuaIni *>(lua_newuserdatauv(L, sizeof(LuaIni), 1));
  // Null before the metatable is attached: from then on __gc may run on the block and would delete
  // whatever the fresh memory held.
  block->ini = nullptr;
  luaL_setmetatable(L, kIniMetatable);
  block->ini = ini;
  if (ini)
    ini->SetSection("0");
}

// Looks at index 1 only, so it suits methods, where the receiver comes first. luaL_testudata
// answers null for a wrong type instead of raising its own message.
LuaIni *LuaCheckIni(lua_State *L)
{
  auto *ini = static_cast<LuaIni *>(luaL_testudata(L, 1, kIniMetatable));
  if (!ini)
    luaL_error(L, "Invalid operand\n");
  return ini;
}

void LuaOpenIni(lua_State *L)
{
  LuaNewMetatable(L, kIniMetatable, kIniMethods);
  // With __index pointing at the metatable itself, ini:get(...) finds its function there.
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  LuaOpenLib(L, "_G", kIniConstructor);
  lua_pop(L, 1);
}
