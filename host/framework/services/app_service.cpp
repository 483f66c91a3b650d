// The "app" service: the application's identity and its few app-wide facts.

#include <set>

#include "host/context/app_context.h"
#include "host/framework/services/framework_service_factories.h"
#include "host/framework/services/operation_service.h"

namespace korvane::services {
namespace {

// The version of our own web-view framework layer.
constexpr std::string_view kFrameworkVersion = "1.0.0";

class AppService final : public OperationService {
 public:
  AppService() : OperationService("app") {
    add_operation("version", [this](framework::Invocation& call) {
      const context::AppContext& context = app().context();
      call.responder.resolve(
          context.config.version.value_or(context::to_string(context.package.version)));
    });
    add_operation("name", [this](framework::Invocation& call) {
      const context::AppContext& context = app().context();
      call.responder.resolve(context.config.product_name.value_or(context.package.name));
    });
    add_operation("identifier", [this](framework::Invocation& call) {
      call.responder.resolve(app().context().config.identifier);
    });
    add_operation("framework_version", [](framework::Invocation& call) {
      call.responder.resolve(std::string(kFrameworkVersion));
    });
    // How the program was packaged is not recorded in it, so the answer is "not known".
    add_operation("bundle_type",
                  [](framework::Invocation& call) { call.responder.resolve(nullptr); });
    add_operation("supports_multiple_windows",
                  [](framework::Invocation& call) { call.responder.resolve(true); });
    // App-wide events (such as a platform back button) never occur on this desktop; the
    // listeners are kept so that registering and removing behave.
    add_operation("register_listener",
                  [this](framework::Invocation& call) { register_listener(call); });
    add_operation("remove_listener",
                  [this](framework::Invocation& call) { remove_listener(call); });
  }

 private:
  void register_listener(framework::Invocation& call) {
    const auto args = arguments("register_listener", call);
    auto event = args.text("event");
    if (!event) return call.responder.reject(event.error());
    const std::optional<framework::Channel> handler = call.channel("handler");
    if (!handler)
      return call.responder.reject(
          "invalid args `handler` for command `register_listener`: expected a channel");
    listeners_.emplace(*event, handler->id());
    call.responder.resolve(nullptr);
  }

  void remove_listener(framework::Invocation& call) {
    const auto args = arguments("remove_listener", call);
    auto event = args.text("event");
    if (!event) return call.responder.reject(event.error());
    auto id = args.integer("channelId");
    if (!id) return call.responder.reject(id.error());
    if (listeners_.erase({*event, *id}) == 0) {
      return call.responder.reject("listener not found");
    }
    call.responder.resolve(nullptr);
  }

  std::set<std::pair<std::string, std::int64_t>> listeners_;
};

}  // namespace

std::unique_ptr<framework::Service> make_app_service() { return std::make_unique<AppService>(); }

}  // namespace korvane::services
