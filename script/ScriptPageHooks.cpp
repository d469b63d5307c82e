#include "ScriptPageHooks.h"

#include "cLua.h"

#include <lua.hpp>

void cScriptPageHooks::RunOnKey(int key) { RunHook("OnKey", key < 0 ? 0 : key); }

void cScriptPageHooks::RunOnEstimate() { RunHook("OnEstimate", -1); }

void cScriptPageHooks::RunHook(const char *field, int key)
{
  cLua lua;
  if (!lua.Open(0xFFFF))
    return;
  lua_State *L = lua.State();
  if (lua.DoFile("Modelith") && lua_istable(L, -1)) {
    lua_getfield(L, -1, field);
    if (lua_isfunction(L, -1)) {
      int arguments = 0;
      if (key >= 0) {
        lua_pushinteger(L, key);
        arguments = 1;
      }
      LuaReport(L, LuaDoCall(L, arguments, 0));
    }
  }
  lua_settop(L, 0);
  lua.Close();
}

void InstallScriptPageHooks()
{
  static cScriptPageHooks hooks;
  SetPageScriptHooks(&hooks);
}
