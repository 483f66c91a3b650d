#pragma once
// An absolute URL as the configuration stores it: parsed once, when the record is built.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::context {

struct ConfigUrl {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::optional<std::uint16_t> port;
  std::string path;  // "/" when the text gives none
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The URL in its serialised form, e.g. "http://localhost:5173/".
  std::string text() const;

  bool operator==(const ConfigUrl&) const = default;
};

// Parses an absolute hierarchical URL ("scheme://host[:port][/path][?query][#fragment]").
// The error text is the parser's description, e.g. "relative URL without a base" or
// "invalid port number".
std::expected<ConfigUrl, std::string> parse_config_url(std::string_view text);

}  // namespace korvane::context
