#pragma once

#include "host/context/service_manifests.h"

namespace korvane::services {

// The operations the opener service answers.
context::ServiceOperations opener_operations();

}  // namespace korvane::services
