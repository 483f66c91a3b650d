#pragma once
// The program's built-in configuration: identity, the one window, security, build and packaging
// settings, and the updater service's settings. Every value is fixed when the program is built.

#include <expected>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/context/config_bundle_settings.h"
#include "host/context/config_security_settings.h"
#include "host/context/config_url.h"
#include "host/context/config_window_settings.h"

namespace korvane::context {

struct TrayIconSettings {
  std::filesystem::path icon_path;
  std::optional<std::string> tooltip;

  bool operator==(const TrayIconSettings&) const = default;
};

struct AppSettings {
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  std::optional<TrayIconSettings> tray_icon;
  bool macos_private_api = false;
  // The shell's bridge global is available to the page.
  bool with_global_bridge = false;
  // The identifier doubles as the GTK application id.
  bool identifier_as_application_id = false;

  bool operator==(const AppSettings&) const = default;
};

// Where the front end's build output comes from: a URL, a folder, or a list of files.
using FrontendOutput =
    std::variant<ConfigUrl, std::filesystem::path, std::vector<std::filesystem::path>>;

struct BuildSettings {
  std::optional<ConfigUrl> dev_server_url;
  std::optional<FrontendOutput> frontend_output;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::string> build_wrapper;
  std::optional<std::vector<std::string>> features;
  bool remove_unused_commands = false;
  std::vector<std::filesystem::path> additional_watch_folders;

  bool operator==(const BuildSettings&) const = default;
};

struct ConfigRecord {
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSettings app;
  BuildSettings build;
  BundleSettings bundle;
  // Service name to that service's settings, JSON keys in the order written.
  std::map<std::string, nlohmann::ordered_json> plugin_settings;
};

// The values the configuration takes from outside the code: the version text and the build
// settings. The defaults are the program's own; a test variant may pass others.
struct ConfigInputs {
  std::string_view version_text;
  std::string_view dev_server_url;
  std::string_view update_endpoint;
  std::string_view updater_public_key;
};
ConfigInputs default_config_inputs();

// Builds the record. The one failure is a development server address that does not parse; the
// error text carries the URL parser's description.
std::expected<ConfigRecord, std::string> build_config_record(
    const ConfigInputs& inputs = default_config_inputs());

}  // namespace korvane::context
