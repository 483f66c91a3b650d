/*
 * Parses an absolute URL into a ConfigUrl in one left-to-right pass. It rejects spaces and control
 * bytes, takes the scheme before the first colon and requires "//" after it. It then cuts the
 * authority at the first "/", "?" or "#", and splits the fragment and then the query off what
 * remains. Scheme and host are lower-cased and a port equal to the scheme's default is dropped, so
 * text() rebuilds a normalised form.
 */
#include "host/context/config_url.h"

#include <algorithm>
#include <cctype>

namespace korvane::context {
namespace {

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds only ASCII letters and ignores the locale, unlike std::tolower, so "HTTP" always becomes
// "http".
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), to_lower);
  return out;
}

// Only these four schemes have a default; any other scheme gets nullopt, so a port given with it
// is always kept.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

bool is_host_char(char c) {
  return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

// After parsing, path is "/" or begins with "/", so plain concatenation yields a well-formed URL;
// the port appears only when it differs from the default.
std::string ConfigUrl::text() const {
  std::string out = (std::string(scheme) + "://" + std::string(host));
  if (port) out += (std::string(":") + std::to_string(*port));
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::expected<ConfigUrl, std::string> parse_config_url(std::string_view text) {
  using Error = std::unexpected<std::string>;
  for (char c : text) {
    // The unsigned cast lets UTF-8 bytes above 0x7f through, where a signed char would be negative
    // and wrongly counted as control.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
      return Error("invalid character (space or control) in URL");
    }
  }

  const std::size_t colon = text.find(':');
  // "mailto:x" passes this check and fails only on the missing "//" below.
  const bool scheme_ok = colon != std::string_view::npos && colon > 0 && is_alpha(text[0]) &&
                         std::ranges::all_of(text.substr(0, colon), [](char c) {
                           return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
                         });
  if (!scheme_ok) return Error("relative URL without a base");

  ConfigUrl url;
  url.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//"))
    return Error("URL has no authority (expected \"//\" after the scheme)");
  rest.remove_prefix(2);

  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

  if (authority.find('@') != std::string_view::npos) {
    return Error("user information is not supported in this URL");
  }
  std::string_view host = authority;
  std::optional<std::string_view> port_text;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return Error("invalid IPv6 address");
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return Error("invalid IPv6 address");
      port_text = after.substr(1);
    }
    if (!std::ranges::all_of(host.substr(1, host.size() - 2), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        })) {
      return Error("invalid IPv6 address");
    }
  } else {
    // The last colon splits off the port, so "h:80" gives host "h" and port text "80".
    const std::size_t port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos) {
      host = authority.substr(0, port_colon);
      port_text = authority.substr(port_colon + 1);
    }
    if (!std::ranges::all_of(host, is_host_char)) return Error("invalid domain character");
  }
  if (host.empty()) return Error("empty host");
  url.host = lower(host);

  if (port_text && !port_text->empty()) {
    // Capping the length at five digits keeps the sum below from overflowing; "65536" passes this
    // test but fails the range check.
    if (!std::ranges::all_of(*port_text, is_digit) || port_text->size() > 5) {
      return Error("invalid port number");
    }
    unsigned value = 0;
    for (char c : *port_text) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return Error("invalid port number");
    if (default_port(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
  }

  // The fragment is cut first, so a "?" after "#" stays in it: "/a#b?c" gives fragment "b?c" and
  // path "/a".
  const std::size_t fragment_at = rest.find('#');
  if (fragment_at != std::string_view::npos) {
    url.fragment = std::string(rest.substr(fragment_at + 1));
    rest = rest.substr(0, fragment_at);
  }
  const std::size_t query_at = rest.find('?');
  if (query_at != std::string_view::npos) {
    url.query = std::string(rest.substr(query_at + 1));
    rest = rest.substr(0, query_at);
  }
  url.path = rest.empty() ? std::string("/") : std::string(rest);
  return url;
}

}  // namespace korvane::context
