/*
 * Builds the package details around the build's version text, and fails with the offending text
 * quoted before the parser's message when it does not parse.
 */
#include "host/context/package_details.h"

#include <korvane/app_version.h>

namespace korvane::context {

std::string_view app_version_text() { return build_settings::app_version; }

std::expected<PackageDetails, std::string> build_package_details(std::string_view version_text) {
  auto version = parse_semantic_version(version_text);
  if (!version) {
    return std::unexpected(std::string("invalid version \"") + std::string(version_text) +
                           "\": " + version.error());
  }
  // Every field but the version is a fixed literal.
  return PackageDetails{
      .name = "Korvane",
      .version = std::move(*version),
      .authors = "you",
      .description = "Korvane app",
      .source_package = "app",
  };
}

}  // namespace korvane::context
