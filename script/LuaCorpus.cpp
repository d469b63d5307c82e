// The cabinet body's scripts: the schema-script runner, o.panel, getPanels and refresh, and the
// creation kind CORPUS3D.
#include "LuaCorpus.h"

#include "LuaAtom.h"
#include "LuaVecMat.h"
#include "TraceOutput.h"
#include "Utf8Text.h"
#include "cAtomCorpus3D.h"
#include "cLua.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Null means that schema scripts run without a cap. RunCorpusSchemaScript reads it at the start of
// each run, so a change takes effect with the next script.
CorpusScriptBudgetMaker gBudgetMaker = nullptr;

LuaVec3 *PushVec3(lua_State *L, float x, float y, float z)
{
  cVertex3D v{x, y, z, 0, 0};
  return LuaPushVec3(L, &v);
}

void SetString(lua_State *L, const char *key, const std::string &value)
{
  // The target table must be on top of the stack: after the push it sits at -2, and lua_setfield
  // removes the value again. SetNumber follows the same rule.
  lua_pushlstring(L, value.data(), value.size());
  lua_setfield(L, -2, key);
}

void SetNumber(lua_State *L, const char *key, double value)
{
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}

// A text field of "o": a string (numbers are not converted), else the Lua type error.
std::string TextField(lua_State *L, int table, const char *key)
{
  // The table index has to be absolute, since the push here would shift a relative one. The text
  // is copied out before the pop gives up Lua's own string.
  lua_getfield(L, table, key);
  if (lua_type(L, -1) != LUA_TSTRING)
    luaL_error(L, "o.%s: string expected, got %s", key, luaL_typename(L, -1));
  size_t length = 0;
  const char *text = lua_tolstring(L, -1, &length);
  std::string out(text, length);
  lua_pop(L, 1);
  return out;
}

cVector3D Vec3Field(lua_State *L, int table, const char *key)
{
  // As in TextField, a wrong type raises an error that names the field; a nil field is refused
  // too.
  lua_getfield(L, table, key);
  const LuaVec3 *v = LuaToVec3(L, -1);
  if (!v)
    luaL_error(L, "o.%s: Vec3 expected, got %s", key, luaL_typename(L, -1));
  const cVector3D out{v->x, v->y, v->z};
  lua_pop(L, 1);
  return out;
}

cAtomCorpus3D *CheckBody(lua_State *L)
{
  cAtom *e = LuaCheckAtomElement(L, 1);
  // An atom of another class becomes null in the cast and raises the error, so callers get a
  // usable body or do not continue.
  auto *body = dynamic_cast<cAtomCorpus3D *>(e);
  if (!body)
    luaL_error(L, "CORPUS3D expected");
  return body;
}

int CorpusGetPanels(lua_State *L) { return LuaPushCorpusPanels(L, *CheckBody(L)); }

int CorpusRefresh(lua_State *L)
{
  CheckBody(L)->BuildPanels(false);
  return 0;
}

int CorpusMethods(lua_State *L, cAtomCorpus3D &body, const char *name, bool call)
{
  // -1 tells the caller that the name is not handled here; other results count the values pushed.
  // Without `call` the method is pushed as a function, which checks its own receiver later through
  // CheckBody; with it the work is done at once on `body`.
  if (!name)
    return -1;
  const bool getPanels = std::strcmp(name, "getPanels") == 0, refresh = std::strcmp(name, "refresh") == 0;
  if (!getPanels && !refresh)
    return -1;
  if (!call) {
    lua_pushcfunction(L, getPanels ? CorpusGetPanels : CorpusRefresh);
    return 1;
  }
  if (getPanels)
    return LuaPushCorpusPanels(L, body);
  body.BuildPanels(false);
  return 0;
}

} // namespace

int LuaNewCorpus3D(lua_State *L)
{
  std::string schema;
  // Index 1 holds the creation kind, so the schema is the second argument. Absent or nil leaves it
  // empty. The cut counts characters, not bytes, so a multi-byte character is not split.
  if (lua_gettop(L) >= 2 && lua_type(L, 2) != LUA_TNIL) {
    size_t length = 0;
    const char *text = luaL_checklstring(L, 2, &length);
    schema = mdlt::Utf8FirstCharacters(std::string_view(text, length), cAtomCorpus3D::kMaxSchema);
  }
  auto body = std::make_unique<cAtomCorpus3D>();
  body->schema = schema;
  // The unique_ptr keeps the body until LuaPushAtom has returned; releasing it earlier would leave
  // the body without an owner if the push threw.
  LuaPushAtom(L, body.get());
  body.release(); // the script's until it is linked, as every new element
  return 1;
}

int LuaCorpusPanel(lua_State *L)
{
  // Set by the scope object in RunCorpusSchemaScript. The function takes no arguments: a script
  // fills the fields of "o" and then calls o.panel().
  cAtomCorpus3D *body = CurrentCabinet();
  if (!body)
    return 0;
  lua_getglobal(L, "o");
  if (!lua_istable(L, -1))
    luaL_error(L, "o: table expected, got %s", luaL_typename(L, -1));
  const int o = lua_gettop(L);
  // Panels already in the body count as well. With 4096 present the next call raises the error
  // before a field is read.
  if (body->panels.size() >= kMaxCorpusScriptPanels)
    luaL_error(L, "o.panel: more than %d panels", int(kMaxCorpusScriptPanels));
  CabinetPanel panel;
  const int previous = body->panels.empty() ? 'L' : body->panels.back().orientation;
  const std::string orient = TextField(L, o, "orient");
  // An empty text repeats the orientation of the last panel, or 'L' for the first. Otherwise the
  // first letter counts, in upper case: "left" gives 'L'. The uint8_t cast is needed because
  // std::toupper is undefined for negative char values.
  panel.orientation = orient.empty() ? previous : std::toupper(uint8_t(orient[0]));
  panel.ref = TextField(L, o, "ref");
  panel.rem = TextField(L, o, "rem");
  panel.material = TextField(L, o, "material");
  lua_getfield(L, o, "vein");
  // Unlike the other fields this one raises no type error: whatever is not an integer value, nil
  // included, counts as 0.
  panel.vein = lua_isinteger(L, -1) ? int(lua_tointeger(L, -1)) : 0;
  lua_pop(L, 1);
  panel.pos = Vec3Field(L, o, "pos");
  panel.size = Vec3Field(L, o, "size");
  lua_pop(L, 1);
  // Appended after the last field is read, so an error in one of them adds no half-filled panel.
  body->panels.push_back(std::move(panel));
  return 0;
}

int LuaPushCorpusPanels(lua_State *L, cAtomCorpus3D &body)
{
  // Remembered before the cutting list fills body.panels, so that the borrowed entries are cleared
  // at the end and the body's list is empty again. Panels that were there before are kept.
  const bool listed = body.panels.empty();
  if (listed)
    body.BuildCuttingList();
  lua_createtable(L, int(body.panels.size()), 1);
  PushVec3(L, body.box.x, body.box.y, body.box.z);
  lua_setfield(L, -2, "box");
  lua_Integer i = 0;
  for (const CabinetPanel &p : body.panels) {
    lua_createtable(L, 0, 8);
    PushVec3(L, p.size.x, p.size.y, p.size.z);
    lua_setfield(L, -2, "size");
    // Pushed as a character code, 'L' as 76, although o.orient is a text.
    lua_pushinteger(L, p.orientation);
    lua_setfield(L, -2, "orient");
    PushVec3(L, p.pos.x, p.pos.y, p.pos.z);
    lua_setfield(L, -2, "pos");
    SetString(L, "ref", p.ref);
    SetString(L, "rem", p.rem);
    SetString(L, "material", p.material);
    lua_pushinteger(L, p.vein);
    lua_setfield(L, -2, "vein");
    LuaPushAtom(L, &body);
    lua_setfield(L, -2, "atom");
    // The increment comes first, so the entries are numbered from 1 as Lua sequences are.
    lua_rawseti(L, -2, ++i);
  }
  if (listed)
    body.panels.clear();
  return 1;
}

bool RunCorpusSchemaScript(cAtomCorpus3D &body, const std::string &script, const std::vector<std::string> &params)
{
  // A refused name returns before a state is made or the body is touched.
  if (!CorpusScriptNameAllowed(script))
    return false;
  // The budget outlives the state it caps.
  const std::unique_ptr<cCorpusScriptBudget> budget = gBudgetMaker ? gBudgetMaker() : nullptr;
  cLua lua;
  if (!(budget ? budget->Open(lua) : lua.Open(cLua::kOpenAll)))
    return false;
  lua_State *L = lua.State();
  // Makes this body the one that LuaCorpusPanel finds through CurrentCabinet while the script
  // runs.
  cCurrentCabinetScope current(&body);
  cLuaAtomLoan loan(&body); // the script may not destroy the body it fills
  // This table stays on top of the stack until lua_setglobal names it "o"; the calls in between
  // depend on that, as they store at -2.
  lua_newtable(L);
  lua_pushcfunction(L, LuaCorpusPanel);
  lua_setfield(L, -2, "panel");
  for (const char *name : {"Vec3", "_G", "print", "string", "tonumber"}) {
    lua_getglobal(L, name);
    lua_setfield(L, -2, name);
  }
  PushVec3(L, body.box.x, body.box.y, body.box.z);
  lua_setfield(L, -2, "box");
  // The defaults give each text and vector field that LuaCorpusPanel insists on a value of the
  // right type, so a script may set just the fields it needs.
  PushVec3(L, 10, 10, 2);
  lua_setfield(L, -2, "size");
  SetString(L, "orient", "L");
  PushVec3(L, 0, 0, 0);
  lua_setfield(L, -2, "pos");
  SetString(L, "ref", "?");
  SetString(L, "rem", "");
  SetString(L, "material", "");
  lua_pushinteger(L, 0);
  lua_setfield(L, -2, "rotvein");
  for (size_t i = 0; i < params.size(); ++i) {
    char key[32];
    // Numbering starts at 0: the first parameter is o.param0. The values are passed as text.
    std::snprintf(key, sizeof key, "param%d", int(i));
    SetString(L, key, params[i]);
  }
  LuaPushAtom(L, &body);
  lua_setfield(L, -2, "atom");
  // A second table now lies above "o" and receives the numbers, until the "vars" assignment stores
  // it in "o" and removes it.
  lua_newtable(L);
  lua_pushinteger(L, body.flags);
  lua_setfield(L, -2, "flags");
  SetNumber(L, "ep", body.ep);
  SetNumber(L, "ee", body.ee);
  SetNumber(L, "ef", body.ef);
  SetNumber(L, "rf", body.rf);
  SetNumber(L, "hs", body.hs);
  SetNumber(L, "rs", body.rs);
  SetNumber(L, "prf", body.prf);
  SetNumber(L, "rae", body.rae);
  lua_setfield(L, -2, "vars");
  lua_setglobal(L, "o");
  // Panels are appended while the script runs and are not taken back on an error, so a false
  // result does not mean an unchanged body.
  const bool ran = lua.DoFile(script.c_str());
  // The cap is lifted while L is still valid, hence before Close.
  if (budget)
    budget->Lift(L);
  lua.Close();
  return ran;
}

CorpusScriptBudgetMaker SetCorpusScriptBudget(CorpusScriptBudgetMaker maker)
{
  // The previous maker is returned so that a caller can put it back later.
  return std::exchange(gBudgetMaker, maker);
}

void InstallCorpusScripting()
{
  SetCorpusScriptRunner(RunCorpusSchemaScript);
  SetCorpusLuaMethods(CorpusMethods);
}
