#pragma once

#include "host/context/service_manifests.h"

namespace korvane::services {

// The operations the shell service answers.
context::ServiceOperations shell_operations();

}  // namespace korvane::services
