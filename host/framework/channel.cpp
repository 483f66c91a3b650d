/*
 * Turns each send into one delivery to the channel's page callback, wrapped as {"message": …} or
 * {"fetch": id} so the page can tell them apart.
 */
#include "host/framework/channel.h"

#include "host/framework/bridge_protocol.h"
#include "host/framework/page_delivery.h"

namespace korvane::framework {

Channel::Channel(std::uint32_t id, std::shared_ptr<detail::PageLink> page)
    : id_(id), page_(std::move(page)) {}

void Channel::send(const nlohmann::json& message) const {
  detail::deliver_to_page(page_, id_, to_json_text(nlohmann::json{{"message", message}}));
}

void Channel::send_bytes(std::vector<std::uint8_t> bytes) const {
  // Only the stored bytes' id travels; the page fetches the bytes through the channel service.
  const std::uint64_t message_id = detail::store_channel_bytes(std::move(bytes));
  detail::deliver_to_page(page_, id_, to_json_text(nlohmann::json{{"fetch", message_id}}));
}

}  // namespace korvane::framework
