// Percent-encode sets of the WHATWG URL Standard and percent-decoding.
#pragma once

#include <string>
#include <string_view>

namespace korvane::net {

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

bool in_encode_set(unsigned char byte, EncodeSet set);
// Appends `bytes` to `out`, percent-encoding each byte in `set` (non-ASCII bytes always).
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set);
std::string percent_decode(std::string_view text);

}  // namespace korvane::net
