#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/context/config_record.h"
#include "host/context/embedded_file_index.h"
#include "host/context/package_details.h"
#include "host/context/permission_grant.h"
#include "host/context/service_manifests.h"
#include "host/context/window_icon.h"

namespace korvane::context {

// Judges every bridge call of the page against the grant. It keeps the service manifests it was
// made from beside the grant. Built once before start-up, then only read.
struct GrantChecker {
  ServiceManifests service_manifests;
  PermissionGrant grant;
};

// Everything the program knows about itself before it starts, built once and then only read.
struct AppContext {
  ConfigRecord config;
  PackageDetails package;
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<IconImage> default_window_icon;
  GrantChecker grant_checker;
  std::unique_ptr<EmbeddedFileIndex> file_index;
  // The texts are constant data of the program; only the list is the record's.
  std::optional<std::vector<std::string_view>> page_api_scripts;
};

// A built-in value that does not parse. It carries the parser's own description and where the
// build stopped; whoever runs the build reports it and gets no context.
class ContextBuildFailure : public std::runtime_error {
 public:
  ContextBuildFailure(const std::string& description,
                      std::source_location where = std::source_location::current())
      : std::runtime_error(description), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

}  // namespace korvane::context
