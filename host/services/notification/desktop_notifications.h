#pragma once
// The desktop's notification server (org.freedesktop.Notifications on the session bus), through
// GDBus. Main thread only: calls answer and signals arrive on the main loop. Keeps the list of
// this program's notifications that the server still shows.

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/services/notification/notification_request.h"
#include "host/system/gobject_ref.h"

namespace korvane::services {

struct ActiveNotification {
  std::uint32_t server_id = 0;
  std::int64_t id = 0;  // the page's id, or the server's when the page gave none
  NotificationRequest request;
};

// A click on a notification ("default") or on one of its buttons.
struct NotificationActionEvent {
  std::string action_id;
  ActiveNotification notification;
};

class DesktopNotifications {
 public:
  // `app_name` is shown as the sender; `desktop_entry` names the program's desktop file.
  DesktopNotifications(std::string app_name, std::string desktop_entry);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  using Shown = std::move_only_function<void(std::expected<ActiveNotification, std::string>)>;
  // Sends one notification with these buttons; `done` gets it as tracked, or the error text. A
  // notification with the page id of one still shown takes its place.
  void show(NotificationRequest request, const std::vector<NotificationAction>& actions,
            Shown done);
  // Takes down every shown notification with this (page) id.
  void close(std::int64_t id);

  std::vector<ActiveNotification> active() const;

  void set_action_handler(std::function<void(const NotificationActionEvent&)> handler) {
    action_handler_ = std::move(handler);
  }

 private:
  std::expected<GDBusConnection*, std::string> connection();
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* signal, GVariant* parameters, gpointer self);

  std::string app_name_;
  std::string desktop_entry_;
  system::GObjectRef<GDBusConnection> bus_;
  guint closed_subscription_ = 0;
  guint action_subscription_ = 0;
  std::map<std::uint32_t, ActiveNotification> active_;  // by the server's id
  std::function<void(const NotificationActionEvent&)> action_handler_;
  // Outstanding calls hold this token; when this object goes, their answers are dropped.
  std::shared_ptr<DesktopNotifications*> self_;
};

// The parameters (susssasa{sv}i) of the Notify call for `request` (a floating reference).
// `replaces` is the server's id of the notification it takes the place of, or 0.
GVariant* notify_parameters(const NotificationRequest& request, std::uint32_t replaces,
                            const std::string& app_name, const std::string& desktop_entry,
                            const std::vector<std::string>& action_list);

}  // namespace korvane::services
