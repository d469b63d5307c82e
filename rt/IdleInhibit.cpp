#include "IdleInhibit.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

constexpr const char *kService = "org.freedesktop.ScreenSaver";
constexpr const char *kPath = "/org/freedesktop/ScreenSaver";
constexpr const char *kInterface = "org.freedesktop.ScreenSaver";

// One method call and its reply; null on any error (the error is freed here).
DBusMessage *Call(DBusConnection *c, DBusMessage *call, int timeoutMs)
{
  if (!call)
    return nullptr;
  DBusError error;
  dbus_error_init(&error);
  DBusMessage *reply = dbus_connection_send_with_reply_and_block(c, call, timeoutMs, &error);
  dbus_message_unref(call);
  dbus_error_free(&error);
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
    if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      return "unix:path=" + socket;
  }
  return {};
}

cIdleInhibit::~cIdleInhibit() { Release(); }

bool cIdleInhibit::Held() const
{
  std::lock_guard guard(lock);
  return connection != nullptr;
}

bool cIdleInhibit::Inhibit(const std::string &application, const std::string &reason, int timeoutMs)
{
  std::lock_guard guard(lock);
  if (connection)
    return true;
  const std::string address = SessionBusAddress();
  if (address.empty())
    return false;
  DBusError error;
  dbus_error_init(&error);
  // A private connection: ours alone, closed by us (a shared one would live until the process
  // ends), and a lost bus never ends the program.
  connection = dbus_connection_open_private(address.c_str(), &error);
  dbus_error_free(&error);
  if (!connection)
    return false;
  dbus_connection_set_exit_on_disconnect(connection, false);
  dbus_error_init(&error);
  const bool registered = dbus_bus_register(connection, &error);
  dbus_error_free(&error);
  if (!registered) {
    Close();
    return false;
  }
  DBusMessage *call = dbus_message_new_method_call(kService, kPath, kInterface, "Inhibit");
  const char *app = application.c_str(), *why = reason.c_str();
  if (call && !dbus_message_append_args(call, DBUS_TYPE_STRING, &app, DBUS_TYPE_STRING, &why, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    call = nullptr;
  }
  DBusMessage *reply = Call(connection, call, timeoutMs);
  dbus_uint32_t value = 0;
  bool ok = false;
  if (reply) {
    dbus_error_init(&error);
    ok = dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    dbus_message_unref(reply);
  }
  if (!ok) {
    Close();
    return false;
  }
  cookie = value;
  return true;
}

void cIdleInhibit::Release(int timeoutMs)
{
  std::lock_guard guard(lock);
  if (!connection)
    return;
  // Answered before the connection goes: the service has taken it back by then (closing alone
  // would also end the inhibit, later and with a warning in the service's log).
  DBusMessage *call = dbus_message_new_method_call(kService, kPath, kInterface, "UnInhibit");
  const dbus_uint32_t value = cookie;
  if (call && !dbus_message_append_args(call, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    call = nullptr;
  }
  if (DBusMessage *reply = Call(connection, call, timeoutMs))
    dbus_message_unref(reply);
  Close();
}

void cIdleInhibit::Close()
{
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
  connection = nullptr;
  cookie = 0;
}
