#pragma once
// Host-to-page messages: a payload for one page callback, and the byte messages of channels
// that the page fetches back through the channel service.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/system/gvariant_ref.h"

namespace korvane::framework::detail {

struct PageLink;

// Calls the page callback `callback_id` with the JSON text `payload` (any thread; kept in order;
// dropped when the web view has gone).
void deliver_to_page(const std::shared_ptr<PageLink>& page, std::uint32_t callback_id,
                     std::string payload);

// The arguments of one delivery, {id, payload}, made without a copy of the payload's text.
system::GVariantRef delivery_arguments(std::uint32_t callback_id, std::string payload);

// Runs the bridge script's delivery in the page of `view` with `arguments` (main thread). The
// engine neither sinks nor keeps them: they go when the caller's holder does.
void run_delivery(WebKitWebView* view, const system::GVariantRef& arguments);

// Keeps bytes for the page to fetch once; returns their message id.
std::uint64_t store_channel_bytes(std::vector<std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> take_channel_bytes(std::uint64_t message_id);

}  // namespace korvane::framework::detail
