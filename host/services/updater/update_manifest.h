// How the updater service reads the maker's update manifest: which documents are valid, which
// installer entry it takes and when a release counts as newer.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/context/semantic_version.h"

namespace korvane::updater {

struct InstallerEntry {
  std::string url;
  std::string signature;
};

struct UpdateRelease {
  context::SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // written again as RFC 3339
  InstallerEntry installer;
  nlohmann::json raw_manifest;  // the document as received
};

// The platform keys looked up, in this order: the package kind's key first.
const std::vector<std::string>& updater_platform_keys();

// Checks the whole manifest and picks the installer entry; any fault makes it invalid and is
// answered with its description. The entry is chosen whether or not the release is newer.
std::expected<UpdateRelease, std::string> read_update_manifest(const nlohmann::json& manifest);

// Semantic-versioning precedence, then build metadata (none is older than some; otherwise the
// identifiers one by one). Negative, zero or positive like strcmp.
int compare_release_versions(const context::SemanticVersion& a, const context::SemanticVersion& b);

// The version text of a manifest: leading "v" characters removed, then strict semantic versioning.
std::expected<context::SemanticVersion, std::string> parse_manifest_version(std::string_view text);

// An RFC 3339 date-time ("2025-06-01T10:00:00Z", "2025-06-01t10:00:00.5+05:30"), written again
// in its normal form (upper-case "T" and "Z"); the error describes the fault.
std::expected<std::string, std::string> normalise_rfc3339(std::string_view text);

// An absolute URL: one that parses as a URL without a base.
bool is_absolute_url(std::string_view text);

}  // namespace korvane::updater
