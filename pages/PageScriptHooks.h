// The application script's hooks that pages call. The script host lies above the pages, so the
// program installs the runner at start-up; without one the hooks do nothing.
#pragma once

class cPageScriptHooks {
public:
  virtual ~cPageScriptHooks() = default;
  // Opens a fresh script state with every library, runs the application script "Modelith" and,
  // when it returns a table whose field "OnKey" is a function, calls it with `key`; errors go to
  // the script error report. The state is closed afterwards.
  virtual void RunOnKey(int key) = 0;
  // The same with the field "OnEstimate", called without arguments and without results.
  virtual void RunOnEstimate() = 0;
};

// The installed hooks (null: none); answers the ones replaced.
cPageScriptHooks *SetPageScriptHooks(cPageScriptHooks *hooks);
cPageScriptHooks *PageScriptHooks();
