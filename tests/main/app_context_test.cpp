#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "host/framework/page_api_script.h"
#include "host/services/clipboard/clipboard_service.h"
#include "host/services/dialog/dialog_service.h"
#include "host/services/fs/page_api_scripts.h"
#include "host/services/notification/notification_service.h"
#include "host/services/opener/page_api_script.h"
#include "host/services/process/page_api_script.h"
#include "host/services/shell_open/shell_service.h"
#include "host/services/store/page_api_script.h"
#include "host/services/updater/updater_service.h"
#include "src/main/app_context_builder.h"

namespace korvane::context {
namespace {

constexpr std::array<std::uint8_t, 3> kStream{1, 2, 3};
constexpr std::array<EmbeddedFile, 1> kFiles{{{"/index.html", kStream, 0}}};
constexpr std::array<DisplacementPair, 1> kPairs{{{0, 0}}};

EmbeddedFileIndex small_index() {
  return EmbeddedFileIndex(EmbeddedFileTable{kPairs, kFiles, 7}, {}, PageHashTable{{}, {}, 7});
}

class AppContextRecord : public testing::Test {
 protected:
  static void SetUpTestSuite() { built = new AppContext(app_context(small_index())); }
  static void TearDownTestSuite() {
    delete built;
    built = nullptr;
  }
  static AppContext* built;
};
AppContext* AppContextRecord::built = nullptr;

TEST_F(AppContextRecord, IconsAreTheBuiltInArtworkOnly) {
  EXPECT_FALSE(built->app_icon.has_value());
  ASSERT_TRUE(built->default_window_icon.has_value());
  const IconImage& icon = *built->default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  const auto pixels = icon.pixels();
  ASSERT_EQ(pixels.size(), 4096u);
  // Referred to in place, not copied.
  EXPECT_TRUE(std::holds_alternative<std::span<const std::uint8_t>>(icon.rgba));
  EXPECT_EQ(pixels.data(), default_window_icon().pixels().data());
  // Partly transparent: clear corners, an opaque middle.
  int clear = 0, opaque = 0;
  for (std::size_t at = 3; at < pixels.size(); at += 4) {
    clear += pixels[at] == 0;
    opaque += pixels[at] == 255;
  }
  EXPECT_GT(clear, 0);
  EXPECT_GT(opaque, 512);
  EXPECT_EQ(pixels[3], 0);
}

// The window shows the same artwork as the desktop entry: the package's 32 x 32 icon, here read
// back by another decoder than the one the build used.
TEST_F(AppContextRecord, WindowIconIsThePackagesSmallIcon) {
  GError* error = nullptr;
  GdkPixbuf* file = gdk_pixbuf_new_from_file(KORVANE_SOURCE_DIR "/icons/32x32.png", &error);
  ASSERT_NE(file, nullptr) << (error ? error->message : "no pixbuf");
  ASSERT_EQ(gdk_pixbuf_get_width(file), 32);
  ASSERT_EQ(gdk_pixbuf_get_height(file), 32);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(file));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(file));
  const std::uint8_t* rows = gdk_pixbuf_read_pixels(file);
  const auto pixels = built->default_window_icon->pixels();
  std::size_t differing = 0;
  for (std::size_t y = 0; y < 32; ++y) {
    for (std::size_t x = 0; x < 32 * 4; ++x)
      differing += rows[y * stride + x] != pixels[y * 128 + x];
  }
  g_object_unref(file);
  EXPECT_EQ(differing, 0u);
}

TEST_F(AppContextRecord, VersionTextAndParsedVersionAgree) {
  ASSERT_TRUE(built->config.version.has_value());
  EXPECT_EQ(*built->config.version, KORVANE_EXPECTED_VERSION);
  EXPECT_EQ(built->package.version,
            (SemanticVersion{
                KORVANE_EXPECTED_MAJOR, KORVANE_EXPECTED_MINOR, KORVANE_EXPECTED_PATCH, {}, {}}));
}

TEST_F(AppContextRecord, PageScriptsStartWithTheBridgeInTheirFixedOrder) {
  ASSERT_TRUE(built->page_api_scripts.has_value());
  const auto& scripts = *built->page_api_scripts;
  ASSERT_GE(scripts.size(), 3u);
  ASSERT_LE(scripts.size(), 11u);
  // The same constant texts, not copies; the bridge first, the opener before the process service.
  EXPECT_EQ(scripts[0].data(), framework::bridge_page_api_script().data());
  const auto at = [&](std::string_view script) {
    return std::find_if(scripts.begin(), scripts.end(),
                        [&](std::string_view s) { return s.data() == script.data(); });
  };
  const auto opener = at(services::opener_page_api_script());
  const auto process = at(services::process_page_api_script());
  ASSERT_NE(opener, scripts.end());
  ASSERT_NE(process, scripts.end());
  EXPECT_LT(opener, process);
  // Every script but the first only adds to the bridge global when it exists.
  for (std::size_t i = 1; i < scripts.size(); ++i) {
    EXPECT_NE(scripts[i].find("__KORVANE__"), std::string_view::npos) << i;
  }
}

TEST_F(AppContextRecord, ElevenPageScriptsInTheTableOrder) {
  const std::vector<std::string_view> expected{
      framework::bridge_page_api_script(), services::clipboard_page_api_script(),
      services::dialog_page_api_script(),  services::fs_page_api_script(),
      services::log_page_api_script(),     services::notification_page_api_script(),
      services::opener_page_api_script(),  services::process_page_api_script(),
      services::shell_page_api_script(),   services::store_page_api_script(),
      updater::updater_page_api_script(),
  };
  const auto& scripts = *built->page_api_scripts;
  ASSERT_EQ(scripts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(scripts[i].data(), expected[i].data()) << "script " << i + 1;
  }
}

TEST_F(AppContextRecord, TwentyServiceManifestsUnderTheirNames) {
  const ServiceManifests& manifests = built->grant_checker.service_manifests;
  std::vector<std::string> names;
  for (const auto& [name, manifest] : manifests) names.push_back(name);
  const std::vector<std::string> expected{"clipboard-manager",
                                          "core",
                                          "core:app",
                                          "core:event",
                                          "core:image",
                                          "core:menu",
                                          "core:path",
                                          "core:resources",
                                          "core:tray",
                                          "core:webview",
                                          "core:window",
                                          "dialog",
                                          "fs",
                                          "log",
                                          "notification",
                                          "opener",
                                          "process",
                                          "shell",
                                          "store",
                                          "updater"};
  EXPECT_EQ(names, expected);

  const ServiceManifest& core = manifests.at("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_TRUE(core.permission_sets.empty());
  ASSERT_TRUE(core.default_set.has_value());
  EXPECT_EQ(core.default_set->permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST_F(AppContextRecord, EveryGrantedOperationHasAnAllowPermissionInItsManifest) {
  const ServiceManifests& manifests = built->grant_checker.service_manifests;
  for (const auto& [key, entries] : built->grant_checker.grant.allowed) {
    const std::string_view rest = std::string_view(key).substr(std::string_view("plugin:").size());
    const auto bar = rest.find('|');
    ASSERT_NE(bar, std::string_view::npos) << key;
    std::string service(rest.substr(0, bar));
    if (!manifests.contains(service)) service = "core:" + service;
    ASSERT_TRUE(manifests.contains(service)) << key;
    EXPECT_TRUE(
        manifests.at(service).permissions.contains("allow-" + std::string(rest.substr(bar + 1))))
        << key;
  }
}

TEST_F(AppContextRecord, GrantCheckerHoldsTheGrantAndTheIndexItsBox) {
  EXPECT_FALSE(built->grant_checker.grant.checks_host_commands);
  EXPECT_TRUE(built->grant_checker.grant.denied.empty());
  EXPECT_FALSE(built->grant_checker.grant.allowed.empty());
  ASSERT_NE(built->file_index, nullptr);
  ASSERT_EQ(built->file_index->entries().size(), 1u);
  EXPECT_EQ(built->file_index->entries().data(), kFiles.data());
}

}  // namespace
}  // namespace korvane::context
