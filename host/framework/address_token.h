#pragma once
// The secret part of an address under the page scheme where something waits for one page: 128
// random bits in hex, so that no page can guess what was made for another.

#include <optional>
#include <string>

namespace korvane::framework::detail {

// 32 hex digits, or nothing when the system gave no randomness.
std::optional<std::string> random_address_token();

}  // namespace korvane::framework::detail
