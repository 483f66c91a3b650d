/*
 * Checks that build_config_record, with its default inputs, yields the expected configuration
 * record. It covers the identity, the one window and how it departs from window defaults, the
 * application flags, security, build, packaging and the updater plugin entry. The fixture builds
 * the record afresh for each test in SetUp. One further test feeds altered inputs and expects a
 * URL error to come back as text.
 */
#include "host/context/config_record.h"

#include <gtest/gtest.h>
#include <korvane/build_settings.h>

#include "host/context/package_details.h"

namespace korvane::context {
namespace {

class ConfigRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_config_record();
    // A fatal failure here skips the test body, so no test reads an unset record.
    ASSERT_TRUE(built.has_value()) << built.error();
    config = std::move(*built);
  }
  ConfigRecord config;
};

TEST_F(ConfigRecordTest, Identity) {
  EXPECT_EQ(config.product_name, "Korvane");
  EXPECT_EQ(config.main_binary_name, "korvane");
  // config.version is optional; EXPECT_EQ compares it with the expected version macro, and an
  // empty optional never matches.
  EXPECT_EQ(config.version, KORVANE_EXPECTED_VERSION);
  EXPECT_EQ(config.identifier, "com.korvane.app");
}

TEST_F(ConfigRecordTest, VersionTextAgreesWithThePackageVersion) {
  auto package = build_package_details();
  ASSERT_TRUE(package.has_value()) << package.error();
  ASSERT_TRUE(config.version.has_value());
  // The package version as text must equal the config's, with no pre-release or build metadata, so
  // a version such as 1.2.3 passes and 1.2.3-beta would fail.
  EXPECT_EQ(to_string(package->version), *config.version);
  EXPECT_TRUE(package->version.pre_release.empty());
  EXPECT_TRUE(package->version.build_metadata.empty());
}

TEST_F(ConfigRecordTest, OneWindowMainLoadingIndexHtml) {
  ASSERT_EQ(config.app.windows.size(), 1u);
  const WindowSettings& window = config.app.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create);
  EXPECT_EQ(window.url, (WindowUrl{WindowUrl::Kind::app_path, "index.html"}));
  EXPECT_EQ(window.title, "Korvane - App for Work, Not for show");
  // size() counts bytes; the title's 36 characters are all ASCII, so any extra, missing or
  // non-ASCII character changes it.
  EXPECT_EQ(window.title.size(), 36u);
}

// The window's own choices against the defaults a window gets when its settings leave a key out;
// every key not listed here must keep its default.
TEST_F(ConfigRecordTest, WindowDiffersFromTheDefaultsOnlyInItsOwnChoices) {
  const WindowSettings defaults;
  EXPECT_TRUE(defaults.dragDropEnabled);
  EXPECT_TRUE(defaults.decorations);
  EXPECT_FALSE(defaults.center);
  EXPECT_FALSE(defaults.devtools.has_value());
  EXPECT_EQ(defaults.width, 800);
  EXPECT_EQ(defaults.height, 600);

  const WindowSettings& window = config.app.windows.front();
  EXPECT_FALSE(window.dragDropEnabled);
  EXPECT_FALSE(window.decorations);
  EXPECT_TRUE(window.center);
  EXPECT_EQ(window.devtools, std::optional<bool>(true));

  // Only five fields are changed from the defaults. Whole-struct equality therefore also requires
  // the default label, create flag and URL to equal those checked in the previous test, and it
  // catches any other field that drifts.
  WindowSettings expected = defaults;
  expected.dragDropEnabled = false;
  expected.decorations = false;
  expected.center = true;
  expected.devtools = true;
  expected.title = "Korvane - App for Work, Not for show";
  EXPECT_EQ(window, expected);
}

TEST_F(ConfigRecordTest, ApplicationFlags) {
  EXPECT_TRUE(config.app.with_global_bridge);
  EXPECT_FALSE(config.app.identifier_as_application_id);
  EXPECT_FALSE(config.app.macos_private_api);
  EXPECT_FALSE(config.app.tray_icon.has_value());
}

TEST_F(ConfigRecordTest, SecurityHoldsOneCapabilityReferenceAndNoContentPolicy) {
  const SecuritySettings& security = config.app.security;
  ASSERT_EQ(security.capabilities.size(), 1u);
  // get_if yields null when the variant holds a capability written in place.
  const auto* reference = std::get_if<CapabilityReference>(&security.capabilities.front());
  ASSERT_NE(reference, nullptr) << "the capability must be a reference, not written in place";
  EXPECT_EQ(reference->identifier, "main-capability");

  EXPECT_FALSE(security.content_policy.has_value());
  EXPECT_FALSE(security.dev_content_policy.has_value());
  EXPECT_FALSE(security.freeze_prototype);
  // The directive setting must be the bool alternative holding false, not a list.
  EXPECT_EQ(security.unmodifiable_policy_directives,
            (std::variant<bool, std::vector<std::string>>(false)));
  EXPECT_FALSE(security.asset_protocol.enabled);
  const auto* allowed = std::get_if<0>(&security.asset_protocol.scope);
  ASSERT_NE(allowed, nullptr);
  EXPECT_TRUE(allowed->empty());
  EXPECT_EQ(security.isolation.kind, IsolationPattern::Kind::plain);
  EXPECT_FALSE(security.headers.has_value());
}

TEST_F(ConfigRecordTest, BuildSettings) {
  ASSERT_TRUE(config.build.dev_server_url.has_value());
  const ConfigUrl& dev = *config.build.dev_server_url;
  // value() throws if the configured address fails to parse, which makes the check a test error
  // rather than a mismatch.
  EXPECT_EQ(dev, parse_config_url(build_settings::dev_server_url).value());
  EXPECT_EQ(dev.scheme, "http");
  EXPECT_EQ(dev.path, "/");

  ASSERT_TRUE(config.build.frontend_output.has_value());
  EXPECT_EQ(*config.build.frontend_output, FrontendOutput(std::filesystem::path("../dist")));
  EXPECT_FALSE(config.build.before_dev_command.has_value());
  EXPECT_FALSE(config.build.before_build_command.has_value());
  EXPECT_FALSE(config.build.before_bundle_command.has_value());
  EXPECT_FALSE(config.build.build_wrapper.has_value());
  EXPECT_FALSE(config.build.features.has_value());
  EXPECT_FALSE(config.build.remove_unused_commands);
  EXPECT_TRUE(config.build.additional_watch_folders.empty());
}

TEST_F(ConfigRecordTest, PackagingWithFiveIconsInOrder) {
  const BundleSettings& bundle = config.bundle;
  EXPECT_TRUE(bundle.active);
  EXPECT_TRUE(std::holds_alternative<AllPackageKinds>(bundle.targets));
  EXPECT_EQ(bundle.create_updater_artefacts, UpdaterArtefacts(false));
  // Vector equality is ordered, so the icons must appear in exactly this order.
  EXPECT_EQ(bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                    "icons/128x128@2x.png", "icons/icon.icns",
                                                    "icons/icon.ico"}));
  EXPECT_FALSE(bundle.publisher.has_value());
  EXPECT_FALSE(bundle.license_file.has_value());
  EXPECT_FALSE(bundle.resources.has_value());
  EXPECT_FALSE(bundle.file_associations.has_value());
  EXPECT_FALSE(bundle.external_programs.has_value());
  EXPECT_EQ(bundle.windows, WindowsPackaging{});
  EXPECT_EQ(bundle.linux_packaging, LinuxPackaging{});
  EXPECT_EQ(bundle.macos, MacOsPackaging{});
}

TEST_F(ConfigRecordTest, OneUpdaterEntryWithKeysInOrder) {
  ASSERT_EQ(config.plugin_settings.size(), 1u);
  ASSERT_TRUE(config.plugin_settings.contains("updater"));
  const nlohmann::ordered_json& updater = config.plugin_settings.at("updater");

  // ordered_json keeps insertion order and dump() writes compact text. Comparing the dump
  // therefore checks both the values and the key order (endpoints, pubkey, windows).
  const std::string expected =
      R"({"endpoints":[")" + std::string(build_settings::update_endpoint) + R"("],"pubkey":")" +
      std::string(build_settings::updater_public_key) + R"(","windows":{"installMode":"quiet"}})";
  EXPECT_EQ(updater.dump(), expected);
  EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
  EXPECT_TRUE(updater["endpoints"][0].get<std::string>().starts_with("https://"));
  EXPECT_TRUE(updater["endpoints"][0].get<std::string>().ends_with("/downloads/update.json"));
}

TEST(ConfigRecordInputs, AMalformedDevelopmentServerAddressFailsWithTheUrlError) {
  ConfigInputs inputs = default_config_inputs();
  inputs.dev_server_url = "localhost:5173";
  // "localhost:5173" parses with localhost as its scheme and no "//", so the URL parser's error
  // comes back after the quoted address.
  auto config = build_config_record(inputs);
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(),
            "invalid development server address \"localhost:5173\": URL has no authority "
            "(expected \"//\" after the scheme)");
}

}  // namespace
}  // namespace korvane::context
