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
  post_to_main([page, callback_id, payload = std::move(payload)] {
    if (!page->view) return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "id", "u", callback_id);
    g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
    webkit_web_view_call_async_javascript_function(page->view, kDeliverBody, -1,
                                                   g_variant_dict_end(&arguments), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
  });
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
