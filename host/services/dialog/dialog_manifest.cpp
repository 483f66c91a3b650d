/*
 * Names the dialog service's three operations, message, open and save, under the service name
 * "dialog".
 */
#include "host/services/dialog/dialog_manifest.h"

#include <array>

namespace korvane::services {
namespace {

constexpr std::array<std::string_view, 3> kDialogOperations{
    "message",
    "open",
    "save",
};

}  // namespace

context::ServiceOperations dialog_operations() { return {"dialog", kDialogOperations}; }

}  // namespace korvane::services
