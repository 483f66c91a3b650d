#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "host/context/embedded_file_index_tables.h"

namespace korvane::embed {

// A hash-and-displace table over a set of distinct keys: `slot_keys[s]` is the index (into the
// keys given) of the key stored in slot s.
struct PerfectHashLayout {
  std::uint64_t hash_key = 0;
  std::vector<context::DisplacementPair> displacements;
  std::vector<std::size_t> slot_keys;
};

// One displacement pair for every five keys, rounded up.
constexpr std::size_t displacement_count_for(std::size_t key_count) { return (key_count + 4) / 5; }

// Searches a hash key and displacement pairs under which every key lands on a slot of its own.
// The search is deterministic: the same keys give the same layout.
std::expected<PerfectHashLayout, std::string> build_perfect_hash(
    const std::vector<std::string_view>& keys);

}  // namespace korvane::embed
