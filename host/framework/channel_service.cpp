/*
 * Answers the page's byte fetch for a channel message. The id arrives in the
 * korvane-channel-message header, and the stored bytes are taken out of the store and resolved as
 * the call's bytes, or the call is rejected.
 */
#include "host/framework/channel_service.h"

#include <charconv>

#include "host/framework/invocation.h"
#include "host/framework/page_delivery.h"

namespace korvane::framework::detail {
namespace {

class ChannelService final : public Service {
 public:
  std::string_view name() const override { return "__KORVANE_CHANNEL__"; }

  bool handle(std::string_view operation, Invocation& call) override {
    if (operation != "fetch") return false;
    const auto header = call.headers.find("korvane-channel-message");
    std::uint64_t id = 0;
    if (header != call.headers.end()) {
      const std::string& text = header->second;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
      // The store numbers from 1, so 0 marks a missing or malformed header; "12x" fails here on
      // its trailing text and ends in the rejection.
      if (error != std::errc{} || end != text.data() + text.size()) id = 0;
    }
    auto bytes = id == 0 ? std::nullopt : take_channel_bytes(id);
    if (!bytes) {
      call.responder.reject("channel message not found");
    } else {
      call.responder.resolve_bytes(std::move(*bytes));
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_channel_service() { return std::make_unique<ChannelService>(); }

}  // namespace korvane::framework::detail
