#include "host/framework/responder.h"

#include <utility>

#include "host/framework/application_state.h"
#include "host/framework/bridge_protocol.h"
#include "host/framework/main_thread.h"
#include "host/framework/reply_bytes.h"
#include "host/framework/scheme_answers.h"
#include "host/system/gobject_ref.h"

namespace korvane::framework {
namespace detail {

ReplySlot::ReplySlot(WebKitScriptMessageReply* reply, JSCContext* js_context,
                     const std::shared_ptr<PageLink>& page)
    : reply(webkit_script_message_reply_ref(reply)),
      js_context(JSC_CONTEXT(g_object_ref(js_context))),
      page(page),
      document(page ? page->document : 0) {}

ReplySlot::ReplySlot(WebKitURISchemeRequest* request, const std::shared_ptr<PageLink>& page)
    : request(system::GObjectRef<WebKitURISchemeRequest>::retain(request)),
      page(page),
      document(page ? page->document : 0) {}

ReplySlot::~ReplySlot() {
  // A call dropped without an answer still settles the page's promise, so nothing there waits
  // for ever.
  run_on_main([pending = std::exchange(reply, nullptr),
               context = std::exchange(js_context, nullptr), request = std::move(request)] {
    const std::string envelope = encode_rejected("the call ended without an answer");
    if (pending) {
      auto value =
          system::GObjectRef<JSCValue>::adopt(jsc_value_new_string(context, envelope.c_str()));
      webkit_script_message_reply_return_value(pending, value.get());
      webkit_script_message_reply_unref(pending);
    }
    if (request) finish_with_envelope(request.get(), envelope);
    if (context) g_object_unref(context);
  });
}

namespace {

// The reply's value lives in the engine's script context of this process until its collector
// runs, so only small answers travel in it; larger ones are fetched like bytes. A request's
// answer is a response body, which the engine streams and releases, so it carries any size.
constexpr std::size_t kLargestInlineAnswer = 64 * 1024;

}  // namespace

void ReplySlot::give(const std::string& envelope) {
  if (auto answered = std::move(request)) return finish_with_envelope(answered.get(), envelope);
  WebKitScriptMessageReply* pending = std::exchange(reply, nullptr);
  if (!pending) return;
  auto value =
      system::GObjectRef<JSCValue>::adopt(jsc_value_new_string(js_context, envelope.c_str()));
  webkit_script_message_reply_return_value(pending, value.get());
  webkit_script_message_reply_unref(pending);
}

std::string ReplySlot::kept_for_caller(std::vector<std::uint8_t> bytes,
                                       std::string (*envelope_for)(std::string_view address)) {
  const auto caller = page.lock();
  if (!caller || !caller->view || caller->document != document) {
    // Nobody would fetch them: the reply (if the engine still delivers it) says so instead.
    return encode_rejected("the page that called has gone");
  }
  auto address = keep_reply_bytes(caller->view, std::move(bytes));
  return address ? envelope_for(*address)
                 : encode_rejected("no randomness for the answer's address");
}

void ReplySlot::answer_on_main(const std::string& envelope) {
  if (!pending()) return;
  if (request || envelope.size() <= kLargestInlineAnswer) return give(envelope);
  give(kept_for_caller({envelope.begin(), envelope.end()}, encode_answer_at));
}

void ReplySlot::answer_bytes_on_main(std::vector<std::uint8_t> bytes) {
  if (!pending()) return;
  give(kept_for_caller(std::move(bytes), encode_resolved_fetch));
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
  if (!slot_) return;
  run_on_main([slot = std::move(slot_), bytes = std::move(bytes)]() mutable {
    slot->answer_bytes_on_main(std::move(bytes));
  });
}

void Responder::reject(std::string text) { send(slot_, encode_rejected(text)); }

namespace detail {

void give_envelope(Responder& responder, std::string envelope) {
  send(responder.slot_, std::move(envelope));
}

}  // namespace detail

bool Responder::pending() const { return slot_ != nullptr; }

}  // namespace korvane::framework
