/*
 * Tests resolve_base_directory against a fixture that serves the environment and files from
 * in-memory maps, so each result depends only on what the test puts there. HOME starts as
 * "/home/ada", each test edits the maps before resolving, and resolve folds errors into "error: "
 * text so that successes and failures are checked with a single comparison.
 */
#include "host/framework/services/base_directories.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace korvane::services {
namespace {

class BaseDirectories : public ::testing::Test {
 protected:
  // The lambdas capture this and look the maps up at call time, so edits a test makes to
  // environment or files take effect on the next resolve.
  DirectorySources sources() {
    DirectorySources s;
    s.environment = [this](std::string_view name) -> std::optional<std::string> {
      auto it = environment.find(std::string(name));
      if (it == environment.end()) return std::nullopt;
      return it->second;
    };
    s.read_file = [this](const std::string& path) -> std::optional<std::string> {
      auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
    // Used only when HOME is absent, as HomeFallsBackToPasswordDatabase shows.
    s.home_fallback = "/home/fallback";
    s.resource_directory = "/opt/korvane";
    s.identifier = "com.korvane.app";
    return s;
  }
  std::string resolve(BaseDirectory directory) {
    auto result = resolve_base_directory(directory, sources());
    return result ? *result : "error: " + result.error();
  }

  std::map<std::string, std::string> environment{{"HOME", "/home/ada"}};
  std::map<std::string, std::string> files;
};

// The app directories add the identifier below the matching base, app_log adds "logs" below
// app_data, and runtime and download have no default, so they fail.
TEST_F(BaseDirectories, DefaultsBelowHome) {
  const struct {
    BaseDirectory directory;
    std::string_view expected;
  } cases[] = {
      {BaseDirectory::home, "/home/ada"},
      {BaseDirectory::cache, "/home/ada/.cache"},
      {BaseDirectory::config, "/home/ada/.config"},
      {BaseDirectory::data, "/home/ada/.local/share"},
      {BaseDirectory::local_data, "/home/ada/.local/share"},
      {BaseDirectory::font, "/home/ada/.local/share/fonts"},
      {BaseDirectory::executable, "/home/ada/.local/bin"},
      {BaseDirectory::desktop, "/home/ada/Desktop"},
      {BaseDirectory::temp, "/tmp"},
      {BaseDirectory::resource, "/opt/korvane"},
      {BaseDirectory::app_config, "/home/ada/.config/com.korvane.app"},
      {BaseDirectory::app_data, "/home/ada/.local/share/com.korvane.app"},
      {BaseDirectory::app_cache, "/home/ada/.cache/com.korvane.app"},
      {BaseDirectory::app_log, "/home/ada/.local/share/com.korvane.app/logs"},
      {BaseDirectory::runtime, "error: unknown path"},
      {BaseDirectory::download, "error: unknown path"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve(c.directory), c.expected) << static_cast<int>(c.directory);
  }
}

// A relative XDG_CACHE_HOME is ignored and cache falls back to "$HOME/.cache", while the absolute
// values are used as given.
TEST_F(BaseDirectories, XdgVariablesCountOnlyWhenAbsolute) {
  environment["XDG_CONFIG_HOME"] = "/xdg/config";
  environment["XDG_CACHE_HOME"] = "relative/cache";
  environment["XDG_RUNTIME_DIR"] = "/run/user/1000";
  environment["TMPDIR"] = "/var/tmp/mine";
  EXPECT_EQ(resolve(BaseDirectory::app_config), "/xdg/config/com.korvane.app");
  EXPECT_EQ(resolve(BaseDirectory::cache), "/home/ada/.cache");
  EXPECT_EQ(resolve(BaseDirectory::runtime), "/run/user/1000");
  EXPECT_EQ(resolve(BaseDirectory::temp), "/var/tmp/mine");
}

TEST_F(BaseDirectories, HomeFallsBackToPasswordDatabase) {
  environment.erase("HOME");
  EXPECT_EQ(resolve(BaseDirectory::config), "/home/fallback/.config");
}

// user-dirs.dirs is read below XDG_CONFIG_HOME. "$HOME" is expanded, a trailing slash is trimmed
// ("/data/docs/" gives "/data/docs"), and an unquoted value is not used.
TEST_F(BaseDirectories, UserDirectoriesFile) {
  environment["XDG_CONFIG_HOME"] = "/xdg";
  files["/xdg/user-dirs.dirs"] =
      "# written by xdg-user-dirs-update\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
      "XDG_DOCUMENTS_DIR=\"/data/docs/\"\n"
      "XDG_MUSIC_DIR=\"$HOME/\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_VIDEOS_DIR=unquoted\n";
  EXPECT_EQ(resolve(BaseDirectory::download), "/home/ada/Downloads");
  EXPECT_EQ(resolve(BaseDirectory::document), "/data/docs");
  EXPECT_EQ(resolve(BaseDirectory::desktop), "/home/ada/Schreibtisch");
  // Set to the home directory itself means the folder is switched off.
  EXPECT_EQ(resolve(BaseDirectory::audio), "error: unknown path");
  EXPECT_EQ(resolve(BaseDirectory::video), "error: unknown path");
}

// Only 1 to 23 map to a directory; 0, 24 and negative numbers give no value.
TEST(BaseDirectoryNumbers, OnlyKnownNumbers) {
  EXPECT_EQ(base_directory_from_number(1), BaseDirectory::audio);
  EXPECT_EQ(base_directory_from_number(12), BaseDirectory::temp);
  EXPECT_EQ(base_directory_from_number(23), BaseDirectory::templates);
  EXPECT_FALSE(base_directory_from_number(0));
  EXPECT_FALSE(base_directory_from_number(24));
  EXPECT_FALSE(base_directory_from_number(-3));
}

}  // namespace
}  // namespace korvane::services
