#pragma once
// The package information that goes beside the configuration record.

#include <expected>
#include <string>
#include <string_view>

#include "host/context/semantic_version.h"

namespace korvane::context {

// The one version text of the program, the build's KORVANE_VERSION; the configuration record
// stores it as text and the package details parsed.
std::string_view app_version_text();

struct PackageDetails {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view source_package;
};

// Builds the details, the version parsed from `version_text` by the semantic-versioning rules.
// The error text is the version parser's description.
std::expected<PackageDetails, std::string> build_package_details(
    std::string_view version_text = app_version_text());

}  // namespace korvane::context
