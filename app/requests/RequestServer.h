// The studio's request socket: accepts the companion programs' requests on its own thread and
// hands them, one at a time, to the user-interface thread.
#pragma once

#include "IpcServer.h"
#include "RemoteRequests.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mdlt::app {

struct RequestServerLimits {
  size_t maxConnections = 64;   // further senders are closed at once
  int frameTimeoutMs = 2000;    // a request that starts must arrive whole within this time
  int idleTimeoutMs = 30000;    // a sender that begins no request for this long is closed
  int replyTimeoutMs = 2000;    // a sender that takes no reply for this long is dropped
  int busyReplyMs = 5000;       // a request kept waiting this long by a busy studio is answered kBusyReply
};

// What a request that waited too long for a busy studio is answered (it did not run).
inline constexpr const char *kBusyReply =
    "refused: the studio is busy (a dialog is open or an operation runs); the request was not run";
// The same naming what keeps the studio busy (IRequestHost::BusyReason); kBusyReply when the
// reason is empty.
std::string BusyReply(const std::string &reason);

// Senders must run as this user (the socket's folder and the peer check see to it). Each
// connection is read on its own, without waiting, under its own deadlines, so a slow or silent
// sender never delays another. A request waits, its sender with it, while the host is busy, and
// is answered kBusyReply once it has waited busyReplyMs; requests are served in arrival order,
// and a request that runs is never interrupted by another (a modal dialog that a script opens
// runs the event loop, which may call ServePending again: nothing is served then).
class cRequestServer {
public:
  explicit cRequestServer(IRequestHost &host, std::string serverName = kStudioServerName,
                          RequestServerLimits limits = {});
  ~cRequestServer();
  cRequestServer(const cRequestServer &) = delete;
  cRequestServer &operator=(const cRequestServer &) = delete;

  // Starts listening (once start-up is over). False when the socket cannot be made, for
  // instance because another studio serves the name; LastError says why.
  bool Start();
  void Stop();
  bool Listening() const { return ioThread.joinable(); }
  const std::string &LastError() const { return lastError; }

  // Readable while requests wait: the user-interface loop watches it and calls ServePending.
  int WakeFd() const { return wakeFd; }
  // User-interface thread: serves the waiting requests one after the other while the host is not
  // busy; answers how many were served. Call it again when the host stops being busy.
  size_t ServePending();
  // Waits at most `timeoutMs` for a request, then serves what waits (for loops without a watcher).
  size_t WaitAndServe(int timeoutMs);
  size_t Waiting() const;

private:
  struct Connection;
  struct Pending {
    std::shared_ptr<Connection> connection;
    IpcRequest request;
    int64_t arrivedMs = 0; // when it was whole (IpcNowMs)
  };
  void IoLoop();
  void Rescan();
  void DrainWake(); // empties the wake-up eventfd (the queue says what waits)
  // Sends a reply on the user-interface thread and gives the connection back to the I/O thread.
  void Answer(Pending &pending, const IpcReply &reply);
  // Answers the busy reply to the requests that have waited busyReplyMs, naming the host's busy
  // reason when `hostBusy`; answers how many.
  size_t AnswerLongWaitsBusy(bool hostBusy);

  IRequestHost &host;
  std::string serverName;
  RequestServerLimits limits;
  std::string lastError;
  cIpcServer server;
  int wakeFd = -1;           // eventfd: requests wait
  int controlPipe[2] = {-1, -1}; // wakes the I/O thread (a connection is free again, or stop)
  std::atomic<bool> stopping{false};
  bool serving = false;      // a request runs (user-interface thread only)
  mutable std::mutex lock;   // guards `queue` and the connections' pending flags
  std::deque<Pending> queue;
  std::thread ioThread;
};

// Which running studio owns the automatic backup: a lock file of this user held with flock.
// A second instance works normally but never owns it; it asks again at each call and becomes the
// owner once the owner has ended (the kernel drops the lock of a process that dies).
class cInstanceLock {
public:
  explicit cInstanceLock(std::string name = "Modelith_MUTEX_ALONE1");
  ~cInstanceLock();
  cInstanceLock(const cInstanceLock &) = delete;
  cInstanceLock &operator=(const cInstanceLock &) = delete;
  // True when this object holds the lock, taking it when it is free.
  bool Owns();
  void Release();
  // The lock file (in this user's private runtime folder); empty when that folder is refused.
  std::string Path() const;

private:
  std::string name;
  int fd = -1;
};

} // namespace mdlt::app
