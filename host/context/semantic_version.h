#pragma once
// A version number by the semantic-versioning rules: three whole numbers, then optional
// pre-release and build-metadata identifier lists.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::context {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build_metadata;

  bool operator==(const SemanticVersion&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]". The error text describes what was wrong and where,
// e.g. "invalid leading zero in minor version number".
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

// The text form, the inverse of parse_semantic_version.
std::string to_string(const SemanticVersion& version);

}  // namespace korvane::context
