#include "ScriptPageHooks.h"

#include "cLua.h"

#include <lua.hpp>

void cScriptPageHooks::RunOnKey(int key)
{
  cLua lua;
  if (!lua.Open(0xFFFF))
    return;
  lua_State *L = lua.State();
  if (lua.DoFile("Modelith") && lua_istable(L, -1)) {
    lua_getfield(L, -1, "OnKey");
    if (lua_isfunction(L, -1)) {
      lua_pushinteger(L, key);
      LuaReport(L, LuaDoCall(L, 1, 0));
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
