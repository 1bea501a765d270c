#include "runner/DesktopNotice.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "std/NoticeText.h"

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";

struct ConnectionCloser {
  void operator()(DBusConnection* c) const {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};
struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// The session bus the user has, never one started for the purpose (no autolaunch).
Connection OpenSessionBus(int timeoutMs) {
  std::string address;
  if (const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS"); given && *given) {
    address = given;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
    address = "unix:path=" + socket;
  } else {
    return nullptr;
  }
  DBusError error;
  dbus_error_init(&error);
  Connection connection(dbus_connection_open_private(address.c_str(), &error));
  dbus_error_free(&error);
  if (!connection) return nullptr;
  dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
  // Registering is a call with a reply like any other; the bus's own timeout may be long.
  Message hello(dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "Hello"));
  if (!hello) return nullptr;
  Message reply(
      dbus_connection_send_with_reply_and_block(connection.get(), hello.get(), timeoutMs, &error));
  const bool ok = reply && !dbus_error_is_set(&error);
  dbus_error_free(&error);
  return ok ? std::move(connection) : nullptr;
}

// Whether the service reads markup in a notification's body. One that does not say is taken to
// read it: escaped text is the safe side.
bool ReadsBodyMarkup(DBusConnection* connection, int timeoutMs) {
  Message call(dbus_message_new_method_call(kService, kPath, kService, "GetCapabilities"));
  if (!call) return true;
  DBusError error;
  dbus_error_init(&error);
  Message reply(
      dbus_connection_send_with_reply_and_block(connection, call.get(), timeoutMs, &error));
  dbus_error_free(&error);
  if (!reply) return true;
  DBusMessageIter it;
  DBusMessageIter array;
  if (!dbus_message_iter_init(reply.get(), &it) ||
      dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) {
    return true;
  }
  for (dbus_message_iter_recurse(&it, &array);
       dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRING; dbus_message_iter_next(&array)) {
    const char* capability = nullptr;
    dbus_message_iter_get_basic(&array, &capability);
    if (capability && std::string(capability) == "body-markup") return true;
  }
  return false;
}

}  // namespace

bool ShowDesktopNotice(const std::string& summary, const std::string& body, int timeoutMs) {
  const Connection connection = OpenSessionBus(timeoutMs);
  if (!connection) return false;
  // libdbus aborts the program on a string that is not UTF-8, and a path may hold any byte.
  const std::string shownSummary = NoticeSummary(summary);
  const std::string shownBody = NoticeBody(body, ReadsBodyMarkup(connection.get(), timeoutMs));
  Message call(dbus_message_new_method_call(kService, kPath, kService, "Notify"));
  if (!call) return false;
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  const char* app = "Vornex";
  const dbus_uint32_t replaces = 0;
  const char* icon = "vornex";
  const char* summaryText = shownSummary.c_str();
  const char* bodyText = shownBody.c_str();
  const dbus_int32_t expire = -1;
  DBusMessageIter it;
  DBusMessageIter actions;
  DBusMessageIter hints;
  dbus_message_iter_init_append(call.get(), &it);
  bool ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &app) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replaces) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &icon) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &summaryText) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &bodyText);
  ok = ok && dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &actions) &&
       dbus_message_iter_close_container(&it, &actions);
  ok = ok && dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
       dbus_message_iter_close_container(&it, &hints);
  ok = ok && dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &expire);
  if (!ok) return false;
  DBusError error;
  dbus_error_init(&error);
  Message reply(
      dbus_connection_send_with_reply_and_block(connection.get(), call.get(), timeoutMs, &error));
  ok = reply && !dbus_error_is_set(&error);
  dbus_error_free(&error);
  return ok;
}
