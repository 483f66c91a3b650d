#pragma once
// The operations the framework's own services answer (the page's grant picks from their
// manifests), and the default sets the "core" manifest bundles.

#include <span>
#include <string_view>

#include "host/context/service_manifests.h"

namespace korvane::framework {

std::span<const context::ServiceOperations> framework_service_operations();
std::span<const std::string_view> core_default_sets();

}  // namespace korvane::framework
