/*
 * Derives a key's perfect-hash parts: g and f1 are h1's high and low 32 bits, f2 is h2's low 32
 * bits.
 */
#include "host/context/embedded_file_index_tables.h"

#include "host/context/siphash.h"

namespace korvane::context {

PerfectHashParts perfect_hash_parts(std::uint64_t hash_key, std::string_view key) noexcept {
  const SipHash128 hash = siphash13_128(0, hash_key, key);
  return {static_cast<std::uint32_t>(hash.h1 >> 32), static_cast<std::uint32_t>(hash.h1),
          static_cast<std::uint32_t>(hash.h2)};
}

}  // namespace korvane::context
