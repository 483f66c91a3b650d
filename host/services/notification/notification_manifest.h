#pragma once

#include "host/context/service_manifests.h"

namespace korvane::services {

// The operations the notification service answers.
context::ServiceOperations notification_operations();

}  // namespace korvane::services
