#pragma once

#include <map>
#include <optional>
#include <string>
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

ServiceManifests build_service_manifests();

}  // namespace korvane::context
