#pragma once

// The constant tables behind EmbeddedFileIndex. The build tool (tools/embed) emits them as constant
// data, so every type here is a literal aggregate that refers to its bytes and owns nothing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvane::context {

enum class PolicyHashKind : std::uint8_t { script = 0, style = 1 };

// A content-security-policy hash source: "'sha256-" + base64(SHA-256(plain content)) + "'".
struct PolicyHash {
  PolicyHashKind kind;
  std::string_view text;
};

// One embedded front-end file: its FileKey, one complete Brotli stream of its whole content, and
// the size of that content, so that loading it fills one buffer made at its final size.
struct EmbeddedFile {
  std::string_view path;
  std::span<const std::uint8_t> stream;
  std::size_t plain_size = 0;
};

// The hash sources of one page, keyed by the page's FileKey.
struct PagePolicyHashes {
  std::string_view path;
  std::span<const PolicyHash> hashes;
};

struct DisplacementPair {
  std::uint32_t d1;
  std::uint32_t d2;
};

// A hash-and-displace perfect-hash table over entries that carry a `path`. Lookup hashes the key
// with SipHash-1-3-128 keyed (0, hash_key) and reads exactly one slot (see perfect_hash_slot).
template <typename Entry>
struct PerfectHashTable {
  std::span<const DisplacementPair> displacements;
  std::span<const Entry> slots;
  std::uint64_t hash_key = 0;
};

using EmbeddedFileTable = PerfectHashTable<EmbeddedFile>;
using PageHashTable = PerfectHashTable<PagePolicyHashes>;

// The three 32-bit values a key's hash splits into: g picks the displacement pair, f1 and f2
// place the key within the slots.
struct PerfectHashParts {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

PerfectHashParts perfect_hash_parts(std::uint64_t hash_key, std::string_view key) noexcept;

// The slot a key with these parts lands on, given its displacement pair and the number of slots
// (which must not be zero). The arithmetic wraps at 32 bits before the modulo.
constexpr std::uint32_t perfect_hash_slot(const PerfectHashParts& parts, DisplacementPair pair,
                                          std::uint32_t slot_count) noexcept {
  return (pair.d2 + parts.f1 * pair.d1 + parts.f2) % slot_count;
}

}  // namespace korvane::context
