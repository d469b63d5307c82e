// The session's idle inhibit while a render runs: the screen saver's D-Bus service
// (org.freedesktop.ScreenSaver) asked on a connection of our own, opened by Inhibit and closed by
// Release. No thread and no process-wide bus object stays behind it: the connection ends with
// the render, on the thread that held it. The login, the bus's Hello and each call are bounded by
// the caller's time and give up when the caller's `cancelled` says so: a bus that accepts and never
// answers, or a stopped bus daemon, costs a render no more. The socket's connect is libdbus's own
// and blocks: a listener whose queue of waiting connections is full is found by a probe first and
// not tried, but one with a single place left (the probe takes it) or filled by another client
// between the two still holds the connect until the listener takes connections again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct DBusConnection;
struct DBusMessage;

// The session bus's address: $DBUS_SESSION_BUS_ADDRESS, else the user bus's socket in
// $XDG_RUNTIME_DIR when there is one; empty when neither (no bus daemon is ever started for it).
std::string SessionBusAddress();

namespace busclient {

using Clock = std::chrono::steady_clock;
using Cancelled = std::function<bool()>; // empty: never

// The first address of `address` that names a socket (unix:path= or unix:abstract=), in libdbus's
// form; empty when there is none. Kinds that start a program (autolaunch:, unixexec:, ...) and
// network ones are never taken.
std::string SocketAddress(const std::string &address);

// A private connection on the bus at `address`, logged in and with its unique name (the bus's
// Hello answered), by `deadline`; null when the bus is not there, refuses, is silent until then,
// or `cancelled` says so first. The caller closes and unrefs it.
DBusConnection *Open(const std::string &address, Clock::time_point deadline, const Cancelled &cancelled = {});

// Sends `call` (taken) and waits for its reply by `deadline`: the reply (the caller unrefs it),
// null on an error reply, a lost connection, the deadline or `cancelled`.
DBusMessage *Call(DBusConnection *c, DBusMessage *call, Clock::time_point deadline, const Cancelled &cancelled = {});

// Closes and unrefs `c` (null: nothing).
void Close(DBusConnection *c);

} // namespace busclient

class cIdleInhibit {
public:
  cIdleInhibit() = default;
  cIdleInhibit(const cIdleInhibit &) = delete;
  cIdleInhibit &operator=(const cIdleInhibit &) = delete;
  ~cIdleInhibit(); // releases what is held

  // Asks the service to keep the session awake, within `timeoutMs` and until `cancelled`; false
  // (nothing held, nothing left open) when there is no session bus, no such service, it refuses,
  // it does not answer in time or the wait was cancelled. A second Inhibit while one is held
  // keeps the first.
  bool Inhibit(const std::string &application, const std::string &reason, int timeoutMs = 2000,
               const busclient::Cancelled &cancelled = {});
  // Gives the inhibit back (waiting for the answer within `timeoutMs`) and closes the connection;
  // nothing when none is held.
  void Release(int timeoutMs = 1000, const busclient::Cancelled &cancelled = {});
  // Never waits behind a call in flight.
  bool Held() const { return held.load(); }
  // How the last Inhibit ended, as seen when it gave up: held; out of its time (its deadline had
  // passed, whatever else came late); cancelled (the caller said so before the deadline); else
  // failed (no bus, no service, a refusal, a lost connection).
  enum class End { None, Held, Failed, TimedOut, Cancelled };
  End LastEnd() const { return lastEnd.load(); }

private:
  void Close();

  std::mutex lock;
  DBusConnection *connection = nullptr;
  uint32_t cookie = 0;
  std::atomic<bool> held{false};
  std::atomic<End> lastEnd{End::None};
};
