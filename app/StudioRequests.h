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
  std::string LastScriptError() const override;
  void ClearLastScriptError() override;

private:
  cLua &script;
  std::function<bool()> busyNow;
};

// The request socket of a running studio: listens once started, and serves waiting requests
// from the event loop whenever the studio is not busy (call Poll when the busy state ends).
class cStudioRequests {
public:
  cStudioRequests(cLua &script, std::function<bool()> busy);
  ~cStudioRequests();
  // False when the socket cannot be made (another studio serves it); traced.
  bool Start();
  void Poll();
  mdlt::app::cRequestServer &Server() { return *server; }

private:
  cStudioRequestHost host;
  std::unique_ptr<mdlt::app::cRequestServer> server;
  std::unique_ptr<QSocketNotifier> notifier;
};
