// Proxies taken from the environment each time a client is made. Only this reading applies:
// libcurl is always handed an explicit proxy and no-proxy value so it reads nothing itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/url.h"

namespace korvane::net {

struct ProxyServer {
  // "http://host:port" or "https://host:port", without credentials.
  std::string address;
  // Percent-decoded user name and password, sent as Basic proxy authorisation when present.
  std::optional<std::string> username;
  std::string password;
};

// The NO_PROXY list: IP addresses, CIDR networks and host names (with or without a leading
// "."), or "*" for every host.
class NoProxyList {
 public:
  static NoProxyList parse(std::string_view value);
  bool matches(const Url& url) const;

 private:
  struct Network {
    bool is_ipv6 = false;
    std::array<std::uint8_t, 16> bytes{};
    int prefix_length = 0;
  };
  std::vector<Network> networks_;
  std::vector<std::string> names_;  // lower case
  bool matches_all_ = false;
};

// Looks a variable up; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

std::optional<std::string> lookup_process_environment(const char* name);

class ProxySettings {
 public:
  static ProxySettings from_environment(
      const EnvironmentLookup& lookup = lookup_process_environment);

  // The proxy for a request to `url`, or nothing when it is reached directly.
  std::optional<ProxyServer> proxy_for(const Url& url) const;

 private:
  std::optional<ProxyServer> all_;
  std::optional<ProxyServer> http_;
  std::optional<ProxyServer> https_;
  NoProxyList no_proxy_;
};

// A proxy value: an http or https address, or one without scheme (http meant).
std::optional<ProxyServer> parse_proxy_value(std::string_view value);

}  // namespace korvane::net
