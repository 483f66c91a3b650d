#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korvane::context {

// The two 64-bit output words of SipHash in its 128-bit output mode, in output order: `h1` is the
// value of the first eight output bytes read little-endian, `h2` that of the last eight.
struct SipHash128 {
  std::uint64_t h1;
  std::uint64_t h2;

  friend bool operator==(const SipHash128&, const SipHash128&) = default;
};

// SipHash-1-3 (one compression round per message word, three finalisation rounds) with 128-bit
// output, keyed by the two little-endian key words (k0, k1). The message is exactly `message`.
SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1,
                         std::span<const std::uint8_t> message) noexcept;
SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view message) noexcept;

}  // namespace korvane::context
