/*
 * Lists the fourteen operation names of the "store" service, the same names StoreService registers
 * with add.
 */
#include "host/services/store/store_manifest.h"

#include <array>

namespace korvane::services {
namespace {

constexpr std::array<std::string_view, 14> kStoreOperations{
    "clear",  "delete", "entries", "get",   "get_store", "has", "keys",
    "length", "load",   "reload",  "reset", "save",      "set", "values",
};

}  // namespace

context::ServiceOperations store_operations() { return {"store", kStoreOperations}; }

}  // namespace korvane::services
