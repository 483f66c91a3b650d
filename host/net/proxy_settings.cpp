/*
 * Reads the proxy variables once through an EnvironmentLookup into ProxySettings. The per-scheme
 * and ALL_PROXY values become ProxyServer entries, and NO_PROXY becomes a NoProxyList of names and
 * address networks. proxy_for picks the scheme's proxy, falls back to ALL_PROXY, then lets the
 * list veto it. Addresses of both families are laid into 16-byte arrays, so one bit-prefix
 * comparison serves IPv4 and IPv6.
 */
#include "host/net/proxy_settings.h"

#include <cstdlib>

#include "host/net/percent_encoding.h"
#include "host/net/utf8_lossy.h"

namespace korvane::net {

namespace {

// Treated as valid when lossy decoding returns the bytes unchanged.
bool is_valid_utf8(const std::string& text) {
  return decode_utf8_lossy({reinterpret_cast<const unsigned char*>(text.data()), text.size()}) ==
         text;
}

// The upper-case variable, or the lower-case one when the upper-case one is absent or not
// valid Unicode.
std::optional<std::string> read_slot(const EnvironmentLookup& lookup, const char* upper,
                                     const char* lower) {
  // A present but empty upper-case value still wins; it then parses to no proxy, so the lower-case
  // one is ignored.
  if (auto value = lookup(upper); value && is_valid_utf8(*value)) return value;
  if (auto value = lookup(lower); value && is_valid_utf8(*value)) return value;
  return std::nullopt;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Each 16-bit piece is written high byte first, in network order.
std::array<std::uint8_t, 16> ipv6_bytes(const std::array<std::uint16_t, 8>& pieces) {
  std::array<std::uint8_t, 16> bytes{};
  for (size_t i = 0; i < 8; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(pieces[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(pieces[i] & 0xFF);
  }
  return bytes;
}

std::array<std::uint8_t, 16> ipv4_bytes(std::uint32_t address) {
  std::array<std::uint8_t, 16> bytes{};
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
  return bytes;
}

bool prefix_matches(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& b,
                    int prefix_length) {
  // Bits are compared from the most significant: /12 checks all of byte 0 and the top four bits of
  // byte 1; /0 matches anything.
  for (int bit = 0; bit < prefix_length; ++bit) {
    const int mask = 0x80 >> (bit % 8);
    if ((a[bit / 8] & mask) != (b[bit / 8] & mask)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> lookup_process_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

NoProxyList NoProxyList::parse(std::string_view value) {
  NoProxyList list;
  size_t start = 0;
  // Using <= visits the empty piece after a trailing comma; empty pieces are skipped.
  while (start <= value.size()) {
    size_t end = value.find(',', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view entry = trim_blanks(value.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;

    std::string_view address = entry;
    std::optional<int> prefix;
    if (const size_t slash = entry.find('/'); slash != std::string_view::npos) {
      address = entry.substr(0, slash);
      const std::string_view digits = entry.substr(slash + 1);
      int length = 0;
      // A prefix must be one to three digits; otherwise the whole entry, slash included, is kept
      // as a lower-cased name.
      bool valid = !digits.empty() && digits.size() <= 3;
      for (char c : digits) {
        if (c < '0' || c > '9') valid = false;
        length = length * 10 + (c - '0');
      }
      prefix = valid ? std::optional<int>(length) : std::nullopt;
      if (!prefix) {
        list.names_.push_back(ascii_lower(entry));
        continue;
      }
    }
    std::string_view bare = address;
    // Brackets are removed so "[::1]/128" parses as IPv6.
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
      bare = bare.substr(1, bare.size() - 2);
    }
    Network network;
    if (auto v4 = parse_ipv4_literal(bare)) {
      network.bytes = ipv4_bytes(*v4);
      network.prefix_length = prefix.value_or(32);
      // A prefix longer than the family allows drops the entry.
      if (network.prefix_length > 32) continue;
      list.networks_.push_back(network);
    } else if (auto v6 =
                   bare.find(':') != std::string_view::npos ? parse_ipv6(bare) : std::nullopt) {
      network.is_ipv6 = true;
      network.bytes = ipv6_bytes(*v6);
      network.prefix_length = prefix.value_or(128);
      if (network.prefix_length > 128) continue;
      list.networks_.push_back(network);
    } else if (!prefix) {
      if (entry == "*") {
        list.matches_all_ = true;
      } else {
        list.names_.push_back(ascii_lower(entry));
      }
    }
  }
  return list;
}

bool NoProxyList::matches(const Url& url) const {
  if (!url.host) return false;
  const Host& host = *url.host;
  // Address hosts are matched only against networks, never against names or "*".
  if (host.kind == HostKind::ipv4 || host.kind == HostKind::ipv6) {
    const bool is_ipv6 = host.kind == HostKind::ipv6;
    const auto bytes = is_ipv6 ? ipv6_bytes(host.ipv6) : ipv4_bytes(host.ipv4);
    for (const Network& network : networks_) {
      if (network.is_ipv6 == is_ipv6 &&
          prefix_matches(network.bytes, bytes, network.prefix_length)) {
        return true;
      }
    }
    return false;
  }
  if (matches_all_) return true;
  const std::string name = ascii_lower(host.serialize());
  for (const std::string& entry : names_) {
    // A leading dot is ignored: ".a.test" and "a.test" both match "a.test" and "b.a.test", but not
    // "ba.test", because a dot must precede the suffix.
    const std::string_view suffix =
        entry.starts_with('.') ? std::string_view(entry).substr(1) : std::string_view(entry);
    // An entry of "." leaves nothing to match and is skipped.
    if (suffix.empty()) continue;
    if (name == suffix) return true;
    if (name.size() > suffix.size() && name.ends_with(suffix) &&
        name[name.size() - suffix.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

std::optional<ProxyServer> parse_proxy_value(std::string_view value) {
  if (value.empty()) return std::nullopt;
  // "host:port" would parse as a URL of scheme "host": a value is taken to carry a scheme
  // only when it is written with "://".
  const std::optional<Url> url = value.find("://") != std::string_view::npos
                                     ? parse_url(value)
                                     : parse_url("http://" + std::string(value));
  // Schemes other than http and https, such as socks5, and empty hosts give no proxy.
  if (!url || !url->host || url->host->kind == HostKind::empty) return std::nullopt;
  if (url->scheme != "http" && url->scheme != "https") return std::nullopt;

  ProxyServer server;
  server.address =
      url->scheme + "://" + url->host->serialize() + ":" + std::to_string(*url->port_or_default());
  if (!url->username.empty() || !url->password.empty()) {
    server.username = percent_decode(url->username);
    server.password = percent_decode(url->password);
  }
  return server;
}

ProxySettings ProxySettings::from_environment(const EnvironmentLookup& lookup) {
  ProxySettings settings;
  // When REQUEST_METHOD is present, as under CGI, where HTTP_PROXY can come from a request header,
  // no proxy variable is read.
  if (lookup("REQUEST_METHOD")) return settings;
  if (auto value = read_slot(lookup, "ALL_PROXY", "all_proxy")) {
    settings.all_ = parse_proxy_value(*value);
  }
  if (auto value = read_slot(lookup, "HTTP_PROXY", "http_proxy")) {
    // An unparsable value stays empty, so proxy_for falls back to ALL_PROXY for that scheme.
    settings.http_ = parse_proxy_value(*value);
  }
  if (auto value = read_slot(lookup, "HTTPS_PROXY", "https_proxy")) {
    settings.https_ = parse_proxy_value(*value);
  }
  if (auto value = read_slot(lookup, "NO_PROXY", "no_proxy")) {
    settings.no_proxy_ = NoProxyList::parse(*value);
  }
  return settings;
}

std::optional<ProxyServer> ProxySettings::proxy_for(const Url& url) const {
  const std::optional<ProxyServer>* chosen = nullptr;
  if (url.scheme == "http") {
    // An http URL uses HTTP_PROXY when it parsed, otherwise ALL_PROXY; other schemes get none.
    chosen = http_ ? &http_ : &all_;
  } else if (url.scheme == "https") {
    chosen = https_ ? &https_ : &all_;
  }
  if (chosen == nullptr || !chosen->has_value()) return std::nullopt;
  // NO_PROXY is consulted only after a proxy was chosen.
  if (no_proxy_.matches(url)) return std::nullopt;
  return **chosen;
}

}  // namespace korvane::net
