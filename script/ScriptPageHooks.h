// The application script's page hooks on the Lua host: "OnKey" of the script "Modelith".
#pragma once

#include "PageScriptHooks.h"

class cScriptPageHooks : public cPageScriptHooks {
public:
  // A fresh state with every library runs "Modelith" (".OUT", then ".LUA", in the program folder);
  // when it returns a table whose "OnKey" is a function, that is called with `key`. Errors go to
  // the script error report; the state is closed afterwards.
  void RunOnKey(int key) override;
};

// Installs the hooks for the pages (once; the object lives for the program).
void InstallScriptPageHooks();
