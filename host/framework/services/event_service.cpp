// The "event" service: page listeners by event name, and emits that reach them in every web
// view (emit) or in the web views of one target (emit_to). A listener's callback receives
// {event, id, payload}.

#include <algorithm>
#include <cctype>
#include <vector>

#include "host/framework/services/framework_service_factories.h"
#include "host/framework/services/operation_service.h"

namespace korvane::services {
namespace {

// Names are spliced into nothing, but keeping them to one plain alphabet keeps them comparable.
bool valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

constexpr std::string_view kInvalidName =
    "only alphanumeric, '-', '/', ':', '_' permitted for event names";

// The label an emit_to or listen target names; empty means any.
std::expected<std::string, std::string> target_label(const nlohmann::json& target) {
  if (target.is_null()) return std::string();
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object()) {
    const std::string kind = target.value("kind", "Any");
    if (kind == "Any") return std::string();
    if (const auto label = target.find("label"); label != target.end() && label->is_string()) {
      return label->get<std::string>();
    }
  }
  return std::unexpected("invalid event target");
}

struct Listener {
  std::uint64_t id;
  std::string event;
  std::string target;  // only emits to this label (or to any) reach it; empty: any
  std::uint32_t handler;
  framework::WebView webview;
};

class EventService final : public OperationService {
 public:
  EventService() : OperationService("event") {
    add_operation("listen", [this](framework::Invocation& call) { listen(call); });
    add_operation("unlisten", [this](framework::Invocation& call) { unlisten(call); });
    add_operation("emit", [this](framework::Invocation& call) { emit(call, "emit"); });
    add_operation("emit_to", [this](framework::Invocation& call) { emit(call, "emit_to"); });
  }

 private:
  void listen(framework::Invocation& call) {
    const auto args = arguments("listen", call);
    auto event = args.text("event");
    if (!event) return call.responder.reject(event.error());
    if (!valid_event_name(*event)) return call.responder.reject(std::string(kInvalidName));
    auto handler = args.integer("handler");
    if (!handler) return call.responder.reject(handler.error());
    if (*handler < 0 || *handler > UINT32_MAX) return call.responder.reject("invalid handler");
    auto target = args.optional_value("target");
    if (!target) return call.responder.reject(target.error());
    auto label = target_label(*target);
    if (!label) return call.responder.reject(label.error());
    if (!call.webview) return call.responder.reject("no web view for this call");
    // Listeners of pages that have gone would pile up: drop them as new ones come.
    std::erase_if(listeners_, [](const Listener& l) { return !l.webview.window().alive(); });
    const std::uint64_t id = next_id_++;
    listeners_.push_back(
        Listener{id, *event, *label, static_cast<std::uint32_t>(*handler), *call.webview});
    call.responder.resolve(id);
  }

  void unlisten(framework::Invocation& call) {
    const auto args = arguments("unlisten", call);
    auto event = args.text("event");
    if (!event) return call.responder.reject(event.error());
    auto id = args.integer("eventId");
    if (!id) return call.responder.reject(id.error());
    std::erase_if(listeners_, [&](const Listener& l) {
      return l.event == *event && static_cast<std::int64_t>(l.id) == *id;
    });
    call.responder.resolve(nullptr);
  }

  void emit(framework::Invocation& call, std::string_view operation) {
    const auto args = arguments(operation, call);
    auto event = args.text("event");
    if (!event) return call.responder.reject(event.error());
    if (!valid_event_name(*event)) return call.responder.reject(std::string(kInvalidName));
    auto payload = args.optional_ref("payload");
    if (!payload) return call.responder.reject(payload.error());
    std::string to;
    if (operation == "emit_to") {
      auto target = args.value("target");
      if (!target) return call.responder.reject(target.error());
      auto label = target_label(*target);
      if (!label) return call.responder.reject(label.error());
      to = *label;
    }
    // One message for all listeners, only its id set for each: the payload is copied once.
    nlohmann::json message = {{"event", *event},
                              {"payload", *payload ? **payload : nlohmann::json()}};
    for (const Listener& listener : listeners_) {
      if (listener.event != *event) continue;
      const bool reaches =
          to.empty() || listener.webview.label() == to || listener.webview.window_label() == to;
      if (!reaches) continue;
      if (!listener.target.empty() && !to.empty() && listener.target != to) continue;
      message["id"] = listener.id;
      listener.webview.deliver(listener.handler, message);
    }
    call.responder.resolve(nullptr);
  }

  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace

std::unique_ptr<framework::Service> make_event_service() {
  return std::make_unique<EventService>();
}

}  // namespace korvane::services
