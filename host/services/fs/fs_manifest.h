#pragma once

#include "host/context/service_manifests.h"

namespace korvane::services {

// The operations the fs service answers.
context::ServiceOperations fs_operations();
// The operations the log service answers.
context::ServiceOperations log_operations();

}  // namespace korvane::services
