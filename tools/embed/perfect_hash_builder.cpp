/*
 * Builds a minimal perfect-hash layout over the given paths. build_perfect_hash tries hash keys
 * taken from splitmix64 of 0, 1, 2 and so on, in order. For each key, try_hash_key hashes every
 * path once and groups the paths into buckets by g. It then places the buckets largest first, at
 * the first displacement pair whose slots are all free. The first hash key that places every
 * bucket is returned.
 */
#include "tools/embed/perfect_hash_builder.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

namespace korvane::embed {
namespace {

using context::DisplacementPair;
using context::PerfectHashParts;

constexpr int max_hash_keys_tried = 1000;

std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Places every bucket, largest first, at the first (d1, d2) whose slots are all free. Answers
// nothing when some bucket cannot be placed under this hash key.
std::optional<PerfectHashLayout> try_hash_key(std::uint64_t hash_key,
                                              const std::vector<std::string_view>& keys) {
  const std::size_t n = keys.size();
  // There are as many slots as keys, so a successful placement fills every slot exactly once.
  const auto slot_count = static_cast<std::uint32_t>(n);
  std::vector<PerfectHashParts> parts(n);
  for (std::size_t i = 0; i < n; ++i) parts[i] = context::perfect_hash_parts(hash_key, keys[i]);

  const std::size_t bucket_count = displacement_count_for(n);
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[parts[i].g % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  // Larger buckets go first while most slots are still free. The stable sort keeps ties in bucket
  // order, so the result stays deterministic.
  std::ranges::stable_sort(order, std::greater<>{},
                           [&](std::size_t b) { return buckets[b].size(); });

  PerfectHashLayout layout{hash_key, std::vector<DisplacementPair>(bucket_count),
                           std::vector<std::size_t>(n, std::numeric_limits<std::size_t>::max())};
  // tried[s] == generation marks slot s as taken by the candidate placement being checked.
  std::vector<std::uint64_t> tried(n, 0);
  // The generation is bumped for each candidate pair, so tried never needs clearing. It starts at
  // 0 against all-zero marks, so the first candidate uses 1 and cannot match a stale mark.
  std::uint64_t generation = 0;
  std::vector<std::uint32_t> candidate_slots;

  for (const std::size_t bucket : order) {
    const auto& members = buckets[bucket];
    if (members.empty()) break;  // sorted by size: the rest are empty too
    bool placed = false;
    // Up to n squared pairs are tried per bucket; for example, 10 keys give 100 pairs.
    for (std::uint32_t d1 = 0; d1 < slot_count && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < slot_count && !placed; ++d2) {
        ++generation;
        candidate_slots.clear();
        bool fits = true;
        for (const std::size_t key : members) {
          const std::uint32_t slot = context::perfect_hash_slot(parts[key], {d1, d2}, slot_count);
          if (layout.slot_keys[slot] != std::numeric_limits<std::size_t>::max() ||
              tried[slot] == generation) {
            fits = false;
            break;
          }
          tried[slot] = generation;
          candidate_slots.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t m = 0; m < members.size(); ++m) {
          layout.slot_keys[candidate_slots[m]] = members[m];
        }
        layout.displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    // One bucket that cannot be placed discards the whole hash key.
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

std::expected<PerfectHashLayout, std::string> build_perfect_hash(
    const std::vector<std::string_view>& keys) {
  // Slots and displacements are uint32_t, so a larger table could not be addressed.
  if (keys.size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected("too many files for one table");
  }
  // With no keys, displacement_count_for gives zero buckets, and g % 0 would be undefined, so the
  // search is skipped.
  if (keys.empty()) return PerfectHashLayout{};
  for (int attempt = 0; attempt < max_hash_keys_tried; ++attempt) {
    if (auto layout = try_hash_key(splitmix64(static_cast<std::uint64_t>(attempt)), keys)) {
      return std::move(*layout);
    }
  }
  return std::unexpected("no perfect-hash layout found (are the paths distinct?)");
}

}  // namespace korvane::embed
