/*
 * Names five operations under the service name "shell" for the context's service manifests.
 */
#include "host/services/shell_open/shell_manifest.h"

#include <array>

namespace korvane::services {
namespace {

constexpr std::array<std::string_view, 5> kShellOperations{
    "execute", "kill", "open", "spawn", "stdin_write",
};

}  // namespace

context::ServiceOperations shell_operations() { return {"shell", kShellOperations}; }

}  // namespace korvane::services
