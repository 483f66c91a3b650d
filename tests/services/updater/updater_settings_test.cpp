// Reading the updater's configuration entry: one https endpoint and the key text.
#include <gtest/gtest.h>

#include "host/services/updater/updater.h"

namespace korvane::updater {
namespace {

using nlohmann::json;

constexpr const char* kSecureOnly =
    "The configured updater endpoint must use a secure protocol like `https`.";

TEST(UpdaterSettings, TakesTheHttpsEndpointAndTheKeyAsWritten) {
  auto settings = read_updater_settings(
      {{"endpoints", {"https://updates.korvane.test/downloads/update.json"}}, {"pubkey", "a2V5"}});
  ASSERT_TRUE(settings.has_value()) << settings.error();
  EXPECT_EQ(settings->endpoint, "https://updates.korvane.test/downloads/update.json");
  EXPECT_EQ(settings->public_key_base64, "a2V5");
  // As shipped, the service trusts the system's store and installs through pkexec with the
  // package manager, which brings the package's dependencies or refuses it before unpacking and
  // never removes a package; only a test build (KORVANE_UPDATER_CA_FILE,
  // KORVANE_UPDATER_PACKAGE_TOOL) changes that.
  EXPECT_TRUE(settings->trust_file.empty());
  EXPECT_EQ(settings->install_command,
            (std::vector<std::string>{"pkexec", "apt-get", "install", "-y", "--no-remove"}));

  // The scheme's case does not matter; the address is still requested as configured.
  auto upper = read_updater_settings(
      {{"endpoints", {"HTTPS://updates.korvane.test/downloads/update.json"}}, {"pubkey", "a2V5"}});
  ASSERT_TRUE(upper.has_value()) << upper.error();
  EXPECT_EQ(upper->endpoint, "HTTPS://updates.korvane.test/downloads/update.json");
}

TEST(UpdaterSettings, RefusesEveryOtherScheme) {
  for (const char* endpoint : {"http://updates.korvane.test/downloads/update.json",
                               "ftp://updates.korvane.test/downloads/update.json",
                               "file:///downloads/update.json", "wss://updates.korvane.test/"}) {
    auto settings = read_updater_settings({{"endpoints", {endpoint}}, {"pubkey", "a2V5"}});
    ASSERT_FALSE(settings.has_value()) << endpoint;
    EXPECT_EQ(settings.error(), kSecureOnly) << endpoint;
  }
}

TEST(UpdaterSettings, RefusesIncompleteConfigurations) {
  const json cases[] = {
      nullptr,
      json::object(),
      {{"endpoints", json::array()}, {"pubkey", "a2V5"}},
      {{"endpoints", {7}}, {"pubkey", "a2V5"}},
      {{"endpoints", "https://updates.korvane.test/downloads/update.json"}, {"pubkey", "a2V5"}},
      {{"endpoints", {"https://"}}, {"pubkey", "a2V5"}},
      {{"endpoints", {"https://updates.korvane.test/downloads/update.json"}}},
      {{"endpoints", {"https://updates.korvane.test/downloads/update.json"}}, {"pubkey", 1}},
  };
  for (const auto& config : cases) {
    auto settings = read_updater_settings(config);
    EXPECT_FALSE(settings.has_value()) << config.dump();
    if (!settings) {
      EXPECT_FALSE(settings.error().empty());
    }
  }
}

}  // namespace
}  // namespace korvane::updater
