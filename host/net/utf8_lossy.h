// UTF-8 decoding that never fails: each maximal ill-formed subsequence becomes one U+FFFD,
// well-formed text (a leading byte-order mark included) is kept byte for byte.
#pragma once

#include <span>
#include <string>

namespace korvane::net {

std::string decode_utf8_lossy(std::span<const unsigned char> bytes);

}  // namespace korvane::net
