#pragma once
// The notification service ("notification"): desktop notifications through the session bus's
// notification server. Permission is always granted on this desktop; channels and action types
// are kept in memory for the life of the process; nothing is ever scheduled, so nothing is
// pending.

#include <memory>
#include <string_view>

namespace korvane::framework {
class Service;
}

namespace korvane::services {

std::unique_ptr<framework::Service> make_notification_service();

// Adds `window.__KORVANE__.notification`: isPermissionGranted(), requestPermission(),
// sendNotification(options), registerActionTypes(types), pending(), cancel(ids), active(),
// removeActive(list), createChannel(channel), removeChannel(id), channels(), onAction(handler).
std::string_view notification_page_api_script();

}  // namespace korvane::services
