#pragma once

#include "host/context/service_manifests.h"

namespace korvane::services {

// The operations the store service answers.
context::ServiceOperations store_operations();

}  // namespace korvane::services
