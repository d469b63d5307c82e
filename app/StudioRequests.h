// The studio's side of the remote requests: its main script state, its busy state and the
// request socket watched by the user-interface loop.
#pragma once

#include "RequestServer.h"

#include <functional>
#include <memory>

class cLua;
class QSocketNotifier;

class cStudioRequestHost : public mdlt::app::IRequestHost {
public:
  // `script` is the main script state; `busy` answers the studio's busy flag and save state.
  cStudioRequestHost(cLua &script, std::function<bool()> busy) : script(script), busyNow(std::move(busy)) {}
  bool HasScriptState() const override;
  void RunChunk(const std::string &chunk) override;
  void ReopenScriptState() override;
  bool RunScriptFile(const std::string &name) override;
  // Busy also while a modal dialog runs.
  bool Busy() const override;
  // The modal box or dialog open (a box by its text), else a script that runs, else the studio's
  // own operation.
  std::string BusyReason() const override;
  std::string LastScriptError() const override;
  void ClearLastScriptError() override;

private:
  cLua &script;
  std::function<bool()> busyNow;
};

// The request socket of a running studio: listens once started, and serves waiting requests
// from the event loop whenever the studio is not busy (call Poll when the busy state ends).
// While another studio serves the name, this one waits: each Poll takes the name over once the
// other studio has gone (ended or died), so whichever studio runs answers the companions.
class cStudioRequests {
public:
  cStudioRequests(cLua &script, std::function<bool()> busy,
                  std::string serverName = mdlt::app::kStudioServerName, mdlt::app::RequestServerLimits limits = {});
  ~cStudioRequests();
  // False when the socket cannot be made (another studio serves it); traced once.
  bool Start();
  // Serves what waits; not listening yet, listens when the name has become free.
  void Poll();
  bool Listening() const { return server->Listening(); }
  mdlt::app::cRequestServer &Server() { return *server; }

private:
  std::string serverName;
  cStudioRequestHost host;
  std::unique_ptr<mdlt::app::cRequestServer> server;
  std::unique_ptr<QSocketNotifier> notifier;
  bool refusalTraced = false;
};
