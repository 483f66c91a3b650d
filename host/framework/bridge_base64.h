#pragma once
// Standard base64 (with padding) for byte payloads crossing the bridge as text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::framework {

std::string encode_base64(std::span<const std::uint8_t> bytes);
// Nothing when the text is not canonical padded base64.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace korvane::framework
