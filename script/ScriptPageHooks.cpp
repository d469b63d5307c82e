// The application script's page hooks, its toolbar list and the script buttons' command.
#include "ScriptPageHooks.h"

#include "MessageBoxes.h"
#include "cExToolBar.h"
#include "cLua.h"

#include <lua.hpp>

void cScriptPageHooks::RunOnKey(int key) { RunHook("OnKey", key < 0 ? 0 : key); }

// The estimate is a command the user chose: when it cannot run, a box says why (a key passes
// through the hook without a script and says nothing).
void cScriptPageHooks::RunOnEstimate()
{
  LuaClearLastError();
  const char *reason = nullptr;
  bool withError = false;
  switch (RunHook("OnEstimate", -1)) {
  case cHookRun::Ran: return;
  case cHookRun::NoState: reason = "le moteur de scripts n'a pas pu démarrer"; break;
  case cHookRun::NoScript:
    reason = "le script de l'application \"Modelith\" n'a pas pu être exécuté";
    withError = true;
    break;
  case cHookRun::NoHook: reason = "le script de l'application \"Modelith\" n'a pas de fonction \"OnEstimate\""; break;
  case cHookRun::Failed:
    reason = "le script du devis s'est arrêté sur une erreur";
    withError = true;
    break;
  }
  const std::string detail = withError ? LuaLastErrorForUser() : std::string(); // the trace keeps the stack
  const std::string text = detail.empty() ? myFormat("Devis impossible : %s.", reason)
                                          : myFormat("Devis impossible : %s.\n\n%s", reason, detail.c_str());
  myErrorMsg("%s", text.c_str());
}

cScriptPageHooks::cHookRun cScriptPageHooks::RunHook(const char *field, int key)
{
  cLua lua;
  if (!lua.Open(0xFFFF))
    return cHookRun::NoState;
  lua_State *L = lua.State();
  cHookRun run = cHookRun::NoScript;
  if (lua.DoFile("Modelith")) {
    run = cHookRun::NoHook;
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, field);
      if (lua_isfunction(L, -1)) {
        int arguments = 0;
        if (key >= 0) {
          lua_pushinteger(L, key);
          arguments = 1;
        }
        run = LuaReport(L, LuaDoCall(L, arguments, 0)) == LUA_OK ? cHookRun::Ran : cHookRun::Failed;
      }
    }
  }
  lua_settop(L, 0);
  lua.Close();
  return run;
}

namespace {
// Reads the table at index 2 into the store given as light user data at index 1 (protected: a
// table of the wrong form raises an error).
int ReadSections(lua_State *L)
{
  auto *store = static_cast<LuaIniStore *>(lua_touserdata(L, 1));
  lua_settop(L, 2);
  cLua borrowed(L);
  borrowed.ReadIniTable(*store);
  return 0;
}
} // namespace

bool cScriptPageHooks::ReadToolBar(ScriptSectionTable &sections)
{
  cLua lua;
  if (!lua.Open(0))
    return false;
  lua_State *L = lua.State();
  bool read = false;
  LuaIniStore store;
  if (lua.DoFile("Modelith") && lua_istable(L, -1)) {
    lua_getfield(L, -1, "ToolBar");
    if (lua_istable(L, -1)) {
      const int table = lua_gettop(L);
      lua_pushcfunction(L, ReadSections);
      lua_pushlightuserdata(L, &store);
      lua_pushvalue(L, table);
      const int status = LuaDoCall(L, 2, 0);
      read = status == LUA_OK;
      if (!read)
        LuaReport(L, status);
    }
  }
  lua_settop(L, 0);
  lua.Close();
  if (!read)
    return false;
  sections.clear();
  for (auto &[name, keys] : store)
    sections[name] = std::map<std::string, std::string>(keys.begin(), keys.end());
  return true;
}

void RunScriptButton(const std::string &source, int value)
{
  cLua lua;
  if (!lua.Open(0xFFFF))
    return;
  lua_State *L = lua.State();
  LuaClearLastError();
  bool failed = !lua.DoFile(source.c_str());
  if (!failed && lua_istable(L, -1)) {
    lua_getfield(L, -1, "OnCommand");
    if (lua_isfunction(L, -1)) {
      lua_pushinteger(L, value);
      failed = LuaReport(L, LuaDoCall(L, 1, 0)) != LUA_OK;
    }
  }
  lua_settop(L, 0);
  lua.Close();
  // The button the user pressed says why it did nothing (the trace has the whole report).
  if (failed)
    TellScriptFailed(source);
}

void InstallScriptPageHooks()
{
  static cScriptPageHooks hooks;
  SetPageScriptHooks(&hooks);
  SetScriptButtonRunner(&RunScriptButton);
}
