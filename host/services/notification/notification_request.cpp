/*
 * Turns the page's JSON arguments into typed requests, stopping at the first problem. Every error
 * text names the operation and the argument key through invalid(), and members that are null count
 * as absent. dbus_action_list builds the flat key and label list the Notify call takes.
 */
#include "host/services/notification/notification_request.h"

namespace korvane::services {
namespace {

// invalid("cancel", "ids", "x") gives "invalid args `ids` for command `cancel`: x".
std::string invalid(std::string_view operation, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(operation) +
         "`: " + std::string(reason);
}

// A text member; nothing when absent or null, an error when of another type.
std::expected<std::optional<std::string>, std::string> optional_text(const nlohmann::json& object,
                                                                     const char* member) {
  const auto it = object.find(member);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(std::string("`") + member + "` must be a text");
  return it->get<std::string>();
}

}  // namespace

std::expected<NotificationRequest, std::string> read_notification(const nlohmann::json& options,
                                                                  std::string_view operation,
                                                                  std::string_view key) {
  // Every failure below goes through this, so errors name the caller's operation and key.
  const auto bad = [&](std::string_view reason) {
    return std::unexpected(invalid(operation, key, reason));
  };
  if (!options.is_object()) return bad("expected a map of notification options");
  NotificationRequest request;

  auto title = optional_text(options, "title");
  if (!title) return bad(title.error());
  // A missing or null title is refused; an empty title text is accepted.
  if (!*title) return bad("`title` is required");
  request.title = std::move(**title);

  // Absent body or icon becomes an empty text, not an error.
  for (auto [member, target] :
       {std::pair{"body", &request.body}, std::pair{"icon", &request.icon}}) {
    auto value = optional_text(options, member);
    if (!value) return bad(value.error());
    *target = value->value_or("");
  }
  // These stay empty optionals when absent, so the service can tell "not given" from an empty
  // text.
  for (auto [member, target] :
       {std::pair{"sound", &request.sound}, std::pair{"actionTypeId", &request.action_type_id},
        std::pair{"channelId", &request.channel_id}, std::pair{"group", &request.group}}) {
    auto value = optional_text(options, member);
    if (!value) return bad(value.error());
    *target = std::move(*value);
  }

  if (const auto id = options.find("id"); id != options.end() && !id->is_null()) {
    // Only JSON integers pass: 1.5 or "1" are refused.
    if (!id->is_number_integer()) return bad("`id` must be a whole number");
    request.id = id->get<std::int64_t>();
  }
  if (const auto silent = options.find("silent"); silent != options.end() && !silent->is_null()) {
    if (!silent->is_boolean()) return bad("`silent` must be a boolean");
    request.silent = silent->get<bool>();
  }
  // Taken as given, of any type, including null.
  if (const auto extra = options.find("extra"); extra != options.end()) request.extra = *extra;
  return request;
}

// One bad entry rejects the whole list; nothing is returned partially.
std::expected<std::vector<ActionType>, std::string> read_action_types(const nlohmann::json& value) {
  const auto bad = [](std::string_view reason) {
    return std::unexpected(invalid("register_action_types", "types", reason));
  };
  if (!value.is_array()) return bad("expected a list of {id, actions}");
  std::vector<ActionType> types;
  for (const auto& entry : value) {
    if (!entry.is_object()) return bad("expected a list of {id, actions}");
    auto id = optional_text(entry, "id");
    // A non-text id and a missing id both get this same message; the detail from optional_text is
    // dropped.
    if (!id || !*id) return bad("an action type needs an `id` text");
    ActionType type{std::move(**id), {}};
    const auto actions = entry.find("actions");
    if (actions == entry.end() || !actions->is_array())
      return bad("an action type needs `actions`");
    for (const auto& action : *actions) {
      if (!action.is_object()) return bad("an action is {id, title}");
      auto action_id = optional_text(action, "id");
      auto action_title = optional_text(action, "title");
      if (!action_id || !*action_id || !action_title || !*action_title) {
        return bad("an action is {id, title}");
      }
      // "default" is the click on the notification itself, not a button.
      if (**action_id == "default") return bad("the action id `default` is reserved");
      type.actions.push_back({std::move(**action_id), std::move(**action_title)});
    }
    types.push_back(std::move(type));
  }
  return types;
}

std::expected<nlohmann::json, std::string> read_channel(const nlohmann::json& value) {
  const auto bad = [](std::string_view reason) {
    return std::unexpected(invalid("create_channel", "channel", reason));
  };
  if (!value.is_object()) return bad("expected a map {id, name, ...}");
  auto id = optional_text(value, "id");
  // The id must be a non-empty text, while an empty name is accepted.
  if (!id || !*id || (*id)->empty()) return bad("a channel needs an `id` text");
  auto name = optional_text(value, "name");
  if (!name || !*name) return bad("a channel needs a `name` text");
  // The whole object is returned, including members that were not checked.
  return value;
}

std::expected<std::vector<std::int64_t>, std::string> read_notification_ids(
    const nlohmann::json& value, std::string_view operation, std::string_view key) {
  const auto bad = [&]() {
    return std::unexpected(invalid(operation, key, "expected a list of ids or of {id} maps"));
  };
  if (!value.is_array()) return bad();
  std::vector<std::int64_t> ids;
  for (const auto& entry : value) {
    // Each entry is either an integer or a map with an integer `id`: [3, {"id": 4}] gives {3, 4};
    // a map without `id` fails.
    const nlohmann::json* id = &entry;
    if (entry.is_object()) {
      const auto it = entry.find("id");
      if (it == entry.end()) return bad();
      id = &*it;
    }
    if (!id->is_number_integer()) return bad();
    ids.push_back(id->get<std::int64_t>());
  }
  return ids;
}

std::vector<std::string> dbus_action_list(const std::vector<NotificationAction>& actions) {
  // One action {reply, Reply} gives ["default", "", "reply", "Reply"].
  std::vector<std::string> list{"default", ""};
  for (const auto& action : actions) {
    list.push_back(action.id);
    list.push_back(action.title);
  }
  return list;
}

}  // namespace korvane::services
