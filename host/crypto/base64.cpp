/*
 * Decodes standard base64 through a compile-time table that maps each byte to its 6-bit value or
 * to -1. Any text that is not the one canonical encoding is refused.
 */
#include "host/crypto/base64.h"

#include <array>

namespace korvane::crypto {
namespace {

constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> make_alphabet_table() {
  std::array<int, 256> table{};
  table.fill(kNotInAlphabet);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr std::array<int, 256> kAlphabet = make_alphabet_table();

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  // The length must be a multiple of four, so padding is required; empty text passes and decodes
  // to no bytes.
  if (text.size() % 4 != 0) {
    return std::unexpected("invalid base64 length " + std::to_string(text.size()));
  }
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') {
    // Only the last two characters are checked for "=". An "=" anywhere else is not in the table
    // and fails as a bad character.
    padding = text[text.size() - 2] == '=' ? 2 : 1;
  }
  const std::size_t data_chars = text.size() - padding;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_chars; ++i) {
    const int value = kAlphabet[static_cast<unsigned char>(text[i])];
    if (value == kNotInAlphabet) {
      return std::unexpected("invalid base64 character at offset " + std::to_string(i));
    }
    // Bits gather six at a time, and each time eight are ready the top eight leave as a byte, so
    // at most 12 bits are ever held. For "TQ==", 19 and 16 give 12 bits, byte 0x4D, and 4 leftover
    // bits of zero.
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
      accumulator &= (1u << bits) - 1;
    }
  }
  // Left over: 0 bits (no padding), 4 bits ("=="), or 2 bits ("="); they must be zero.
  if (accumulator != 0) {
    return std::unexpected(std::string("non-canonical base64: trailing bits are not zero"));
  }
  return out;
}

}  // namespace korvane::crypto
