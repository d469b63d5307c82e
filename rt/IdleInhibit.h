// The session's idle inhibit while a render runs: the screen saver's D-Bus service
// (org.freedesktop.ScreenSaver) asked on a connection of our own, opened by Inhibit and closed by
// Release. No thread and no process-wide bus object stays behind it: the connection ends with
// the render, on the thread that held it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

struct DBusConnection;

// The session bus's address: $DBUS_SESSION_BUS_ADDRESS, else the user bus's socket in
// $XDG_RUNTIME_DIR when there is one; empty when neither (no bus daemon is ever started for it).
std::string SessionBusAddress();

class cIdleInhibit {
public:
  cIdleInhibit() = default;
  cIdleInhibit(const cIdleInhibit &) = delete;
  cIdleInhibit &operator=(const cIdleInhibit &) = delete;
  ~cIdleInhibit(); // releases what is held

  // Asks the service to keep the session awake; false (nothing held, nothing left open) when
  // there is no session bus, no such service, or it refuses. A second Inhibit while one is held
  // keeps the first.
  bool Inhibit(const std::string &application, const std::string &reason, int timeoutMs = 5000);
  // Gives the inhibit back and closes the connection; nothing when none is held.
  void Release(int timeoutMs = 5000);
  bool Held() const;

private:
  void Close();

  mutable std::mutex lock;
  DBusConnection *connection = nullptr;
  uint32_t cookie = 0;
};
