#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::context {

// What one permission of a service lets through: the operations it allows and denies.
struct ServicePermission {
  std::string identifier;
  std::string description;
  std::vector<std::string> allow_operations;
  std::vector<std::string> deny_operations;
};

// A named bundle of permissions of one service (its default set is one of these).
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

// The permission manifest that comes with a service.
struct ServiceManifest {
  std::map<std::string, ServicePermission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<PermissionSet> default_set;
};

// Keyed by service name ("clipboard-manager", "core", "core:app", ... "updater"), twenty entries.
using ServiceManifests = std::map<std::string, ServiceManifest>;

// The operations one service answers, as the service itself lists them.
struct ServiceOperations {
  std::string_view service;
  std::span<const std::string_view> operations;
};

// A service's manifest: an allow and a deny permission per operation, and a default set that
// allows them all. Which of them the page actually holds is the grant's business.
ServiceManifest manifest_of(const ServiceOperations& service);

// The manifests of the given services, and the "core" manifest that only bundles the named
// default sets of the framework's own services.
ServiceManifests gather_service_manifests(std::span<const ServiceOperations> services,
                                          std::span<const std::string_view> core_default_sets);

}  // namespace korvane::context
