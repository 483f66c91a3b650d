// Version texts come from the update manifest. A text that parses writes back to itself, the
// manifest's "v" prefix changes nothing else, and release ordering is a total order: the input's
// lines are read as versions and compared with each other.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/context/semantic_version.h"
#include "host/services/updater/update_manifest.h"

namespace {

using korvane::context::parse_semantic_version;
using korvane::context::SemanticVersion;
using korvane::updater::compare_release_versions;

// Reports the broken property and one version text, printed by length because it need not end in
// NUL, then aborts.
[[noreturn]] void fail(const char* property, std::string_view detail) {
  std::fprintf(stderr, "property broken: %s\ndetail: %.*s\n", property,
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Reduces a comparison result to -1, 0 or 1, so sign(-7) is -1. Results of different sizes can
// then be compared for antisymmetry.
int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<SemanticVersion> versions;
  // Reads lines until three versions have parsed or the input runs out. Lines that fail to parse
  // do not count toward the three, so the triple loop below runs at most 27 times.
  while (versions.size() < 3) {
    const std::size_t end = input.find('\n');
    // When no break is left, end is npos and the line is the rest of the input.
    const std::string_view line = input.substr(0, end);
    const auto version = parse_semantic_version(line);
    if (version) {
      if (to_string(*version) != line) fail("a parsed version writes back to its text", line);
      const auto prefixed = korvane::updater::parse_manifest_version("v" + std::string(line));
      if (!prefixed || *prefixed != *version) fail("a \"v\" prefix changes nothing", line);
      versions.push_back(*version);
    } else if (version.error().empty()) {
      fail("a refusal says why", line);
    }
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  for (const SemanticVersion& a : versions) {
    if (compare_release_versions(a, a) != 0) fail("a version equals itself", to_string(a));
    for (const SemanticVersion& b : versions) {
      const int ab = sign(compare_release_versions(a, b));
      if (ab != -sign(compare_release_versions(b, a)))
        fail("ordering is antisymmetric", to_string(a));
      // Comparison must report equal exactly when the versions compare equal with ==.
      if ((ab == 0) != (a == b)) fail("only equal versions compare equal", to_string(a));
      for (const SemanticVersion& c : versions) {
        // If a <= b and b <= c, then a <= c must hold. The loop tries every ordered triple,
        // repeats included.
        if (ab <= 0 && compare_release_versions(b, c) <= 0 && compare_release_versions(a, c) > 0) {
          fail("ordering is transitive", to_string(a));
        }
      }
    }
  }
  return 0;
}
