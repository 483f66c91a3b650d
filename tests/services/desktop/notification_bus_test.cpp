// The notification client against a real session bus: a private dbus-daemon, and a notification
// server of this test that owns org.freedesktop.Notifications there and records each Notify call.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/services/notification/desktop_notifications.h"
#include "tests/services/desktop/fake_notification_server.h"

namespace korvane::services {
namespace {

using testing::connect_to_bus;
using testing::emit_notification_signal;

// Runs the main loop until `done` holds, for at most five seconds.
bool wait_until(const std::function<bool()>& done) {
  // The deadline is taken on the steady clock, so changes to the wall clock cannot stretch or cut
  // the five seconds; returning false instead of failing lets each caller choose EXPECT or ASSERT.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A non-blocking iteration dispatches any pending D-Bus replies and signals on the default
    // context; when nothing was dispatched the loop sleeps 2 ms rather than spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

class NotificationBusTest : public ::testing::Test {
 protected:
  // One private dbus-daemon serves the whole suite; --print-address=1 makes it write its address
  // to stdout, and the first line of that pipe is read below.
  static void SetUpTestSuite() {
    GError* error = nullptr;
    daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session",
                               "--nofork", "--nopidfile", "--print-address=1", nullptr);
    // An ASSERT in a static setup only returns from this function, so daemon_ stays null, and
    // TearDownTestSuite checks for exactly that.
    ASSERT_NE(daemon_, nullptr) << (error ? error->message : "");
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    // This read blocks until the daemon prints its address, so the tests do not start before the
    // bus is there.
    gchar* address = g_data_input_stream_read_line(lines, nullptr, nullptr, &error);
    g_object_unref(lines);
    ASSERT_NE(address, nullptr) << (error ? error->message : "");
    // The address is copied into the std::string before g_free, because address_ must outlive the
    // GLib buffer.
    address_ = address;
    g_free(address);
    // The client finds the bus as any program of the session would.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }

  // Nothing to do when the daemon never started; otherwise it is killed and waited for, so the
  // process is reaped before the object is released.
  static void TearDownTestSuite() {
    if (daemon_ == nullptr) return;
    g_subprocess_force_exit(daemon_);
    g_subprocess_wait(daemon_, nullptr, nullptr);
    g_clear_object(&daemon_);
  }

  // Each test gets a fresh fake server that owns the notification name, and a server that cannot
  // start ends the test before any client exists.
  void SetUp() override { ASSERT_TRUE(server_.start(address_)); }
  void TearDown() override { server_.stop(); }

  // Shows one notification and waits for the answer.
  ActiveNotification show(DesktopNotifications& client, NotificationRequest request,
                          const std::vector<NotificationAction>& actions = {}) {
    // The outer optional records whether the callback ran; the inner expected holds the client's
    // result or its error text.
    std::optional<std::expected<ActiveNotification, std::string>> answer;
    client.show(std::move(request), actions, [&](auto shown) { answer = std::move(shown); });
    EXPECT_TRUE(wait_until([&] { return answer.has_value(); }));
    // The streamed text tells a failure answer apart from no answer at all.
    EXPECT_TRUE(answer && *answer) << (answer && !*answer ? answer->error() : "no answer");
    // On failure a default ActiveNotification is returned, so the caller can go on after these
    // non-fatal checks.
    return answer && *answer ? **answer : ActiveNotification{};
  }

  // These inline statics are shared by every test of the suite and set once in SetUpTestSuite.
  static inline GSubprocess* daemon_ = nullptr;
  static inline std::string address_;
  testing::FakeNotificationServer server_;
};

// The body is derived from the title, so "Second" gives "body of Second"; id is the page's own id
// and is absent by default.
NotificationRequest titled(const char* title, std::optional<std::int64_t> id = std::nullopt) {
  NotificationRequest request;
  request.title = title;
  request.body = "body of " + std::string(title);
  request.id = id;
  return request;
}

TEST_F(NotificationBusTest, NotifyReachesTheServerAndIsTrackedUntilClosed) {
  DesktopNotifications client("Korvane", "korvane");
  const ActiveNotification shown = show(client, titled("Order received", 7), {{"open", "Open"}});
  EXPECT_EQ(shown.id, 7);
  ASSERT_EQ(server_.notify_calls.size(), 1u);
  // These are the Notify parameters as GVariant prints them: the app name, replaced id 0 for a new
  // notification, an empty icon, title, body, the actions as id/label pairs with a "default" pair
  // first, a hint naming the desktop entry, and a timeout of -1.
  EXPECT_EQ(server_.notify_calls[0],
            "('Korvane', 0, '', 'Order received', 'body of Order received', "
            "['default', '', 'open', 'Open'], {'desktop-entry': <'korvane'>}, -1)");

  // Without a page id the server's id stands in.
  const ActiveNotification second = show(client, titled("Second"));
  EXPECT_EQ(second.id, second.server_id);
  ASSERT_EQ(client.active().size(), 2u);

  // close takes the page id, 7, while the server records the server id it was asked to close.
  client.close(7);
  // Closing answers asynchronously, so the test waits for the client to drop the entry instead of
  // checking at once.
  ASSERT_TRUE(wait_until([&] { return client.active().size() == 1; }));
  EXPECT_EQ(server_.closed, (std::vector<guint32>{shown.server_id}));
  EXPECT_EQ(client.active()[0].request.title, "Second");

  // The server closing one on its own (expired, dismissed) drops it too.
  emit_notification_signal(server_.connection, "NotificationClosed",
                           g_variant_new("(uu)", second.server_id, 1u));
  // The signal comes from the server's own connection, so the client should drop the second entry
  // and be left with none.
  EXPECT_TRUE(wait_until([&] { return client.active().empty(); }));
}

TEST_F(NotificationBusTest, TheSamePageIdReplacesTheShownNotification) {
  DesktopNotifications client("Korvane", "korvane");
  const ActiveNotification first = show(client, titled("Uploading", 3));
  const ActiveNotification second = show(client, titled("Uploaded", 3));
  ASSERT_EQ(server_.notify_calls.size(), 2u);
  // The second Notify must carry the first one's server id as its replaced id, right after the app
  // name; the whole call is printed on failure.
  EXPECT_NE(server_.notify_calls[1].find("('Korvane', " + std::to_string(first.server_id) + ", "),
            std::string::npos)
      << server_.notify_calls[1];
  ASSERT_EQ(client.active().size(), 1u);
  EXPECT_EQ(client.active()[0].request.title, "Uploaded");
  // The fake server answers a replaced id with that same id, so both shows share one server id.
  EXPECT_EQ(second.server_id, first.server_id);
}

TEST_F(NotificationBusTest, ActionsOfOwnNotificationsFromTheServerOnly) {
  DesktopNotifications client("Korvane", "korvane");
  std::vector<std::pair<std::string, std::int64_t>> heard;
  client.set_action_handler([&](const NotificationActionEvent& event) {
    heard.emplace_back(event.action_id, event.notification.id);
  });
  const ActiveNotification shown = show(client, titled("Approve?", 11), {{"approve", "Approve"}});

  // Another program on the bus cannot pose as the notification server.
  GDBusConnection* impostor = connect_to_bus(address_);
  // This is the same notification and action, but sent from another connection; it must not reach
  // the handler.
  emit_notification_signal(impostor, "ActionInvoked",
                           g_variant_new("(us)", shown.server_id, "approve"));
  // An action of a notification this program did not send is not ours.
  emit_notification_signal(server_.connection, "ActionInvoked",
                           g_variant_new("(us)", 999u, "approve"));
  // Only these two signals should be heard, because they come from the server's connection and
  // name a notification this client showed; both map back to page id 11.
  emit_notification_signal(server_.connection, "ActionInvoked",
                           g_variant_new("(us)", shown.server_id, "approve"));
  emit_notification_signal(server_.connection, "ActionInvoked",
                           g_variant_new("(us)", shown.server_id, "default"));
  // The wait ends at the two expected events, and any extra event will show in the comparison
  // below.
  ASSERT_TRUE(wait_until([&] { return heard.size() >= 2; }));
  // Let anything that should not have arrived arrive.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  // The events must arrive in the order the server connection emitted them.
  EXPECT_EQ(heard,
            (std::vector<std::pair<std::string, std::int64_t>>{{"approve", 11}, {"default", 11}}));
  // The impostor connection is closed and released, so it does not outlive the test.
  g_dbus_connection_close_sync(impostor, nullptr, nullptr);
  g_object_unref(impostor);
}

TEST_F(NotificationBusTest, ServerGoneIsReportedAsAFailure) {
  DesktopNotifications client("Korvane", "korvane");
  // With the server stopped nobody owns the notification name on the bus, so the Notify call has
  // to fail.
  server_.stop();
  std::optional<std::expected<ActiveNotification, std::string>> answer;
  client.show(titled("Nobody listens"), {}, [&](auto shown) { answer = std::move(shown); });
  ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));
  ASSERT_FALSE(*answer);
  // The error text names the missing service.
  EXPECT_NE(answer->error().find("org.freedesktop.Notifications"), std::string::npos)
      << answer->error();
  EXPECT_TRUE(client.active().empty());
  // The server is restarted so that TearDown's stop has a running server to stop.
  ASSERT_TRUE(server_.start(address_));  // for TearDown
}

}  // namespace
}  // namespace korvane::services
