#pragma once
// Host-to-page messages: a payload for one page callback, and the byte messages of channels
// that the page fetches back through the channel service.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::framework::detail {

struct PageLink;

// Calls the page callback `callback_id` with the JSON text `payload` (any thread; kept in order;
// dropped when the web view has gone).
void deliver_to_page(const std::shared_ptr<PageLink>& page, std::uint32_t callback_id,
                     std::string payload);

// Keeps bytes for the page to fetch once; returns their message id.
std::uint64_t store_channel_bytes(std::vector<std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> take_channel_bytes(std::uint64_t message_id);

}  // namespace korvane::framework::detail
