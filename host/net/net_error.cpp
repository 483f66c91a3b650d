/*
 * Maps each NetErrorKind to its fixed phrase and appends the address in parentheses when one is
 * known.
 */
#include "host/net/net_error.h"

namespace korvane::net {

namespace {

std::string_view kind_phrase(NetErrorKind kind) {
  switch (kind) {
    case NetErrorKind::builder:
      return "builder error";
    case NetErrorKind::request:
      return "error sending request";
    case NetErrorKind::redirect:
      return "error following redirect";
    case NetErrorKind::decode:
      return "error decoding response body";
  }
  // Reached only for values outside the enumerators.
  return "builder error";
}

}  // namespace

std::string NetError::description() const {
  std::string text(kind_phrase(kind));
  if (url) {
    text += " for url (";
    text += *url;
    text += ")";
  }
  return text;
}

}  // namespace korvane::net
