/*
 * Lists the sixteen operations of the "notification" service, handed out as the service name
 * paired with a static array.
 */
#include "host/services/notification/notification_manifest.h"

#include <array>

namespace korvane::services {
namespace {

// Kept in alphabetical order; the declared size must match the number of entries.
constexpr std::array<std::string_view, 16> kNotificationOperations{
    "batch",
    "cancel",
    "check_permissions",
    "create_channel",
    "delete_channel",
    "get_active",
    "get_pending",
    "is_permission_granted",
    "list_channels",
    "notify",
    "permission_state",
    "register_action_types",
    "register_listener",
    "remove_active",
    "request_permission",
    "show",
};

}  // namespace

context::ServiceOperations notification_operations() {
  return {"notification", kNotificationOperations};
}

}  // namespace korvane::services
