/*
 * Makes a 32-digit lowercase hex token from 16 bytes drawn with getrandom.
 */
#include "host/framework/address_token.h"

#include <sys/random.h>

namespace korvane::framework::detail {

std::optional<std::string> random_address_token() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked, so the loop keeps filling. Any error, an
  // interrupted call included, gives no token.
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) return std::nullopt;
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // The high nibble comes first: byte 0x3A becomes "3a".
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

}  // namespace korvane::framework::detail
