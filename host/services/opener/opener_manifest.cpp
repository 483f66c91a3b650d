/*
 * Names the three operations the opener service answers, under the service name "opener", for the
 * context's service manifests.
 */
#include "host/services/opener/opener_manifest.h"

#include <array>

namespace korvane::services {
namespace {

constexpr std::array<std::string_view, 3> kOpenerOperations{
    "open_path",
    "open_url",
    "reveal_item_in_dir",
};

}  // namespace

context::ServiceOperations opener_operations() { return {"opener", kOpenerOperations}; }

}  // namespace korvane::services
