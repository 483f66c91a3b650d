#pragma once

#include "host/context/service_manifests.h"

namespace korvane::updater {

// The operations the updater service answers.
context::ServiceOperations updater_operations();

}  // namespace korvane::updater
