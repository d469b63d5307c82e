// The installed script host of the element core.
#include "ScriptHost.h"

#include <utility>

cScriptHost *gInstalledScriptHost = nullptr;

cScriptHost *SetScriptHost(cScriptHost *host) { return std::exchange(gInstalledScriptHost, host); }

int cScriptHost::RunMethod(lua_State *, cAtom &, ScriptMethodFunction, int) { return 0; }

cScriptHookResult cScriptHost::RunElementHook(const std::string &, const char *, cAtom &, bool) { return {}; }
