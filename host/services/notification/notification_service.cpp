/*
 * Registers the "notification" operations and sends show requests to a DesktopNotifications object
 * that on_initialise creates, so every operation that touches `desktop_` needs initialisation to
 * have run first. "notify", "show" and "batch" parse each request, attach the action buttons
 * registered under its action type id, hand it to the desktop, and then tell every "notification"
 * listener once the desktop reports it shown. Action types, channels and listeners live in this
 * object's maps and vector and are changed only by their own operations. A button press reported
 * by the desktop goes to every "actionPerformed" listener, together with the notification it
 * belongs to.
 */
#include "host/services/notification/notification_service.h"

#include <map>
#include <memory>

#include "host/context/app_context.h"
#include "host/framework/services/operation_service.h"
#include "host/services/notification/desktop_notifications.h"
#include "host/services/notification/notification_request.h"

namespace korvane::services {
namespace {

// Builds the JSON object that listeners and get_active receive. id, title and body are always
// present. icon is added only when non-empty, and group, actionTypeId and channelId only when set.
// extra is added only when it is not null. A request with only a title therefore gives {"id": …,
// "title": …, "body": …} and nothing more.
nlohmann::json notification_json(const ActiveNotification& shown) {
  nlohmann::json value{
      {"id", shown.id}, {"title", shown.request.title}, {"body", shown.request.body}};
  if (!shown.request.icon.empty()) value["icon"] = shown.request.icon;
  if (shown.request.group) value["group"] = *shown.request.group;
  if (shown.request.action_type_id) value["actionTypeId"] = *shown.request.action_type_id;
  if (shown.request.channel_id) value["channelId"] = *shown.request.channel_id;
  if (!shown.request.extra.is_null()) value["extra"] = shown.request.extra;
  return value;
}

class NotificationService final : public OperationService {
 public:
  NotificationService() : OperationService("notification") {
    // A single operation name, answered with true on every call.
    for (const char* operation : {"is_permission_granted"}) {
      add_operation(operation, [](framework::Invocation& call) { call.responder.resolve(true); });
    }
    // All three permission operations answer the text "granted", whatever the arguments are.
    for (const char* operation : {"request_permission", "permission_state", "check_permissions"}) {
      add_operation(operation,
                    [](framework::Invocation& call) { call.responder.resolve("granted"); });
    }
    // "notify" and "show" share one path. The operation name is passed on to argument reading and
    // request parsing.
    add_operation("notify", [this](framework::Invocation& call) { notify(call, "notify"); });
    add_operation("show", [this](framework::Invocation& call) { notify(call, "show"); });
    add_operation("batch", [this](framework::Invocation& call) { batch(call); });
    // Answers an empty list on every call.
    add_operation("get_pending", [](framework::Invocation& call) {
      call.responder.resolve(nlohmann::json::array());
    });
    add_operation("cancel", [](framework::Invocation& call) {
      // Nothing is ever scheduled; the ids are still checked so a wrong call is told so.
      auto value = arguments("cancel", call).value("notifications");
      // A missing or malformed "notifications" argument rejects the call, and so does any id that
      // does not parse. Otherwise the answer is null.
      if (!value) return call.responder.reject(value.error());
      auto ids = read_notification_ids(*value, "cancel", "notifications");
      if (!ids) return call.responder.reject(ids.error());
      call.responder.resolve(nullptr);
    });
    add_operation("get_active", [this](framework::Invocation& call) { get_active(call); });
    add_operation("remove_active", [this](framework::Invocation& call) { remove_active(call); });
    add_operation("register_action_types",
                  [this](framework::Invocation& call) { register_action_types(call); });
    add_operation("create_channel", [this](framework::Invocation& call) { create_channel(call); });
    add_operation("delete_channel", [this](framework::Invocation& call) { delete_channel(call); });
    // A std::map is ordered by key, so channels come back sorted by id.
    add_operation("list_channels", [this](framework::Invocation& call) {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& [id, channel] : channels_) list.push_back(channel);
      call.responder.resolve(list);
    });
    add_operation("register_listener",
                  [this](framework::Invocation& call) { register_listener(call); });
  }

 protected:
  // The application name is the product name when configured, and the identifier otherwise. The
  // identifier is also passed as the second argument.
  std::expected<void, std::string> on_initialise(const nlohmann::json&) override {
    const auto& config = app().context().config;
    desktop_ = std::make_unique<DesktopNotifications>(
        config.product_name.value_or(config.identifier), config.identifier);
    // The handler captures `this`, so it relies on the service outliving `desktop_`, which the
    // service owns.
    desktop_->set_action_handler([this](const NotificationActionEvent& event) {
      nlohmann::json message{{"actionId", event.action_id},
                             {"notification", notification_json(event.notification)}};
      send_to_listeners("actionPerformed", message);
    });
    return {};
  }

 private:
  // Returns a copy of the buttons registered for the request's action type id. There are no
  // buttons when the request names no type or names one never registered, and neither case is an
  // error.
  std::vector<NotificationAction> actions_for(const NotificationRequest& request) const {
    if (!request.action_type_id) return {};
    const auto it = action_types_.find(*request.action_type_id);
    return it == action_types_.end() ? std::vector<NotificationAction>{} : it->second;
  }

  // Sends to every registration whose event name matches exactly, so an event registered twice is
  // delivered twice. With no match, the message goes nowhere.
  void send_to_listeners(std::string_view event, const nlohmann::json& message) {
    for (const auto& [name, channel] : listeners_) {
      if (name == event) channel.send(message);
    }
  }

  // `done` receives nullopt on success or the desktop's error text on failure. Listeners hear
  // "notification" only on success, and before `done` runs.
  void send(NotificationRequest request,
            std::move_only_function<void(std::optional<std::string>)> done) {
    auto actions = actions_for(request);
    desktop_->show(std::move(request), actions,
                   [this, done = std::move(done)](
                       std::expected<ActiveNotification, std::string> shown) mutable {
                     if (!shown) return done(shown.error());
                     send_to_listeners("notification", notification_json(*shown));
                     done(std::nullopt);
                   });
  }

  void notify(framework::Invocation& call, const char* operation) {
    // Parsing happens before anything reaches the desktop, so a malformed request is rejected
    // without showing anything.
    auto options = arguments(operation, call).value("options");
    if (!options) return call.responder.reject(options.error());
    auto request = read_notification(*options, operation, "options");
    if (!request) return call.responder.reject(request.error());
    // The responder moves into the completion, so the answer comes when the desktop reports back.
    // `call.responder` must not be used after this point.
    send(std::move(*request),
         [responder = std::move(call.responder)](std::optional<std::string> failure) mutable {
           if (failure) return responder.reject(*failure);
           responder.resolve(nullptr);
         });
  }

  // Every entry is parsed before any is sent, so one invalid entry rejects the whole batch and
  // nothing is shown.
  void batch(framework::Invocation& call) {
    auto list = arguments("batch", call).value("notifications");
    if (!list) return call.responder.reject(list.error());
    if (!list->is_array()) {
      return call.responder.reject(
          "invalid args `notifications` for command `batch`: expected a list of options");
    }
    std::vector<NotificationRequest> requests;
    for (const auto& options : *list) {
      auto request = read_notification(options, "batch", "notifications");
      if (!request) return call.responder.reject(request.error());
      requests.push_back(std::move(*request));
    }
    // Answers once every notification has been handed over; the first failure is reported.
    struct Progress {
      // Shared by every completion callback: `left` counts the callbacks still outstanding, and
      // `failure` keeps the first error seen.
      framework::Responder responder;
      std::size_t left;
      std::optional<std::string> failure;
    };
    auto progress =
        std::make_shared<Progress>(Progress{std::move(call.responder), requests.size(), {}});
    // With no requests, no callback would ever bring `left` to zero, so the call is answered here.
    if (requests.empty()) return progress->responder.resolve(nullptr);
    for (auto& request : requests) {
      send(std::move(request), [progress](std::optional<std::string> failure) {
        // Example: three requests where the second and third fail. `left` goes 2, 1, 0, and the
        // batch is rejected with the second one's error.
        if (failure && !progress->failure) progress->failure = failure;
        if (--progress->left != 0) return;
        if (progress->failure) return progress->responder.reject(*progress->failure);
        progress->responder.resolve(nullptr);
      });
    }
  }

  // Lists the notifications the desktop reports as active, in the order it returns them.
  void get_active(framework::Invocation& call) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& shown : desktop_->active()) list.push_back(notification_json(shown));
    call.responder.resolve(list);
  }

  void remove_active(framework::Invocation& call) {
    auto value = arguments("remove_active", call).value("notifications");
    if (!value) return call.responder.reject(value.error());
    auto ids = read_notification_ids(*value, "remove_active", "notifications");
    // Every id is checked before any notification is closed, so a bad id closes none.
    if (!ids) return call.responder.reject(ids.error());
    for (std::int64_t id : *ids) desktop_->close(id);
    call.responder.resolve(nullptr);
  }

  void register_action_types(framework::Invocation& call) {
    auto value = arguments("register_action_types", call).value("types");
    if (!value) return call.responder.reject(value.error());
    auto types = read_action_types(*value);
    if (!types) return call.responder.reject(types.error());
    // Registering an id again replaces its earlier button list for notifications sent after this
    // call.
    for (auto& type : *types) action_types_[type.id] = std::move(type.actions);
    call.responder.resolve(nullptr);
  }

  void create_channel(framework::Invocation& call) {
    auto value = arguments("create_channel", call).value("channel");
    if (!value) return call.responder.reject(value.error());
    auto channel = read_channel(*value);
    if (!channel) return call.responder.reject(channel.error());
    // Channels are keyed by the "id" text of the parsed channel, so creating an existing id
    // replaces the stored object.
    std::string id = channel->at("id").get<std::string>();
    channels_[std::move(id)] = std::move(*channel);
    call.responder.resolve(nullptr);
  }

  void delete_channel(framework::Invocation& call) {
    auto id = arguments("delete_channel", call).text("id");
    if (!id) return call.responder.reject(id.error());
    // Deleting an unknown id is not an error; the answer is null either way.
    channels_.erase(*id);
    call.responder.resolve(nullptr);
  }

  void register_listener(framework::Invocation& call) {
    const auto args = arguments("register_listener", call);
    auto event = args.text("event");
    if (!event) return call.responder.reject(event.error());
    auto handler = call.channel("handler");
    if (!handler) {
      return call.responder.reject(
          "invalid args `handler` for command `register_listener`: expected a channel");
    }
    // Registrations are appended and never removed by this class.
    listeners_.emplace_back(std::move(*event), std::move(*handler));
    call.responder.resolve(nullptr);
  }

  // Null until on_initialise runs.
  std::unique_ptr<DesktopNotifications> desktop_;
  // Action type id to its button list, as last registered.
  std::map<std::string, std::vector<NotificationAction>> action_types_;
  // Channel id to the channel object as read_channel returned it.
  std::map<std::string, nlohmann::json> channels_;
  // Event name and channel pairs, in registration order.
  std::vector<std::pair<std::string, framework::Channel>> listeners_;
};

}  // namespace

std::unique_ptr<framework::Service> make_notification_service() {
  return std::make_unique<NotificationService>();
}

}  // namespace korvane::services
