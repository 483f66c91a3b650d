#include "host/framework/responder.h"

#include <utility>

#include "host/framework/bridge_protocol.h"
#include "host/framework/main_thread.h"
#include "host/framework/shell_state.h"

namespace korvane::shell {
namespace detail {

ReplySlot::ReplySlot(WebKitScriptMessageReply* reply, JSCContext* js_context)
    : reply(webkit_script_message_reply_ref(reply)),
      js_context(JSC_CONTEXT(g_object_ref(js_context))) {}

ReplySlot::~ReplySlot() {
  WebKitScriptMessageReply* pending = std::exchange(reply, nullptr);
  JSCContext* context = std::exchange(js_context, nullptr);
  // A call dropped without an answer still settles the page's promise, so nothing there waits
  // for ever.
  run_on_main([pending, context] {
    if (pending) {
      const std::string envelope = encode_rejected("the call ended without an answer");
      JSCValue* value = jsc_value_new_string(context, envelope.c_str());
      webkit_script_message_reply_return_value(pending, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(pending);
    }
    g_object_unref(context);
  });
}

void ReplySlot::answer_on_main(const std::string& envelope) {
  WebKitScriptMessageReply* pending = std::exchange(reply, nullptr);
  if (!pending) return;
  JSCValue* value = jsc_value_new_string(js_context, envelope.c_str());
  webkit_script_message_reply_return_value(pending, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending);
}

}  // namespace detail

namespace {

void send(std::shared_ptr<detail::ReplySlot>& slot, std::string envelope) {
  if (!slot) return;
  run_on_main(
      [slot = std::move(slot), envelope = std::move(envelope)] { slot->answer_on_main(envelope); });
}

}  // namespace

Responder::Responder(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}

Responder::~Responder() = default;

void Responder::resolve(const nlohmann::json& value) { send(slot_, encode_resolved(value)); }

void Responder::resolve_bytes(std::vector<std::uint8_t> bytes) {
  send(slot_, encode_resolved_bytes(bytes));
}

void Responder::reject(std::string text) { send(slot_, encode_rejected(text)); }

bool Responder::pending() const { return slot_ != nullptr; }

}  // namespace korvane::shell
