/*
 * Drives the session bus's notification server: connection() opens the bus once and subscribes to
 * its NotificationClosed and ActionInvoked signals, show() sends Notify asynchronously, and the
 * reply records the notification in active_ under the server's id. Signals then drop closed
 * entries from active_ and pass clicks on tracked notifications to the action handler. Each
 * pending Notify call holds a weak copy of self_, so a reply that arrives after this object is
 * gone still calls `done` but no longer touches the list.
 */
#include "host/services/notification/desktop_notifications.h"

#include <memory>

#include "host/system/gobject_ref.h"

namespace korvane::services {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";

// One per Notify call, allocated in show() and freed by the reply callback; `replaces` is kept so
// the reply can drop the entry it took the place of.
struct PendingShow {
  std::weak_ptr<DesktopNotifications*> owner;
  NotificationRequest request;
  std::uint32_t replaces;
  DesktopNotifications::Shown done;
};

}  // namespace

// The builders are consumed by g_variant_new through the `as` and `a{sv}` slots. The desktop-entry
// hint is left out when the name is empty.
GVariant* notify_parameters(const NotificationRequest& request, std::uint32_t replaces,
                            const std::string& app_name, const std::string& desktop_entry,
                            const std::vector<std::string>& action_list) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const std::string& item : action_list) g_variant_builder_add(&actions, "s", item.c_str());

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!desktop_entry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(desktop_entry.c_str()));
  }
  // Silent wins over sound: a silent request with a sound gets only the suppress-sound hint.
  if (request.sound && !request.silent) {
    g_variant_builder_add(&hints, "{sv}", "sound-name",
                          g_variant_new_string(request.sound->c_str()));
  }
  if (request.silent) {
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  }
  // The trailing -1 is the expiry timeout, which leaves the display time to the server.
  return g_variant_new("(susssasa{sv}i)", app_name.c_str(), replaces, request.icon.c_str(),
                       request.title.c_str(), request.body.c_str(), &actions, &hints, -1);
}

// self_ is the token whose weak copies let Notify replies find out whether this object still
// exists.
DesktopNotifications::DesktopNotifications(std::string app_name, std::string desktop_entry)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      self_(std::make_shared<DesktopNotifications*>(this)) {}

// The subscriptions carry `this` as their data, so they must go before the object does; with no
// bus, nothing was subscribed.
DesktopNotifications::~DesktopNotifications() {
  if (!bus_) return;
  g_dbus_connection_signal_unsubscribe(bus_.get(), closed_subscription_);
  g_dbus_connection_signal_unsubscribe(bus_.get(), action_subscription_);
}

// Opened lazily and cached. On failure bus_ stays empty, so the next call tries again.
std::expected<GDBusConnection*, std::string> DesktopNotifications::connection() {
  if (bus_) return bus_.get();
  GError* error = nullptr;
  bus_ = system::GObjectRef<GDBusConnection>::adopt(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus_) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  // Only the owner of the server's name is heard: GDBus matches the sender against it.
  closed_subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kService, kInterface, "NotificationClosed", kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  action_subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kService, kInterface, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_signal, this, nullptr);
  return bus_.get();
}

void DesktopNotifications::show(NotificationRequest request,
                                const std::vector<NotificationAction>& actions, Shown done) {
  auto bus = connection();
  if (!bus) return done(std::unexpected(bus.error()));
  // 0 asks for a new notification. With a page id, the last match in server-id order wins: active_
  // {5: id 1, 9: id 1} and page id 1 give replaces = 9.
  std::uint32_t replaces = 0;
  if (request.id) {
    for (const auto& [server_id, shown] : active_) {
      if (shown.id == *request.id) replaces = server_id;
    }
  }
  GVariant* parameters =
      notify_parameters(request, replaces, app_name_, desktop_entry_, dbus_action_list(actions));
  auto* pending = new PendingShow{self_, std::move(request), replaces, std::move(done)};
  g_dbus_connection_call(
      *bus, kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Taking ownership here frees the PendingShow on every return path.
        std::unique_ptr<PendingShow> pending(static_cast<PendingShow*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply == nullptr) {
          std::string text = error->message;
          g_error_free(error);
          return pending->done(std::unexpected(text));
        }
        guint32 server_id = 0;
        g_variant_get(reply, "(u)", &server_id);
        g_variant_unref(reply);
        // Without a page id, the server's id stands in: no id and a reply of 42 give id 42.
        ActiveNotification shown{server_id, pending->request.id.value_or(server_id),
                                 std::move(pending->request)};
        if (auto owner = pending->owner.lock()) {
          // Erasing before inserting keeps the entry when the server answers with the same id it
          // replaced.
          if (pending->replaces != 0) (*owner)->active_.erase(pending->replaces);
          (*owner)->active_[server_id] = shown;
        }
        // `done` runs even when the owner is gone; only the list update is skipped.
        pending->done(std::move(shown));
      },
      pending);
}

// Only sends CloseNotification for every matching entry, without waiting for an answer; active_
// changes when the closed signal comes back.
void DesktopNotifications::close(std::int64_t id) {
  if (!bus_) return;
  for (const auto& [server_id, shown] : active_) {
    if (shown.id != id) continue;
    // The server answers with NotificationClosed, which drops it from the list.
    g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
  }
}

std::vector<ActiveNotification> DesktopNotifications::active() const {
  std::vector<ActiveNotification> list;
  // Copies come out in ascending server-id order.
  for (const auto& [server_id, shown] : active_) list.push_back(shown);
  return list;
}

void DesktopNotifications::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* signal, GVariant* parameters, gpointer data) {
  // The data pointer is the object given to both subscriptions in connection().
  auto* self = static_cast<DesktopNotifications*>(data);
  if (g_strcmp0(signal, "NotificationClosed") == 0) {
    // Parameters of an unexpected type are ignored rather than read.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 server_id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &server_id, &reason);
    self->active_.erase(server_id);
    return;
  }
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  guint32 server_id = 0;
  const gchar* action = nullptr;
  // `&s` borrows the text from `parameters`, so `action` is only valid during this call; it is
  // copied into the event.
  g_variant_get(parameters, "(u&s)", &server_id, &action);
  // The server broadcasts every program's actions: only ours are passed on.
  const auto it = self->active_.find(server_id);
  if (it == self->active_.end() || !self->action_handler_) return;
  self->action_handler_(NotificationActionEvent{action, it->second});
}

}  // namespace korvane::services
