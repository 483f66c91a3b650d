/*
 * Validates the update manifest and orders versions for the updater. read_update_manifest checks
 * every field's type first, then fills an UpdateRelease: the version from `version` or `name`, the
 * notes, a pub_date rewritten by normalise_rfc3339, and an installer taken either from top-level
 * `url` and `signature` or from the first known key of `platforms`. compare_release_versions ranks
 * versions by their numbers, then pre-release identifiers, then build metadata, with the
 * identifier helpers here deciding numeric against textual order.
 */
#include "host/services/updater/update_manifest.h"

#include <algorithm>
#include <cctype>

#include "host/net/url.h"

namespace korvane::updater {
namespace {

using nlohmann::json;

// An absent key counts the same as null: both pass.
bool is_text_or_null(const json& doc, const char* key) {
  return !doc.contains(key) || doc[key].is_null() || doc[key].is_string();
}

// Callers check the type with is_text_or_null first; a non-text value here would make get throw.
std::optional<std::string> optional_text(const json& doc, const char* key) {
  if (!doc.contains(key) || doc[key].is_null()) return std::nullopt;
  return doc[key].get<std::string>();
}

// The empty string is not numeric, so an empty identifier compares as text.
bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Folds compare's result to exactly -1, 0 or 1.
int compare_text(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c == 0 ? 0 : 1);
}

int compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // Build metadata may carry leading zeros: compare the numbers, then the texts to break a tie.
    // Comparing digit strings keeps numbers of any length exact.
    std::string_view x(a), y(b);
    // find_first_not_of gives npos for all zeros and the min turns that into removing the whole
    // text, so "000" becomes empty and equals "0" as a number.
    x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
    y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
    // With leading zeros gone, a longer digit string is the larger number: "10" against "9" gives
    // 1 at this step.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    if (int c = compare_text(x, y); c != 0) return c;
    // Equal numbers written differently still get an order: "007" against "7" compares '0' with
    // '7' and gives -1.
    return compare_text(a, b);
  }
  // So "2" ranks below "alpha", whatever the characters.
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;  // numeric identifiers sort first
  return compare_text(a, b);
}

int compare_identifier_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (int c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  if (a.size() == b.size()) return 0;
  // When one list is a prefix of the other, the shorter ranks first: ["alpha"] before ["alpha",
  // "1"].
  return a.size() < b.size() ? -1 : 1;
}

std::expected<InstallerEntry, std::string> read_platform_entry(const std::string& key,
                                                               const json& entry) {
  // Each error names the platform key, so the faulty entry can be found.
  if (!entry.is_object()) return std::unexpected("platform `" + key + "` is not an object");
  auto url = entry.contains("url") && entry["url"].is_string()
                 ? net::parse_url(entry["url"].get<std::string>())
                 : std::nullopt;
  // A missing or non-text `url` and one that does not parse both end here.
  if (!url) return std::unexpected("platform `" + key + "` has no valid `url`");
  if (!entry.contains("signature") || !entry["signature"].is_string()) {
    return std::unexpected("platform `" + key + "` has no `signature`");
  }
  // The parsed form is what gets requested: the same address, its query included.
  return InstallerEntry{url->href(), entry["signature"].get<std::string>()};
}

}  // namespace

const std::vector<std::string>& updater_platform_keys() {
  // The Debian-specific key comes first, so a manifest carrying both keys uses it.
  static const std::vector<std::string> keys = {"linux-x86_64-deb", "linux-x86_64"};
  return keys;
}

bool is_absolute_url(std::string_view text) { return net::parse_url(text).has_value(); }

std::expected<context::SemanticVersion, std::string> parse_manifest_version(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return context::parse_semantic_version(text);
}

int compare_release_versions(const context::SemanticVersion& a, const context::SemanticVersion& b) {
  // Major, minor and patch decide first: 1.10.0 is newer than 1.9.5 since 10 > 9.
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A pre-release is older than the same version without one.
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  if (int c = compare_identifier_lists(a.pre_release, b.pre_release); c != 0) return c;
  // Unlike the pre-release rule, a version without build metadata is the older one: 1.0.0 ranks
  // below 1.0.0+1.
  if (a.build_metadata.empty() != b.build_metadata.empty()) {
    return a.build_metadata.empty() ? -1 : 1;
  }
  // Versions equal in every part compare as 0, which check_for_update treats as no update.
  return compare_identifier_lists(a.build_metadata, b.build_metadata);
}

std::expected<std::string, std::string> normalise_rfc3339(std::string_view text) {
  // date-time = full-date "T" partial-time time-offset
  // Exactly `count` decimal digits: no sign, no space.
  auto digits = [&](std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  auto at_is = [&](std::size_t at, char c) { return at < text.size() && text[at] == c; };
  int year, month, day, hour, minute, second;
  if (!digits(0, 4, year) || !at_is(4, '-') || !digits(5, 2, month) || !at_is(7, '-') ||
      !digits(8, 2, day)) {
    return std::unexpected("invalid date: expected YYYY-MM-DD");
  }
  // February gets 29 days here; the 29th is then refused in years that are not leap years.
  static constexpr int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2000 is a leap year, 2100 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > month_days[month - 1] ||
      (month == 2 && day == 29 && !leap)) {
    return std::unexpected("date out of range");
  }
  // A lower-case "t" or a space is accepted here and written as "T" in the result.
  if (!(at_is(10, 'T') || at_is(10, 't') || at_is(10, ' '))) {
    return std::unexpected("invalid separator between date and time");
  }
  if (!digits(11, 2, hour) || !at_is(13, ':') || !digits(14, 2, minute) || !at_is(16, ':') ||
      !digits(17, 2, second)) {
    return std::unexpected("invalid time: expected HH:MM:SS");
  }
  // A second of 60 is allowed so that a leap second passes.
  if (hour > 23 || minute > 59 || second > 60) return std::unexpected("time out of range");
  std::string out(text.substr(0, 10));
  out += 'T';
  out += text.substr(11, 8);
  std::size_t at = 19;
  if (at_is(at, '.')) {
    std::size_t end = at + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at + 1) return std::unexpected("invalid fraction of a second");
    out += text.substr(at, end - at);
    at = end;
  }
  if (at_is(at, 'Z') || at_is(at, 'z')) {
    // Nothing may follow the Z, so a trailing space fails.
    if (at + 1 != text.size()) return std::unexpected("trailing input after the time offset");
    return out + 'Z';
  }
  int offset_hour, offset_minute;
  if (!(at_is(at, '+') || at_is(at, '-')) || !digits(at + 1, 2, offset_hour) ||
      !at_is(at + 3, ':') || !digits(at + 4, 2, offset_minute) || at + 6 != text.size()) {
    return std::unexpected("invalid time offset");
  }
  if (offset_hour > 23 || offset_minute > 59) return std::unexpected("time offset out of range");
  // The offset is copied as written, so "-00:00" is not turned into "Z".
  return out + std::string(text.substr(at, 6));
}

std::expected<UpdateRelease, std::string> read_update_manifest(const json& manifest) {
  if (!manifest.is_object()) return std::unexpected("the update manifest is not a JSON object");

  const bool has_version = manifest.contains("version");
  const bool has_name = manifest.contains("name");
  // `name` is accepted as another spelling of `version`, but not both at once.
  if (has_version && has_name) {
    return std::unexpected("the update manifest has both `version` and `name`");
  }
  if (!has_version && !has_name) return std::unexpected("missing field `version`");
  const json& version_value = manifest[has_version ? "version" : "name"];
  if (!version_value.is_string()) return std::unexpected("invalid type for `version`: not text");
  auto version = parse_manifest_version(version_value.get<std::string>());
  if (!version) return std::unexpected("invalid value for `version`: " + version.error());

  // All type checks run before anything is built, so a bad field is reported whichever installer
  // source would be used.
  for (const char* key : {"notes", "pub_date", "signature"}) {
    if (!is_text_or_null(manifest, key)) {
      return std::unexpected(std::string("invalid type for `") + key + "`: not text");
    }
  }
  // A top-level url must be absolute even when platforms supplies the installer.
  if (manifest.contains("url") && !manifest["url"].is_null() &&
      !(manifest["url"].is_string() && is_absolute_url(manifest["url"].get<std::string>()))) {
    return std::unexpected("invalid value for `url`: not an absolute URL");
  }
  const bool has_platforms = manifest.contains("platforms") && !manifest["platforms"].is_null();
  if (has_platforms && !manifest["platforms"].is_object()) {
    return std::unexpected("invalid type for `platforms`: not an object");
  }

  UpdateRelease release;
  release.version = std::move(*version);
  release.notes = optional_text(manifest, "notes");
  if (auto date = optional_text(manifest, "pub_date")) {
    auto normal = normalise_rfc3339(*date);
    if (!normal) return std::unexpected("invalid value for `pub_date`: " + normal.error());
    release.pub_date = std::move(*normal);
  }

  if (!has_platforms) {
    auto url = optional_text(manifest, "url");
    if (!url) return std::unexpected("the `url` field was not set on the updater response");
    // The url is replaced by its parsed href, the same form platform entries give.
    url = net::parse_url(*url)->href();  // checked above to parse
    auto signature = optional_text(manifest, "signature");
    if (!signature) {
      return std::unexpected("the `signature` field was not set on the updater response");
    }
    release.installer = {std::move(*url), std::move(*signature)};
    return release;
  }

  // Every entry must be complete, whichever platform it serves.
  const json& platforms = manifest["platforms"];
  // Every platform entry must be complete, not only the one picked, so an incomplete entry for
  // another platform still rejects the manifest.
  for (const auto& [key, entry] : platforms.items()) {
    if (auto checked = read_platform_entry(key, entry); !checked) {
      return std::unexpected(checked.error());
    }
  }
  for (const auto& key : updater_platform_keys()) {
    if (platforms.contains(key)) {
      // This entry passed the loop above, so reading it again cannot fail.
      release.installer = *read_platform_entry(key, platforms[key]);
      return release;
    }
  }
  std::string tried;
  for (const auto& key : updater_platform_keys()) {
    // Builds the quoted key list for the error, e.g. "linux-x86_64-deb", "linux-x86_64".
    tried += (tried.empty() ? "\"" : ", \"") + key + "\"";
  }
  return std::unexpected("none of the platforms [" + tried +
                         "] was found in the update manifest's `platforms` object");
}

}  // namespace korvane::updater
