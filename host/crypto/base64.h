// Base64 decoding, standard alphabet ("+" and "/"), canonical form only.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::crypto {

// Accepts only the one canonical text of some byte string: no white space or line breaks, the
// "=" padding present exactly where the length needs it, and the unused low bits of the last
// character zero. Anything else is refused with a short description of the fault, so that a
// signature cannot be written in two different ways.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace korvane::crypto
