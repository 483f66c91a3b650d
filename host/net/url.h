// Addresses parsed by the WHATWG URL Standard's basic URL parser (what browsers do), not by
// RFC 3986: backslashes count as slashes in special schemes, tab and newline are dropped, hosts
// go through IDNA and the IPv4 number forms, dot segments are resolved, and any number of
// slashes may follow "http:". The serialised form is what is sent and what errors name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/url_host.h"

namespace korvane::net {

struct Url {
  std::string scheme;
  std::string username;  // percent-encoded, as serialised
  std::string password;  // percent-encoded, as serialised
  std::optional<Host> host;
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  bool has_opaque_path = false;
  std::string opaque_path;
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  // The port written or the scheme's default port.
  std::optional<std::uint16_t> port_or_default() const;
  // The full serialisation ("href").
  std::string href() const;
  // The serialisation without user name, password and fragment.
  std::string href_without_credentials_and_fragment() const;
  // The serialisation without user name and password (fragment kept).
  std::string href_without_credentials() const;
  // "host" or "host:port" as the Host header carries it.
  std::string host_and_port() const;
};

// Parses `input` (UTF-8; invalid sequences count as U+FFFD), relative to `base` when given.
// Returns nothing when the input is no URL.
std::optional<Url> parse_url(std::string_view input, const Url* base = nullptr);

std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace korvane::net
