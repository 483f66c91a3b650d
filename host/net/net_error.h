// Failures of the host HTTP client. The description is the exact text the page is shown: a kind
// phrase, and " for url (<address>)" when the failure concerns a known address. The underlying
// cause (resolver, socket or TLS message) is deliberately never part of it.
#pragma once

#include <optional>
#include <string>

namespace korvane::net {

enum class NetErrorKind {
  builder,   // "builder error"
  request,   // "error sending request"
  redirect,  // "error following redirect"
  decode,    // "error decoding response body"
};

struct NetError {
  NetErrorKind kind;
  std::optional<std::string> url;

  std::string description() const;
};

}  // namespace korvane::net
