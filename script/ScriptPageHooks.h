// The application script's page hooks on the Lua host: "OnKey" and "OnEstimate" of the script "Modelith".
#pragma once

#include "PageScriptHooks.h"

#include <string>

class cScriptPageHooks : public cPageScriptHooks {
public:
  // A fresh state with every library runs "Modelith" (".OUT", then ".LUA", in the program folder);
  // when it returns a table whose "OnKey" is a function, that is called with `key`. Errors go to
  // the script error report; the state is closed afterwards.
  void RunOnKey(int key) override;
  // The same for "OnEstimate", called without arguments; when the script cannot be run, has no
  // such function or the function raises an error, an error box says so (with the error's text).
  void RunOnEstimate() override;
  // A fresh state without the optional libraries runs "Modelith"; the field "ToolBar" of the table
  // it returns is read as a table of sections (each a table of texts; a function value is called
  // and its result taken). A damaged table is reported and answers false.
  bool ReadToolBar(ScriptSectionTable &sections) override;

private:
  enum class cHookRun { Ran, NoState, NoScript, NoHook, Failed };
  // Runs the hook `field` with `key` as its argument, or none when `key` is negative; answers how
  // far it went.
  static cHookRun RunHook(const char *field, int key);
};

// Installs the hooks for the pages (once; the object lives for the program).
void InstallScriptPageHooks();

// The command of a script toolbar button: a fresh state with every library runs the script file
// `source`; when it returns a table whose "OnCommand" is a function, that is called with `value`
// and no result. Errors go to the script error report; the state is closed afterwards.
void RunScriptButton(const std::string &source, int value);
