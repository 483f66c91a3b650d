#pragma once
// Secrets the framework makes for its pages: the launch's invoke key, and the tokens of the
// addresses under the page scheme where something waits for one page.

#include <cstddef>
#include <optional>
#include <string>

namespace korvane::framework::detail {

// `byte_count` random bytes from the system, in hex; nothing when it gave no randomness.
std::optional<std::string> random_hex(std::size_t byte_count);

// 128 random bits: no page can guess an address that was made for another.
inline std::optional<std::string> random_address_token() { return random_hex(16); }

}  // namespace korvane::framework::detail
