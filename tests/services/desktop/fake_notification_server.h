#pragma once
// A stand-in for the desktop's notification server, for tests: it owns
// org.freedesktop.Notifications on the bus at an address, answers Notify with increasing ids
// (keeping a replaced id), records each call, and closes on request with NotificationClosed.

#include <gio/gio.h>

#include <string>
#include <vector>

namespace korvane::services::testing {

// A connection of its own to the bus at `address` (null on failure).
GDBusConnection* connect_to_bus(const std::string& address);

// Sends a signal of the notification interface from `from` and flushes it.
void emit_notification_signal(GDBusConnection* from, const char* signal, GVariant* parameters);

struct FakeNotificationServer {
  GDBusConnection* connection = nullptr;
  guint registration = 0;
  guint32 next_id = 40;
  std::vector<std::string> notify_calls;  // each call's parameters as GVariant text
  std::vector<guint32> closed;

  // False when the bus or the name could not be had.
  bool start(const std::string& address);
  void stop();
};

}  // namespace korvane::services::testing
