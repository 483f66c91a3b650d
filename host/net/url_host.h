// The host of a URL: domain (after IDNA), IPv4, IPv6, opaque (non-special schemes) or empty.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::net {

enum class HostKind { domain, ipv4, ipv6, opaque, empty };

struct Host {
  HostKind kind = HostKind::empty;
  std::string text;  // domain or opaque host text
  std::uint32_t ipv4 = 0;
  std::array<std::uint16_t, 8> ipv6{};

  std::string serialize() const;  // IPv6 in brackets
};

// The host parser; `input` is the percent-encoded text between the authority's "@" and port.
std::optional<Host> parse_host(std::string_view input, bool is_opaque);

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);
std::optional<std::uint32_t> parse_ipv4_literal(std::string_view input);  // strict dotted quad

}  // namespace korvane::net
