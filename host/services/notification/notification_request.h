#pragma once
// What the page asks of the notification service, read from its call's arguments. No D-Bus here.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace korvane::services {

struct NotificationAction {
  std::string id;
  std::string title;
  bool operator==(const NotificationAction&) const = default;
};

// A kind of notification with the buttons it carries (register_action_types).
struct ActionType {
  std::string id;
  std::vector<NotificationAction> actions;
};

struct NotificationRequest {
  std::optional<std::int64_t> id;  // the page's own number for it
  std::string title;
  std::string body;
  std::string icon;  // an icon name or a file path, as the notification server reads it
  std::optional<std::string> sound;
  bool silent = false;
  std::optional<std::string> action_type_id;
  std::optional<std::string> channel_id;
  std::optional<std::string> group;
  nlohmann::json extra;  // handed back unchanged with the notification's events
};

// One notification's options {title, body?, id?, icon?, sound?, silent?, actionTypeId?,
// channelId?, group?, extra?}. `operation` and `key` name the call in the error text.
std::expected<NotificationRequest, std::string> read_notification(const nlohmann::json& options,
                                                                  std::string_view operation,
                                                                  std::string_view key);

// register_action_types: [{id, actions: [{id, title}]}].
std::expected<std::vector<ActionType>, std::string> read_action_types(const nlohmann::json& value);

// A channel as the page describes it: {id, name, ...}; kept as given.
std::expected<nlohmann::json, std::string> read_channel(const nlohmann::json& value);

// The page's ids in cancel and remove_active: a list of numbers, or of {id} maps.
std::expected<std::vector<std::int64_t>, std::string> read_notification_ids(
    const nlohmann::json& value, std::string_view operation, std::string_view key);

// The D-Bus action list of the Notify call: key and label pairs flattened; a notification
// always offers the "default" action (a click on it), labelled with nothing.
std::vector<std::string> dbus_action_list(const std::vector<NotificationAction>& actions);

}  // namespace korvane::services
