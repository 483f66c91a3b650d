/*
 * Lists the four operation names the updater service is known by under "updater", for the
 * program's gathered service manifests.
 */
#include "host/services/updater/updater_manifest.h"

#include <array>

namespace korvane::updater {
namespace {

constexpr std::array<std::string_view, 4> kUpdaterOperations{
    "check",
    "download",
    "download_and_install",
    "install",
};

}  // namespace

context::ServiceOperations updater_operations() { return {"updater", kUpdaterOperations}; }

}  // namespace korvane::updater
