#include "tests/services/desktop/fake_notification_server.h"

namespace korvane::services::testing {
namespace {

constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";

constexpr char kIntrospection[] = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
    <arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>)";

void on_call(GDBusConnection* connection, const gchar*, const gchar*, const gchar*,
             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
             gpointer data) {
  auto* self = static_cast<FakeNotificationServer*>(data);
  if (g_strcmp0(method, "Notify") == 0) {
    gchar* text = g_variant_print(parameters, FALSE);
    self->notify_calls.emplace_back(text);
    g_free(text);
    guint32 replaces = 0;
    g_variant_get_child(parameters, 1, "u", &replaces);
    // A non-zero replaced id is answered as it is; otherwise next_id is handed out and advanced,
    // e.g. with next_id at 5 two fresh calls answer 5 and 6 and leave 7.
    const guint32 id = replaces != 0 ? replaces : self->next_id++;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    return;
  }
  // Only the two methods declared in the introspection reach this handler, so anything other than
  // Notify is CloseNotification with one id.
  guint32 id = 0;
  g_variant_get(parameters, "(u)", &id);
  self->closed.push_back(id);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // The signal is emitted after the reply, so the caller sees its method return before the closing
  // signal.
  emit_notification_signal(connection, "NotificationClosed", g_variant_new("(uu)", id, 3u));
}

}  // namespace

GDBusConnection* connect_to_bus(const std::string& address) {
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  return connection;
}

void emit_notification_signal(GDBusConnection* from, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(from, nullptr, kPath, kInterface, signal, parameters, nullptr);
  // Flushing makes sure the signal has been written before the call returns, so a test can wait
  // for it at once.
  g_dbus_connection_flush_sync(from, nullptr, nullptr);
}

bool FakeNotificationServer::start(const std::string& address) {
  connection = connect_to_bus(address);
  if (connection == nullptr) return false;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // The vtable is static because the registration keeps pointing at it, and this is passed as user
  // data so on_call reaches this server.
  static const GDBusInterfaceVTable vtable = {&on_call, nullptr, nullptr, {}};
  registration = g_dbus_connection_register_object(connection, kPath, info->interfaces[0], &vtable,
                                                   this, nullptr, nullptr);
  g_dbus_node_info_unref(info);
  // DO_NOT_QUEUE: either this server is the owner at once or the start fails.
  GVariant* owned = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", kInterface, 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (owned == nullptr) return false;
  guint32 result = 0;
  g_variant_get(owned, "(u)", &result);
  g_variant_unref(owned);
  // Any reply other than 1 counts as failure, so the server starts only when it owns the name at
  // once.
  return result == 1;
}

void FakeNotificationServer::stop() {
  // Without a connection there is nothing to undo, so calling stop twice or after a failed connect
  // does nothing.
  if (connection == nullptr) return;
  g_dbus_connection_unregister_object(connection, registration);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_clear_object(&connection);
}

}  // namespace korvane::services::testing
