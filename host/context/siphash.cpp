/*
 * Computes a keyed 128-bit hash of a byte sequence. The key and fixed constants set four state
 * words. Each whole little-endian 8-byte word is mixed in with one round, followed by a final
 * length-tagged word. The two output words come from three more rounds each, and the text overload
 * hashes the same bytes as the span one.
 */
#include "host/context/siphash.h"

#include <bit>
#include <cstddef>

namespace korvane::context {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t word) noexcept {
    v3 ^= word;
    round();
    v0 ^= word;
  }

  std::uint64_t finish_word() noexcept {
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

std::uint64_t read_le64(const std::uint8_t* bytes) noexcept {
  std::uint64_t word = 0;
  // Builds the word from the highest address down, so byte 0 becomes the low byte whatever the
  // host byte order.
  for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  return word;
}

}  // namespace

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1,
                         std::span<const std::uint8_t> message) noexcept {
  // The 128-bit mode differs from the 64-bit one by the 0xee tweak here and in finalisation.
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL ^ 0xee,
             k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};

  const std::size_t length = message.size();
  const std::size_t whole_words = length / 8;
  const std::uint8_t* bytes = message.data();
  for (std::size_t i = 0; i < whole_words; ++i) s.compress(read_le64(bytes + 8 * i));

  // The last word carries the remaining bytes and the message length modulo 256 in its top byte.
  std::uint64_t last = static_cast<std::uint64_t>(length & 0xff) << 56;
  const std::size_t tail = length % 8;
  for (std::size_t i = 0; i < tail; ++i) {
    last |= static_cast<std::uint64_t>(bytes[8 * whole_words + i]) << (8 * i);
  }
  s.compress(last);

  s.v2 ^= 0xee;
  const std::uint64_t h1 = s.finish_word();
  // The second half continues from the state the first half left.
  s.v1 ^= 0xdd;
  const std::uint64_t h2 = s.finish_word();
  return {h1, h2};
}

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view message) noexcept {
  return siphash13_128(k0, k1,
                       std::span<const std::uint8_t>(
                           reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

}  // namespace korvane::context
