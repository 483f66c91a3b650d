// How the notification service reads the page's options and what it asks of the desktop's
// notification server.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/services/notification/desktop_notifications.h"
#include "host/services/notification/notification_request.h"

namespace korvane::services {
namespace {

using nlohmann::json;

// Tests of how the page's notification options are read and turned into a call to the desktop's
// notification server. read_notification turns a JSON options map into a NotificationRequest,
// fills fields the page left out with empty defaults, and refuses wrong types with a message that
// names the argument and the command. read_action_types, read_channel and read_notification_ids
// check the other inputs the service takes. notify_parameters builds the GVariant tuple of the
// server's Notify call from a request, a replaced id, the application and desktop-entry names, and
// the action list that dbus_action_list flattens.
TEST(NotificationRequest, ReadsTheOptions) {
  const json options = {{"id", 7},          {"title", "New order"}, {"body", "SO-12"},
                        {"icon", "mail"},   {"sound", "bell"},      {"actionTypeId", "order"},
                        {"channelId", "c"}, {"group", "g"},         {"extra", {{"k", 1}}}};
  // The command and argument names only go into error texts, as the refusals below show.
  auto request = read_notification(options, "notify", "options");
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->id, 7);
  EXPECT_EQ(request->title, "New order");
  EXPECT_EQ(request->body, "SO-12");
  EXPECT_EQ(request->icon, "mail");
  EXPECT_EQ(request->sound, "bell");
  EXPECT_FALSE(request->silent);
  EXPECT_EQ(request->action_type_id, "order");
  EXPECT_EQ(request->channel_id, "c");
  EXPECT_EQ(request->group, "g");
  EXPECT_EQ(request->extra, (json{{"k", 1}}));

  // With the title alone, the id stays empty, the body is empty text and extra is null.
  auto bare = read_notification({{"title", "t"}}, "notify", "options");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->id);
  EXPECT_EQ(bare->body, "");
  EXPECT_TRUE(bare->extra.is_null());
}

TEST(NotificationRequest, RefusesWrongOptions) {
  // A text id is refused even when it holds digits, and so is a fraction such as 1.5.
  const std::pair<json, const char*> cases[] = {
      {"title", "expected a map of notification options"},
      {json::object(), "`title` is required"},
      {{{"title", 3}}, "`title` must be a text"},
      {{{"title", "t"}, {"body", false}}, "`body` must be a text"},
      {{{"title", "t"}, {"id", "7"}}, "`id` must be a whole number"},
      {{{"title", "t"}, {"id", 1.5}}, "`id` must be a whole number"},
      {{{"title", "t"}, {"silent", 1}}, "`silent` must be a boolean"},
  };
  for (const auto& [options, reason] : cases) {
    auto request = read_notification(options, "show", "options");
    ASSERT_FALSE(request) << options.dump();
    // Each error is the same prefix naming argument and command, followed by the reason.
    EXPECT_EQ(request.error(), std::string("invalid args `options` for command `show`: ") + reason);
  }
}

TEST(NotificationRequest, ActionTypesChannelsAndIds) {
  auto types =
      read_action_types({{{"id", "order"}, {"actions", {{{"id", "open"}, {"title", "Open"}}}}}});
  ASSERT_TRUE(types) << types.error();
  ASSERT_EQ(types->size(), 1u);
  EXPECT_EQ((*types)[0].actions, (std::vector<NotificationAction>{{"open", "Open"}}));
  // The list alternates id and title, with "default" and an empty title always put first.
  EXPECT_EQ(dbus_action_list((*types)[0].actions),
            (std::vector<std::string>{"default", "", "open", "Open"}));
  // An action may not take the id "default", since the flattened list already holds one.
  EXPECT_FALSE(
      read_action_types({{{"id", "x"}, {"actions", {{{"id", "default"}, {"title", "D"}}}}}}));
  EXPECT_FALSE(read_action_types({{{"id", "x"}}}));
  EXPECT_FALSE(read_action_types(json::object()));

  EXPECT_TRUE(read_channel({{"id", "orders"}, {"name", "Orders"}, {"importance", 3}}));
  EXPECT_FALSE(read_channel({{"id", ""}, {"name", "Orders"}}));
  EXPECT_FALSE(read_channel({{"id", "orders"}}));

  // Ids may come as bare numbers or as maps with an id, mixed in one array.
  auto ids = read_notification_ids({1, {{"id", 2}}}, "remove_active", "notifications");
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<std::int64_t>{1, 2}));
  EXPECT_FALSE(read_notification_ids({"1"}, "cancel", "notifications"));
  EXPECT_FALSE(read_notification_ids(json::object(), "cancel", "notifications"));
}

TEST(NotificationRequest, NotifyCallParameters) {
  NotificationRequest request;
  request.title = "T";
  request.body = "B";
  request.icon = "dialog-information";
  request.sound = "bell";
  // Sinking takes the floating reference, so the unref below frees the variant.
  GVariant* parameters = g_variant_ref_sink(
      notify_parameters(request, 5, "Korvane", "korvane", dbus_action_list({{"open", "Open"}})));
  gchar* text = g_variant_print(parameters, FALSE);
  // The tuple holds app name, replaced id 5, icon, title, body, actions, hints and timeout -1; the
  // desktop-entry hint comes from "korvane" and sound-name from the request.
  EXPECT_STREQ(text,
               "('Korvane', 5, 'dialog-information', 'T', 'B', ['default', '', 'open', 'Open'], "
               "{'desktop-entry': <'korvane'>, 'sound-name': <'bell'>}, -1)");
  g_free(text);
  g_variant_unref(parameters);

  request.silent = true;  // a silent notification plays no sound, even a named one
  // An empty desktop-entry name leaves that hint out, and no actions give an empty list.
  parameters = g_variant_ref_sink(notify_parameters(request, 0, "Korvane", "", {}));
  text = g_variant_print(parameters, FALSE);
  EXPECT_STREQ(text,
               "('Korvane', 0, 'dialog-information', 'T', 'B', [], "
               "{'suppress-sound': <true>}, -1)");
  g_free(text);
  g_variant_unref(parameters);
}

}  // namespace
}  // namespace korvane::services
