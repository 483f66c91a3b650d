#include "host/framework/page_delivery.h"

#include <map>
#include <mutex>

#include "host/framework/application_state.h"
#include "host/framework/main_thread.h"

namespace korvane::framework::detail {
namespace {

// The bridge script's entry for host messages; the values travel as arguments, never as text
// spliced into the script.
constexpr char kDeliverBody[] =
    "const i = window.__KORVANE_INTERNALS__; if (i) i.__deliver(id, payload);";

struct ChannelBytes {
  std::mutex mutex;
  std::uint64_t next = 1;
  std::map<std::uint64_t, std::vector<std::uint8_t>> messages;
};

ChannelBytes& channel_bytes() {
  static auto* store = new ChannelBytes;
  return *store;
}

}  // namespace

void deliver_to_page(const std::shared_ptr<PageLink>& page, std::uint32_t callback_id,
                     std::string payload) {
  if (!page) return;
  post_to_main([page, callback_id, payload = std::move(payload)]() mutable {
    if (!page->view) return;
    run_delivery(page->view, delivery_arguments(callback_id, std::move(payload)));
  });
}

system::GVariantRef delivery_arguments(std::uint32_t callback_id, std::string payload) {
  // A GVariant string is its text with the terminating NUL, which std::string keeps.
  auto* text = new std::string(std::move(payload));
  GBytes* bytes = g_bytes_new_with_free_func(
      text->c_str(), text->size() + 1,
      [](gpointer data) { delete static_cast<std::string*>(data); }, text);
  // Not trusted: GLib checks the text before the engine reads it.
  GVariant* value = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, FALSE);
  g_bytes_unref(bytes);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "id", "u", callback_id);
  g_variant_dict_insert_value(&arguments, "payload", value);  // sinks the floating value
  return system::GVariantRef::take(g_variant_dict_end(&arguments));
}

void run_delivery(WebKitWebView* view, const system::GVariantRef& arguments) {
  webkit_web_view_call_async_javascript_function(view, kDeliverBody, -1, arguments.get(), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

std::uint64_t store_channel_bytes(std::vector<std::uint8_t> bytes) {
  auto& store = channel_bytes();
  std::lock_guard lock(store.mutex);
  const std::uint64_t id = store.next++;
  store.messages.emplace(id, std::move(bytes));
  return id;
}

std::optional<std::vector<std::uint8_t>> take_channel_bytes(std::uint64_t message_id) {
  auto& store = channel_bytes();
  std::lock_guard lock(store.mutex);
  const auto found = store.messages.find(message_id);
  if (found == store.messages.end()) return std::nullopt;
  auto bytes = std::move(found->second);
  store.messages.erase(found);
  return bytes;
}

}  // namespace korvane::framework::detail
