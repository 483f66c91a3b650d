#pragma once
// The page's security settings: content policy, prototype freezing, asset access, isolation,
// the capabilities that make up the permission grant, and extra response headers.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvane::context {

// One policy text, or a map from directive to its sources.
using ContentPolicy = std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

// Either one list of allowed paths, or allow and deny lists with the leading-dot rule.
struct AssetScopeLists {
  std::vector<std::filesystem::path> allow;
  std::vector<std::filesystem::path> deny;
  bool require_literal_leading_dot = true;

  bool operator==(const AssetScopeLists&) const = default;
};
using AssetScope = std::variant<std::vector<std::filesystem::path>, AssetScopeLists>;

struct AssetProtocolSettings {
  bool enabled = false;
  AssetScope scope;  // an empty list of allowed paths

  bool operator==(const AssetProtocolSettings&) const = default;
};

struct IsolationPattern {
  enum class Kind { plain, isolated };
  Kind kind = Kind::plain;
  std::filesystem::path dir;  // only when isolated

  bool operator==(const IsolationPattern&) const = default;
};

struct CapabilityReference {
  std::string identifier;

  bool operator==(const CapabilityReference&) const = default;
};

struct InlineCapability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;

  bool operator==(const InlineCapability&) const = default;
};
using CapabilityEntry = std::variant<CapabilityReference, InlineCapability>;

struct ResponseHeaders {
  std::optional<std::string> access_control_allow_credentials;
  std::optional<std::string> access_control_allow_headers;
  std::optional<std::string> access_control_allow_methods;
  std::optional<std::string> access_control_expose_headers;
  std::optional<std::string> access_control_max_age;
  std::optional<std::string> cross_origin_embedder_policy;
  std::optional<std::string> cross_origin_opener_policy;
  std::optional<std::string> cross_origin_resource_policy;
  std::optional<std::string> permissions_policy;
  std::optional<std::string> service_worker_allowed;
  std::optional<std::string> timing_allow_origin;
  std::optional<std::string> x_content_type_options;
  std::optional<std::string> custom_header;

  bool operator==(const ResponseHeaders&) const = default;
};

struct SecuritySettings {
  std::optional<ContentPolicy> content_policy;
  std::optional<ContentPolicy> dev_content_policy;
  bool freeze_prototype = false;
  // true: the shell may change no directive; a list: it may not change those.
  std::variant<bool, std::vector<std::string>> unmodifiable_policy_directives = false;
  AssetProtocolSettings asset_protocol;
  IsolationPattern isolation;
  std::vector<CapabilityEntry> capabilities;
  std::optional<ResponseHeaders> headers;

  bool operator==(const SecuritySettings&) const = default;
};

}  // namespace korvane::context
