// The update manifest is the first thing the updater reads from the network. Any document must
// be answered with a release or a description, and a release carries only normal forms: an
// installer address that parses to itself, a version that writes back to what it was read as,
// a date in its own normal form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "host/net/url.h"
#include "host/services/updater/update_manifest.h"

namespace {

[[noreturn]] void fail(const char* property) {
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const nlohmann::json manifest = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (manifest.is_discarded()) return 0;
  const auto release = korvane::updater::read_update_manifest(manifest);
  if (!release) {
    if (release.error().empty()) fail("a refusal says why");
    return 0;
  }
  const auto url = korvane::net::parse_url(release->installer.url);
  if (!url || url->href() != release->installer.url) fail("the installer address is normal");
  const auto version = korvane::updater::parse_manifest_version(to_string(release->version));
  if (!version || *version != release->version) fail("the version writes back to itself");
  if (release->pub_date) {
    const auto date = korvane::updater::normalise_rfc3339(*release->pub_date);
    if (!date || *date != *release->pub_date) fail("the date is in its normal form");
  }
  return 0;
}
