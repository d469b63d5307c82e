// What the remote requests need of the studio: its main script state, its busy state, its last script error.
#pragma once

#include <string>

namespace mdlt::app {

// Installed by the main window; every call comes on the user-interface thread.
class IRequestHost {
public:
  virtual ~IRequestHost() = default;
  // True while the main script state exists.
  virtual bool HasScriptState() const = 0;
  // Runs a chunk in the main script state; an error is traced and kept as the last script error.
  virtual void RunChunk(const std::string &chunk) = 0;
  // Closes the main script state and opens it again with every program library.
  virtual void ReopenScriptState() = 0;
  // Runs a script file in the main script state (a relative name is taken in the studio's
  // current folder); false when it failed, the error kept as the last script error.
  virtual bool RunScriptFile(const std::string &name) = 0;
  // True while a modal dialog runs, a save is under way or the busy flag is set: requests wait.
  virtual bool Busy() const = 0;
  // What keeps it busy, in a few words for the busy reply (the box or dialog open, a script that
  // runs); empty when not known.
  virtual std::string BusyReason() const { return {}; }
  virtual std::string LastScriptError() const = 0;
  virtual void ClearLastScriptError() = 0;
};

} // namespace mdlt::app
