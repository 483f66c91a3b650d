#pragma once

#include "host/context/service_manifests.h"

namespace korvane::services {

// The operations the dialog service answers.
context::ServiceOperations dialog_operations();

}  // namespace korvane::services
