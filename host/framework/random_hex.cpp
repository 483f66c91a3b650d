/*
 * Draws byte_count bytes from getrandom and writes each as two lowercase hex digits, high half
 * first, so the text is twice as long; zero bytes give an empty string.
 */
#include "host/framework/random_hex.h"

#include <sys/random.h>

#include <vector>

namespace korvane::framework::detail {

std::optional<std::string> random_hex(std::size_t byte_count) {
  std::vector<unsigned char> bytes(byte_count);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // A short read resumes at `filled`; any error ends the call with nothing.
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) return std::nullopt;
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

}  // namespace korvane::framework::detail
