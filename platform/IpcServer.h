// The listening end of a named server (the studio's main window, the photon renderer, the trace console).
#pragma once

#include "IpcChannel.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace mdlt {

// Owns the socket file of one server name while it lives. One thread accepts; each accepted
// channel may then be served by its own thread or polled by an event loop through its Fd().
class cIpcServer {
public:
  cIpcServer() = default;
  ~cIpcServer(); // closes the socket and removes its file (unless another server has replaced it)
  cIpcServer(const cIpcServer &) = delete;
  cIpcServer &operator=(const cIpcServer &) = delete;

  // Starts listening as `serverName`. A socket file left by a server that died is replaced; a
  // server that is alive keeps its name and Listen answers false. Also false when the runtime
  // folder is refused or the socket cannot be made. `options` apply to every accepted channel.
  bool Listen(std::string_view serverName, const IpcOptions &options = {});
  bool Listening() const { return listenFd >= 0; }

  // The listening socket, for poll(): readable = a connection is waiting for Accept.
  int Fd() const { return listenFd; }
  const std::string &Name() const { return name; }
  const std::filesystem::path &SocketPath() const { return socketPath; }
  const std::string &LastError() const { return lastError; }

  // Waits at most `timeoutMs` (-1 = forever) for a connection. Answers nullptr on time-out
  // (LastError empty) or when the peer was refused (another user; LastError says so) or on error.
  std::unique_ptr<cIpcChannel> Accept(int timeoutMs = -1);

  // Stops listening and removes the socket file; Listen may be called again.
  void Close();

private:
  std::string name;
  IpcOptions options;
  std::filesystem::path socketPath;
  int listenFd = -1;
  int lockFd = -1;          // flock held while listening: one server per name at a time
  unsigned long long socketInode = 0; // of our socket file, so we never remove a successor's
  std::string lastError;
};

// True when no live server holds `serverName` (its lock is free), so Listen would take the name:
// a server that waits to take a name over asks this first, quietly, and leaves the running one
// alone. False also when the runtime folder is refused.
bool IpcServerNameFree(std::string_view serverName);

} // namespace mdlt
