#include "IdleInhibit.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char *kService = "org.freedesktop.ScreenSaver";
constexpr const char *kPath = "/org/freedesktop/ScreenSaver";
constexpr const char *kInterface = "org.freedesktop.ScreenSaver";
constexpr int kStepMs = 50; // the longest single wait of a loop: how soon `cancelled` is heard

int RemainingMs(busclient::Clock::time_point deadline)
{
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - busclient::Clock::now());
  return int(std::max<int64_t>(0, left.count()));
}

bool GivenUp(busclient::Clock::time_point deadline, const busclient::Cancelled &cancelled)
{
  return busclient::Clock::now() >= deadline || (cancelled && cancelled());
}

// libdbus connects its socket blocking: only a listener with a full backlog (a stopped daemon
// that has stopped taking connections) holds that up. A connect of our own without blocking
// finds a listener already full and the connection is not tried (the probe itself stays in the
// queue until the listener takes it, so it cannot tell a queue with one place left from a roomier
// one: libdbus offers no connect of its own with a deadline).
bool TakesConnections(const std::string &path, bool abstract)
{
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  const size_t room = sizeof(where.sun_path) - (abstract ? 1 : 0);
  if (path.empty() || path.size() >= room)
    return false;
  std::memcpy(where.sun_path + (abstract ? 1 : 0), path.data(), path.size());
  // A path with its ending nul, an abstract name after its leading one.
  const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  int result;
  do
    result = connect(fd, reinterpret_cast<const sockaddr *>(&where), length);
  while (result != 0 && errno == EINTR);
  close(fd);
  return result == 0;
}

// Drives `c` until `pending` completes, the connection is lost, the deadline passes or the caller
// gives up; the reply when it completed (an error reply counts as none), else null (the call is
// cancelled).
DBusMessage *AwaitReply(DBusConnection *c, DBusPendingCall *pending, busclient::Clock::time_point deadline,
                        const busclient::Cancelled &cancelled)
{
  while (!dbus_pending_call_get_completed(pending) && !GivenUp(deadline, cancelled) &&
         dbus_connection_get_is_connected(c)) {
    dbus_connection_read_write(c, std::min(kStepMs, std::max(1, RemainingMs(deadline))));
    // Replies are matched to their calls as they are dispatched; anything else is dropped.
    while (dbus_connection_dispatch(c) == DBUS_DISPATCH_DATA_REMAINS) {
    }
  }
  DBusMessage *reply = nullptr;
  if (dbus_pending_call_get_completed(pending))
    reply = dbus_pending_call_steal_reply(pending);
  else
    dbus_pending_call_cancel(pending);
  dbus_pending_call_unref(pending);
  if (reply && dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
    dbus_message_unref(reply);
    reply = nullptr;
  }
  return reply;
}

} // namespace

std::string SessionBusAddress()
{
  if (const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return address;
  if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st;
    if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      // The folder's name goes into the address escaped: a ',', ';', '=' or '%' in it would
      // otherwise cut the address short or make it unreadable.
      std::string address;
      if (char *escaped = dbus_address_escape_value(socket.c_str())) {
        address = std::string("unix:path=") + escaped;
        dbus_free(escaped);
      }
      return address;
    }
  }
  return {};
}

namespace busclient {

std::string SocketAddress(const std::string &address)
{
  DBusAddressEntry **entries = nullptr;
  int count = 0;
  DBusError error;
  dbus_error_init(&error);
  std::string found;
  if (dbus_parse_address(address.c_str(), &entries, &count, &error)) {
    for (int i = 0; i < count && found.empty(); ++i) {
      if (std::strcmp(dbus_address_entry_get_method(entries[i]), "unix") != 0)
        continue;
      const char *path = dbus_address_entry_get_value(entries[i], "path");
      const char *abstract = dbus_address_entry_get_value(entries[i], "abstract");
      if ((path && *path) == (abstract && *abstract))
        continue; // neither, or both: not one socket
      if (char *escaped = dbus_address_escape_value(path ? path : abstract)) {
        found = std::string(path ? "unix:path=" : "unix:abstract=") + escaped;
        dbus_free(escaped);
      }
    }
    dbus_address_entries_free(entries);
  }
  dbus_error_free(&error);
  return found;
}

DBusConnection *Open(const std::string &address, Clock::time_point deadline, const Cancelled &cancelled)
{
  const std::string socket = SocketAddress(address);
  if (socket.empty() || GivenUp(deadline, cancelled))
    return nullptr;
  {
    DBusAddressEntry **entries = nullptr;
    int count = 0;
    DBusError error;
    dbus_error_init(&error);
    bool takes = false;
    if (dbus_parse_address(socket.c_str(), &entries, &count, &error) && count == 1) {
      const char *path = dbus_address_entry_get_value(entries[0], "path");
      takes = TakesConnections(path ? path : dbus_address_entry_get_value(entries[0], "abstract"), !path);
    }
    if (entries)
      dbus_address_entries_free(entries);
    dbus_error_free(&error);
    if (!takes)
      return nullptr;
  }
  DBusError error;
  dbus_error_init(&error);
  // A private connection: ours alone, closed by us (a shared one would live until the process
  // ends), and a lost bus never ends the program. Opening it only connects the socket: the login
  // is done as the connection is driven below.
  DBusConnection *c = dbus_connection_open_private(socket.c_str(), &error);
  dbus_error_free(&error);
  if (!c)
    return nullptr;
  dbus_connection_set_exit_on_disconnect(c, false);
  // The bus's Hello by hand: libdbus's own (dbus_bus_register) waits for the login without end.
  DBusMessage *reply =
      Call(c, dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"), deadline,
           cancelled);
  const char *name = nullptr;
  dbus_error_init(&error);
  const bool named = reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
                     dbus_bus_set_unique_name(c, name);
  dbus_error_free(&error);
  if (reply)
    dbus_message_unref(reply);
  if (!named) {
    Close(c);
    return nullptr;
  }
  return c;
}

DBusMessage *Call(DBusConnection *c, DBusMessage *call, Clock::time_point deadline, const Cancelled &cancelled)
{
  if (!call)
    return nullptr;
  DBusPendingCall *pending = nullptr;
  // No timeout of libdbus's own: it would only be heard by a main loop; the deadline is ours.
  const bool sent = dbus_connection_send_with_reply(c, call, &pending, DBUS_TIMEOUT_INFINITE);
  dbus_message_unref(call);
  if (!sent || !pending)
    return nullptr; // out of memory, or the connection is gone
  return AwaitReply(c, pending, deadline, cancelled);
}

void Close(DBusConnection *c)
{
  if (!c)
    return;
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

} // namespace busclient

cIdleInhibit::~cIdleInhibit()
{
  Release();
}

bool cIdleInhibit::Inhibit(const std::string &application, const std::string &reason, int timeoutMs,
                           const busclient::Cancelled &cancelled)
{
  std::lock_guard guard(lock);
  if (connection)
    return true;
  const auto deadline = busclient::Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  // A wait that ran to its end was out of time, one that ended sooner because the caller said so
  // was cancelled.
  auto failed = [&] {
    lastEnd = busclient::Clock::now() >= deadline ? End::TimedOut
              : cancelled && cancelled()          ? End::Cancelled
                                                  : End::Failed;
    return false;
  };
  const std::string address = SessionBusAddress();
  if (address.empty())
    return failed();
  connection = busclient::Open(address, deadline, cancelled);
  if (!connection)
    return failed();
  DBusMessage *call = dbus_message_new_method_call(kService, kPath, kInterface, "Inhibit");
  const char *app = application.c_str(), *why = reason.c_str();
  if (call && !dbus_message_append_args(call, DBUS_TYPE_STRING, &app, DBUS_TYPE_STRING, &why, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    call = nullptr;
  }
  DBusMessage *reply = busclient::Call(connection, call, deadline, cancelled);
  dbus_uint32_t value = 0;
  bool ok = false;
  if (reply) {
    DBusError error;
    dbus_error_init(&error);
    ok = dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    dbus_message_unref(reply);
  }
  if (!ok) {
    Close();
    return failed();
  }
  cookie = value;
  held = true;
  lastEnd = End::Held;
  return true;
}

void cIdleInhibit::Release(int timeoutMs, const busclient::Cancelled &cancelled)
{
  std::lock_guard guard(lock);
  if (!connection)
    return;
  const auto deadline = busclient::Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  // Answered before the connection goes: the service has taken it back by then (closing alone
  // would also end the inhibit, later and with a warning in the service's log).
  DBusMessage *call = dbus_message_new_method_call(kService, kPath, kInterface, "UnInhibit");
  const dbus_uint32_t value = cookie;
  if (call && !dbus_message_append_args(call, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    call = nullptr;
  }
  if (DBusMessage *reply = busclient::Call(connection, call, deadline, cancelled))
    dbus_message_unref(reply);
  Close();
}

void cIdleInhibit::Close()
{
  held = false;
  busclient::Close(connection);
  connection = nullptr;
  cookie = 0;
}
