// SipHash-1-3 with 128-bit output against vectors derived by siphash13_128_vectors.py, which
// checks its own rounds against CPython's SipHash-1-3 (see that script).

#include "host/context/siphash.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::context {
namespace {

// A lone "-" stands for the empty message. Otherwise each pair of hex digits becomes one byte, and
// a trailing odd digit is dropped by the i + 1 bound.
std::vector<std::uint8_t> from_hex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  if (hex == "-") return bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Lays out h1 then h2, each least significant byte first, so the 16 bytes compare directly with
// the expected hex in file order.
std::vector<std::uint8_t> output_bytes(const SipHash128& hash) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint64_t word : {hash.h1, hash.h2}) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  }
  return bytes;
}

TEST(SipHash13_128, MatchesTheDerivedVectors) {
  std::ifstream in(KORVANE_SIPHASH_VECTORS);
  ASSERT_TRUE(in) << KORVANE_SIPHASH_VECTORS;
  std::string line;
  int checked = 0;
  // Each non-comment line holds key halves k0 and k1 in hex, the message and the expected output.
  // The string_view overload must agree with the byte-span one.
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string k0, k1, message, expected;
    fields >> k0 >> k1 >> message >> expected;
    SCOPED_TRACE(line);
    const std::vector<std::uint8_t> bytes = from_hex(message);
    const SipHash128 hash =
        siphash13_128(std::stoull(k0, nullptr, 16), std::stoull(k1, nullptr, 16),
                      std::span<const std::uint8_t>(bytes));
    EXPECT_EQ(output_bytes(hash), from_hex(expected));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(siphash13_128(std::stoull(k0, nullptr, 16), std::stoull(k1, nullptr, 16), text),
              hash);
    ++checked;
  }
  // A fixed count keeps a truncated or empty vector file from passing silently.
  EXPECT_EQ(checked, 69);
}

}  // namespace
}  // namespace korvane::context
