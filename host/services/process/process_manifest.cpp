/*
 * Names the two operations, "exit" and "restart", that the service registered as "process"
 * answers.
 */
#include "host/services/process/process_manifest.h"

#include <array>

namespace korvane::services {
namespace {

constexpr std::array<std::string_view, 2> kProcessOperations{
    "exit",
    "restart",
};

}  // namespace

context::ServiceOperations process_operations() { return {"process", kProcessOperations}; }

}  // namespace korvane::services
