// The manifest rules of the updater service: which documents are valid, which installer entry is
// taken, how versions are read and ordered, and the date and package checks.
#include "host/services/updater/update_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/services/updater/updater.h"
#include "tests/services/updater/updater_test_peers.h"

namespace korvane::updater {
namespace {

using nlohmann::json;

// Installer address most cases share; the valid table compares the selected installer URL against
// it to tell which platform entry read_update_manifest picked.
constexpr const char* kUrl = "https://downloads.korvane.test/korvane_1.2.0_amd64.deb";

// One platform entry with an address and a signature text; a different url lets a case tell
// entries apart, and a relative or hostless url makes the entry invalid.
json entry(const std::string& url = kUrl) { return {{"url", url}, {"signature", "c2lnbmF0dXJl"}}; }

// Wraps the platforms in a full manifest with notes and a publish date, so a case varies only the
// platforms or the version text; since the version is checked too, passing "1.2" or " 1.2.0" makes
// the whole manifest fail.
json manifest_with(json platforms, const std::string& version = "1.2.0") {
  return {{"version", version},
          {"notes", "Faster start"},
          {"pub_date", "2025-06-01T10:00:00Z"},
          {"platforms", std::move(platforms)}};
}

// A manifest that must be accepted, with the installer URL it is expected to select.
struct ValidCase {
  const char* name;
  json manifest;
  std::string chosen_url;
};

// The cases show the package-kind key winning over the shared key, valid entries for other
// platforms left aside, a null platforms field falling back to the top-level url and signature,
// top-level fields unused once platforms is an object, name taken in place of version, and unknown
// fields ignored.
TEST(ValidManifest, IsAcceptedWithItsInstaller) {
  const ValidCase cases[] = {
      ValidCase{"OnlyTheSharedKey", manifest_with({{"linux-x86_64", entry()}}), kUrl},
      ValidCase{"OnlyThePackageKindKey",
                manifest_with({{"linux-x86_64-deb", entry("https://a.test/k.deb")}}),
                "https://a.test/k.deb"},
      ValidCase{"PackageKindKeyComesFirst",
                manifest_with({{"linux-x86_64", entry("https://a.test/plain")},
                               {"linux-x86_64-deb", entry("https://a.test/k.deb")},
                               {"darwin-aarch64", entry("https://a.test/mac")}}),
                "https://a.test/k.deb"},
      ValidCase{"QueryOfTheAddressIsKept",
                manifest_with({{"linux-x86_64", entry("https://a.test/korvane_1.2.0.deb?v=2")}}),
                "https://a.test/korvane_1.2.0.deb?v=2"},
      ValidCase{"SingleInstallerForm",
                {{"version", "1.2.0"}, {"url", "https://a.test/one"}, {"signature", "c2ln"}},
                "https://a.test/one"},
      ValidCase{"NullPlatformsSelectTheSingleInstallerForm",
                {{"version", "1.2.0"},
                 {"platforms", nullptr},
                 {"url", "https://a.test/one"},
                 {"signature", "c2ln"}},
                "https://a.test/one"},
      ValidCase{"TopLevelFieldsBesidePlatformsAreNotUsed",
                {{"version", "1.2.0"},
                 {"url", "https://a.test/top"},
                 {"signature", nullptr},
                 {"platforms", {{"linux-x86_64", entry()}}}},
                kUrl},
      ValidCase{"NameInPlaceOfVersion",
                {{"name", "1.2.0"}, {"platforms", {{"linux-x86_64", entry()}}}},
                kUrl},
      ValidCase{"NullNotesAndDate",
                {{"version", "1.2.0"},
                 {"notes", nullptr},
                 {"pub_date", nullptr},
                 {"platforms", {{"linux-x86_64", entry()}}}},
                kUrl},
      ValidCase{
          "UnknownFieldsIgnored",
          {{"version", "1.2.0"},
           {"channel", 7},
           {"platforms", {{"linux-x86_64", {{"url", kUrl}, {"signature", "x"}, {"size", 1}}}}}},
          kUrl}};
  // ASSERT inside the loop stops the remaining cases after the first that fails to parse;
  // SCOPED_TRACE names that case in the report.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto release = read_update_manifest(c.manifest);
    ASSERT_TRUE(release.has_value()) << release.error();
    EXPECT_EQ(release->installer.url, c.chosen_url);
  }
}

// A manifest that must be refused; most cases match only a part of the message, which pins the
// field or key it names without fixing the full wording.
struct InvalidCase {
  const char* name;
  json manifest;
  std::string error;  // the whole text when `exact`, else a part of it
  bool exact = false;
};

// This platform's entry is complete while another platform's entry lacks a signature, so the
// refusal shows that every entry under platforms is checked, not only the one selected.
json other_platform_entry_without_signature() {
  auto platforms = json{{"linux-x86_64", entry()}, {"darwin-aarch64", {{"url", kUrl}}}};
  return manifest_with(platforms);
}

// The cases also fix the order of checks: in the single-installer form the publish date is tested
// before url, and url before signature; when no key matches, the message lists the keys looked up,
// package-kind key first, and an equal-to-installed version does not skip that lookup.
TEST(InvalidManifest, IsRefusedWithItsFault) {
  const InvalidCase cases[] = {
      InvalidCase{"NotAnObject", json::array({1, 2}), "not a JSON object"},
      InvalidCase{"NoVersion", {{"platforms", {{"linux-x86_64", entry()}}}}, "version"},
      InvalidCase{"VersionNotText",
                  json{{"version", 12}, {"platforms", {{"linux-x86_64", entry()}}}}, "version"},
      InvalidCase{"TwoPieceVersion", manifest_with({{"linux-x86_64", entry()}}, "1.2"), "version"},
      InvalidCase{"FourPieceVersion", manifest_with({{"linux-x86_64", entry()}}, "1.2.0.1"),
                  "version"},
      InvalidCase{"VersionWithSpaceAround", manifest_with({{"linux-x86_64", entry()}}, " 1.2.0"),
                  "version"},
      InvalidCase{"VersionWithSpaceAfter", manifest_with({{"linux-x86_64", entry()}}, "1.2.0 "),
                  "version"},
      InvalidCase{"VersionWithLeadingZero", manifest_with({{"linux-x86_64", entry()}}, "1.02.0"),
                  "version"},
      InvalidCase{
          "BothNameAndVersion",
          {{"version", "1.2.0"}, {"name", "1.2.0"}, {"platforms", {{"linux-x86_64", entry()}}}},
          "both"},
      InvalidCase{"NotesNotText",
                  {{"version", "1.2.0"}, {"notes", 3}, {"platforms", {{"linux-x86_64", entry()}}}},
                  "notes"},
      InvalidCase{"PlatformsNotAnObject",
                  {{"version", "1.2.0"}, {"platforms", json::array()}},
                  "platforms"},
      InvalidCase{"DateNotRfc3339",
                  {{"version", "1.2.0"},
                   {"pub_date", "2025-06-01"},
                   {"platforms", {{"linux-x86_64", entry()}}}},
                  "invalid value for `pub_date`: "},
      InvalidCase{"DateNotText",
                  {{"version", "1.2.0"},
                   {"pub_date", 20250601},
                   {"platforms", {{"linux-x86_64", entry()}}}},
                  "pub_date"},
      InvalidCase{"OtherPlatformWithoutSignature", other_platform_entry_without_signature(),
                  "darwin-aarch64"},
      InvalidCase{
          "OtherPlatformWithRelativeUrl",
          manifest_with({{"linux-x86_64", entry()}, {"windows-x86_64", entry("/setup.exe")}}),
          "windows-x86_64"},
      InvalidCase{"OwnEntryWithoutUrl", manifest_with({{"linux-x86_64", {{"signature", "c2ln"}}}}),
                  "linux-x86_64"},
      InvalidCase{"OwnEntryWithEmptyHost", manifest_with({{"linux-x86_64", entry("https://")}}),
                  "linux-x86_64"},
      InvalidCase{"OwnEntrySignatureNotText",
                  manifest_with({{"linux-x86_64", {{"url", kUrl}, {"signature", 5}}}}),
                  "linux-x86_64"},
      InvalidCase{"EntryNotAnObject", manifest_with({{"linux-x86_64", kUrl}}), "linux-x86_64"},
      InvalidCase{"TopLevelUrlNotAbsoluteBesidePlatforms",
                  {{"version", "1.2.0"},
                   {"url", "korvane.deb"},
                   {"platforms", {{"linux-x86_64", entry()}}}},
                  "url"},
      InvalidCase{
          "TopLevelSignatureNotTextBesidePlatforms",
          {{"version", "1.2.0"}, {"signature", true}, {"platforms", {{"linux-x86_64", entry()}}}},
          "signature"},
      InvalidCase{"SingleFormWithoutUrl",
                  {{"version", "1.2.0"}, {"signature", "c2ln"}},
                  "the `url` field was not set on the updater response",
                  true},
      InvalidCase{"SingleFormWithoutSignature",
                  {{"version", "1.2.0"}, {"url", kUrl}},
                  "the `signature` field was not set on the updater response",
                  true},
      InvalidCase{"SingleFormUrlTestedBeforeSignature",
                  {{"version", "1.2.0"}, {"platforms", nullptr}},
                  "the `url` field was not set on the updater response",
                  true},
      InvalidCase{"SingleFormDateTestedFirst",
                  {{"version", "1.2.0"}, {"pub_date", "yesterday"}},
                  "invalid value for `pub_date`: "},
      InvalidCase{"NoEntryForThisPlatform",
                  manifest_with({{"linux-aarch64", entry()}, {"darwin-x86_64", entry()}}),
                  "\"linux-x86_64-deb\", \"linux-x86_64\""},
      InvalidCase{"NoEntryEvenForTheInstalledVersion",
                  manifest_with({{"darwin-x86_64", entry()}}, testing::installed_version_text()),
                  "\"linux-x86_64\""},
      InvalidCase{"EmptyPlatforms", manifest_with(json::object()), "\"linux-x86_64\""}};
  // With exact set the whole message must match; otherwise find must locate c.error anywhere in
  // it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto release = read_update_manifest(c.manifest);
    ASSERT_FALSE(release.has_value());
    if (c.exact) {
      EXPECT_EQ(release.error(), c.error);
    } else {
      EXPECT_NE(release.error().find(c.error), std::string::npos) << release.error();
    }
  }
}

// Fields are kept in normalised form: the leading v is dropped while pre-release and build stay, a
// lowercase t in the date becomes T with fraction and offset kept, and the signature is copied
// unchanged.
TEST(UpdateManifest, KeepsTheReleaseDetails) {
  auto release = read_update_manifest({{"version", "v1.2.0-rc.1+build.5"},
                                       {"notes", "Faster start"},
                                       {"pub_date", "2025-06-01t10:00:00.250+05:30"},
                                       {"platforms", {{"linux-x86_64", entry()}}}});
  ASSERT_TRUE(release.has_value()) << release.error();
  EXPECT_EQ(context::to_string(release->version), "1.2.0-rc.1+build.5");
  EXPECT_EQ(release->notes, "Faster start");
  EXPECT_EQ(release->pub_date, "2025-06-01T10:00:00.250+05:30");
  EXPECT_EQ(release->installer.signature, "c2lnbmF0dXJl");

  // Without notes and pub_date both fields come back as nullopt, not as empty text.
  auto bare =
      read_update_manifest({{"version", "1.2.0"}, {"platforms", {{"linux-x86_64", entry()}}}});
  ASSERT_TRUE(bare.has_value()) << bare.error();
  EXPECT_EQ(bare->notes, std::nullopt);
  EXPECT_EQ(bare->pub_date, std::nullopt);
}

// The test expects the key pair of a deb build on linux x86_64, looked up package-kind key first,
// which is why PackageKindKeyComesFirst selects the -deb entry.
TEST(UpdateManifest, LooksUpThePackageKindKeyThenTheSharedKey) {
  EXPECT_EQ(updater_platform_keys(),
            (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
}

// A null normal means the text must be refused; otherwise it is the text the parsed version prints
// back.
struct VersionCase {
  const char* text;
  const char* normal;  // nullptr: refused
};

// Any number of lowercase v is stripped before strict semantic-version parsing; an uppercase V,
// two or four core numbers, an empty pre-release, a numeric pre-release part with a leading zero,
// a trailing newline, empty text and a bare v are refused.
TEST(ManifestVersion, ReadsStrictSemanticVersionsAfterLeadingV) {
  const VersionCase cases[] = {
      VersionCase{"1.2.0", "1.2.0"},
      VersionCase{"v1.2.0", "1.2.0"},
      VersionCase{"vvv1.2.0", "1.2.0"},
      VersionCase{"1.2.0-beta.1+exp.sha.5114f85", "1.2.0-beta.1+exp.sha.5114f85"},
      VersionCase{"V1.2.0", nullptr},
      VersionCase{"1.2", nullptr},
      VersionCase{"1.2.0.1", nullptr},
      VersionCase{"1.2.0-", nullptr},
      VersionCase{"1.2.0-01", nullptr},
      VersionCase{"1.2.0\n", nullptr},
      VersionCase{"", nullptr},
      VersionCase{"v", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto version = parse_manifest_version(c.text);
    if (c.normal == nullptr) {
      EXPECT_FALSE(version.has_value()) << context::to_string(*version);
    } else {
      ASSERT_TRUE(version.has_value()) << version.error();
      // to_string prints the parsed version without the stripped prefix, so "vvv1.2.0" comes back
      // as "1.2.0".
      EXPECT_EQ(context::to_string(*version), c.normal);
    }
  }
}

struct OrderCase {
  std::string lower;
  std::string higher;
};

// Each pair must order the same way whichever argument comes first, and each version must equal
// itself. Pre-release parts follow semantic-version precedence: numbers by value even past 64
// bits, numbers below words, a longer list above its prefix, and any pre-release below its release
// even with build metadata. Build metadata is compared only after that: none sorts below some,
// numbers by value so "+009" is below "+10", equal values still differ so "+007" is below "+7",
// and "+1" is below "+a" and "+1.1".
TEST(ReleaseOrder, OrdersByPrecedenceThenBuildMetadata) {
  // The installed, later and earlier texts come from the test peers, so these rows hold against
  // the running build without fixing its numbers here.
  const std::string installed = testing::installed_version_text();
  const std::string later = testing::later_version_text();
  const OrderCase cases[] = {
      // Against the installed version.
      OrderCase{installed, later}, OrderCase{installed, "v" + later},
      OrderCase{installed, installed + "+2"}, OrderCase{installed, later + "-beta"},
      OrderCase{testing::earlier_version_text(), installed},
      // Numbers by value, not as text.
      OrderCase{"1.1.9", "1.1.10"}, OrderCase{"1.9.0", "1.10.0"}, OrderCase{"0.99.99", "1.0.0"},
      // Pre-releases are older than their release, and ordered among themselves.
      OrderCase{"1.2.0-beta", "1.2.0"}, OrderCase{"1.2.0-beta.1", "1.2.0"},
      OrderCase{"1.0.0-alpha", "1.0.0-alpha.1"}, OrderCase{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      OrderCase{"1.0.0-alpha.beta", "1.0.0-beta"}, OrderCase{"1.0.0-beta.2", "1.0.0-beta.11"},
      OrderCase{"1.0.0-beta.11", "1.0.0-rc.1"}, OrderCase{"1.0.0-rc.1", "1.0.0"},
      OrderCase{"1.0.0-9", "1.0.0-10"},
      OrderCase{"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
      // Build metadata last: none is older than some; numbers by value, leading zeros too.
      OrderCase{"1.0.0-rc.1+9", "1.0.0"}, OrderCase{"1.0.0+1", "1.0.0+2"},
      OrderCase{"1.0.0+2", "1.0.0+10"}, OrderCase{"1.0.0+009", "1.0.0+10"},
      OrderCase{"1.0.0+007", "1.0.0+7"}, OrderCase{"1.0.0+1", "1.0.0+a"},
      OrderCase{"1.0.0+a", "1.0.0+b"}, OrderCase{"1.0.0+1", "1.0.0+1.1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lower + " < " + c.higher);
    auto lower = parse_manifest_version(c.lower);
    auto higher = parse_manifest_version(c.higher);
    ASSERT_TRUE(lower && higher);
    EXPECT_LT(compare_release_versions(*lower, *higher), 0);
    EXPECT_GT(compare_release_versions(*higher, *lower), 0);
    EXPECT_EQ(compare_release_versions(*lower, *lower), 0);
  }
}

// The v prefix is stripped before comparing, so the installed version with and without it compares
// equal and the prefix cannot rank a release above the installed one.
TEST(ReleaseOrder, SameVersionIsNotNewer) {
  auto a = parse_manifest_version("v" + testing::installed_version_text());
  auto b = parse_manifest_version(testing::installed_version_text());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(compare_release_versions(*a, *b), 0);
}

// A null normal means the date must be refused; otherwise it is the exact text normalise_rfc3339
// must return.
struct DateCase {
  const char* text;
  const char* normal;  // nullptr: refused
};

// Accepted dates come back with T and Z uppercased and otherwise unchanged, fraction and offset
// included. Refused are a missing time, offset or seconds, an offset without a colon, an empty
// fraction, surrounding spaces, days the calendar lacks, including a leap day in a century year
// not divisible by 400, out-of-range month, hour, minute or offset, and signs or spaces where
// digits belong.
TEST(Rfc3339Date, IsReadAndWrittenAgain) {
  const DateCase cases[] = {
      DateCase{"2025-06-01T10:00:00Z", "2025-06-01T10:00:00Z"},
      DateCase{"2025-06-01t10:00:00z", "2025-06-01T10:00:00Z"},
      DateCase{"2025-06-01T10:00:00.5-03:00", "2025-06-01T10:00:00.5-03:00"},
      DateCase{"2024-02-29T23:59:59+05:30", "2024-02-29T23:59:59+05:30"},
      DateCase{"2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z"}, DateCase{"2025-06-01", nullptr},
      DateCase{"2025-06-01T10:00:00", nullptr}, DateCase{"2025-06-01T10:00Z", nullptr},
      DateCase{"2025-06-01T10:00:00+0530", nullptr}, DateCase{"2025-06-01T10:00:00.Z", nullptr},
      DateCase{"2025-06-01T10:00:00Z ", nullptr}, DateCase{" 2025-06-01T10:00:00Z", nullptr},
      DateCase{"2023-02-29T00:00:00Z", nullptr}, DateCase{"1900-02-29T00:00:00Z", nullptr},
      DateCase{"2025-13-01T10:00:00Z", nullptr}, DateCase{"2025-04-31T10:00:00Z", nullptr},
      DateCase{"2025-06-01T24:00:00Z", nullptr}, DateCase{"2025-06-01T10:60:00Z", nullptr},
      DateCase{"2025-06-01T10:00:00+24:00", nullptr},
      // Signs and spaces are no digits.
      DateCase{"2025-06-01T-1:00:00Z", nullptr}, DateCase{"-025-06-01T10:00:00Z", nullptr},
      DateCase{"2025-06-01T10:00:00+-1:00", nullptr}, DateCase{"2025-06-01T1 :00:00Z", nullptr},
      DateCase{"June 1, 2025", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto normal = normalise_rfc3339(c.text);
    if (c.normal == nullptr) {
      EXPECT_FALSE(normal.has_value()) << *normal;
      if (!normal) {
        // Every refusal must carry a non-empty reason, which read_update_manifest appends after
        // "invalid value for `pub_date`: ".
        EXPECT_FALSE(normal.error().empty());
      }
    } else {
      ASSERT_TRUE(normal.has_value()) << normal.error();
      EXPECT_EQ(*normal, c.normal);
    }
  }
}

// A package is recognised by the ar magic "!<arch>\n" followed at once by a first member named
// debian-binary; the magic alone, another first member, a carriage return after the magic, an ELF
// header, a shell script and empty input are all refused.
TEST(DebianPackage, IsRecognisedByItsFirstMember) {
  // Copies the text's bytes one for one, so the embedded newlines and the \x7f byte reach
  // is_debian_package unchanged.
  auto bytes = [](std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  EXPECT_TRUE(
      is_debian_package(bytes("!<arch>\ndebian-binary   1700000000  0     0     100644  4 ")));
  EXPECT_FALSE(is_debian_package(bytes("!<arch>\n")));
  EXPECT_FALSE(is_debian_package(bytes("!<arch>\ncontrol.tar.xz  ")));
  EXPECT_FALSE(is_debian_package(bytes("!<arch>\r\ndebian-binary   ")));
  EXPECT_FALSE(
      is_debian_package(bytes("\x7f"
                              "ELF\x02\x01\x01")));
  EXPECT_FALSE(is_debian_package(bytes("#!/bin/sh\necho installed\n")));
  EXPECT_FALSE(is_debian_package({}));
}

}  // namespace
}  // namespace korvane::updater
