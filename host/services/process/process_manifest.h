#pragma once

#include "host/context/service_manifests.h"

namespace korvane::services {

// The operations the process service answers.
context::ServiceOperations process_operations();

}  // namespace korvane::services
