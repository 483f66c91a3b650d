/*
 * Derives each service's permission manifest from its operation list: every operation yields an
 * allow and a deny permission, and the default set allows them all. "core" has no permissions of
 * its own and only bundles the named default sets.
 */
#include "host/context/service_manifests.h"

namespace korvane::context {

ServiceManifest manifest_of(const ServiceOperations& service) {
  ServiceManifest manifest;
  PermissionSet default_set{std::string(service.service) + ":default",
                            "Default permissions of " + std::string(service.service),
                            {}};
  for (std::string_view operation : service.operations) {
    const std::string op(operation);
    // emplace keeps the first permission for a repeated operation, but the default set still lists
    // "allow-<op>" once per occurrence.
    manifest.permissions.emplace(
        "allow-" + op,
        ServicePermission{"allow-" + op, "Allows the " + op + " operation.", {op}, {}});
    manifest.permissions.emplace(
        "deny-" + op,
        ServicePermission{"deny-" + op, "Denies the " + op + " operation.", {}, {op}});
    default_set.permissions.push_back("allow-" + op);
  }
  manifest.default_set = std::move(default_set);
  return manifest;
}

ServiceManifests gather_service_manifests(std::span<const ServiceOperations> services,
                                          std::span<const std::string_view> core_default_sets) {
  ServiceManifests manifests;
  ServiceManifest core;
  core.default_set = PermissionSet{"core:default", "Default permissions of the framework", {}};
  for (std::string_view set : core_default_sets) core.default_set->permissions.emplace_back(set);
  // "core" is inserted first, so emplace drops a service of that name in `services`.
  manifests.emplace("core", std::move(core));
  for (const ServiceOperations& service : services) {
    manifests.emplace(std::string(service.service), manifest_of(service));
  }
  return manifests;
}

}  // namespace korvane::context
