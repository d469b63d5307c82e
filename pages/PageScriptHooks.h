// The application script's hooks that pages call. The script host lies above the pages, so the
// program installs the runner at start-up; without one the hooks do nothing.
#pragma once

#include <map>
#include <string>

// A plain table of sections, as the script reads an INI-like table: section -> key -> text.
using ScriptSectionTable = std::map<std::string, std::map<std::string, std::string>>;

class cPageScriptHooks {
public:
  virtual ~cPageScriptHooks() = default;
  // Opens a fresh script state with every library, runs the application script "Modelith" and,
  // when it returns a table whose field "OnKey" is a function, calls it with `key`; errors go to
  // the script error report. The state is closed afterwards.
  virtual void RunOnKey(int key) = 0;
  // The same with the field "OnEstimate", called without arguments and without results.
  virtual void RunOnEstimate() = 0;
  // Opens a fresh script state without the optional libraries, runs "Modelith" and reads the field
  // "ToolBar" of the table it returns into `sections`. False (sections as they were) when the
  // script fails, returns no table, has no "ToolBar" or one of the wrong form.
  virtual bool ReadToolBar(ScriptSectionTable & /*sections*/) { return false; }
};

// The installed hooks (null: none); answers the ones replaced.
cPageScriptHooks *SetPageScriptHooks(cPageScriptHooks *hooks);
cPageScriptHooks *PageScriptHooks();
