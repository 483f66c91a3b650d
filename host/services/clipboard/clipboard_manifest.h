#pragma once

#include "host/context/service_manifests.h"

namespace korvane::services {

// The operations the clipboard-manager service answers.
context::ServiceOperations clipboard_operations();

}  // namespace korvane::services
