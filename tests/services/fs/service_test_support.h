#pragma once
// What the service tests share: a scratch folder that stands in for HOME, the XDG directories and
// the temporary directory, an application over the real context data, and calls as the bridge
// hands them to a service after the grant admitted them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/context/app_context.h"
#include "host/context/config_record.h"
#include "host/context/permission_grant.h"
#include "host/framework/application.h"
#include "host/framework/application_state.h"
#include "host/framework/invocation.h"

namespace korvane::testing {

class ScratchHome {
 public:
  ScratchHome() {
    // Taken once, before any test points TMPDIR into its own scratch folder.
    static const std::filesystem::path system_temp = std::filesystem::temp_directory_path();
    std::string pattern = (system_temp / "korvane-fs-XXXXXX").string();
    root_ = std::filesystem::canonical(::mkdtemp(pattern.data()));
    home_ = root_ / "home";
    temp_ = root_ / "tmp";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(temp_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("TMPDIR", temp_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
  }
  ~ScratchHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& temp() const { return temp_; }

 private:
  std::filesystem::path root_, home_, temp_;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// JSON text of an object holding arrays, `depth` levels in all: {"deep":[[...]]}.
inline std::string nested_json_text(std::size_t depth) {
  return "{\"deep\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

// The shell's application over the program's own configuration and grant, without a display.
class TestApplication {
 public:
  TestApplication() : state_(make_context()), app_(state_) {}
  framework::Application& app() { return app_; }
  const context::PermissionGrant& grant() const { return state_.context.grant_checker.grant; }

  // A call of `key` from the window "main" on the shell's own page, with the entries the grant
  // admitted it with.
  framework::Invocation call(const std::string& key, nlohmann::json args) const {
    framework::Invocation call;
    call.command = key;
    call.payload = std::move(args);
    call.window_label = "main";
    call.webview_label = "main";
    call.source.origin = context::CallOrigin::local;
    auto admitted = context::admit_call(grant(), key, "main", "main", context::CallOrigin::local);
    EXPECT_TRUE(admitted.has_value()) << key;
    if (admitted) call.grant_entries = *admitted;
    return call;
  }

 private:
  static context::AppContext make_context() {
    auto config = context::build_config_record();
    auto grant = context::build_permission_grant();
    if (!config || !grant) throw std::runtime_error("the built-in context does not build");
    return context::AppContext{.config = std::move(*config),
                               .package = {},
                               .app_icon = std::nullopt,
                               .default_window_icon = std::nullopt,
                               .grant_checker = {{}, std::move(*grant)},
                               .file_index = nullptr,
                               .page_api_scripts = std::nullopt};
  }

  framework::ApplicationState state_;
  framework::Application app_;
};

}  // namespace korvane::testing
