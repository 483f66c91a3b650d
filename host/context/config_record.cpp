/*
 * Assembles the built-in configuration record from a ConfigInputs value. Each helper starts from a
 * default-constructed section and sets only the keys it names. build_config_record copies in the
 * identity and version, appends the one window and adds security settings, then parses the
 * development server address. If that parse fails it stops with an error string; otherwise it
 * attaches the packaging settings and the updater's JSON under the "updater" key.
 */
#include "host/context/config_record.h"

#include <korvane/build_settings.h>

#include "host/context/package_details.h"

namespace korvane::context {
namespace {

// The program's own window choices; every other key keeps the default of WindowSettings.
WindowSettings main_window() {
  WindowSettings window;
  window.label = "main";
  window.url = WindowUrl{WindowUrl::Kind::app_path, "index.html"};
  window.dragDropEnabled = false;
  window.center = true;
  window.title = "Korvane - App for Work, Not for show";
  window.decorations = false;  // the page draws its own title bar
  window.devtools = true;
  return window;
}

SecuritySettings security_settings() {
  SecuritySettings security;
  // The capability is referenced by its identifier rather than written inline, so its windows and
  // permissions are not given here.
  security.capabilities.push_back(CapabilityReference{"main-capability"});
  return security;
}

BundleSettings bundle_settings() {
  BundleSettings bundle;
  bundle.active = true;
  bundle.targets = AllPackageKinds{};
  bundle.create_updater_artefacts = false;
  bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                  "icons/icon.ico"};
  return bundle;
}

nlohmann::ordered_json updater_settings(const ConfigInputs& inputs) {
  // ordered_json keeps keys in insertion order, so these settings serialise as endpoints, pubkey,
  // windows. The braced pair list at "windows" becomes the object {"installMode": "quiet"}.
  nlohmann::ordered_json settings;
  settings["endpoints"] = nlohmann::ordered_json::array({std::string(inputs.update_endpoint)});
  settings["pubkey"] = std::string(inputs.updater_public_key);
  settings["windows"] = {{"installMode", "quiet"}};
  return settings;
}

}  // namespace

ConfigInputs default_config_inputs() {
  // Designated initialisers must follow the member order of ConfigInputs, or the code does not
  // compile.
  return ConfigInputs{
      .version_text = app_version_text(),
      .dev_server_url = build_settings::dev_server_url,
      .update_endpoint = build_settings::update_endpoint,
      .updater_public_key = build_settings::updater_public_key,
  };
}

std::expected<ConfigRecord, std::string> build_config_record(const ConfigInputs& inputs) {
  ConfigRecord config;
  config.product_name = "Korvane";
  config.main_binary_name = "korvane";
  config.version = std::string(inputs.version_text);
  config.identifier = "com.korvane.app";

  config.app.windows.push_back(main_window());
  config.app.security = security_settings();
  config.app.with_global_bridge = true;

  auto dev_server_url = parse_config_url(inputs.dev_server_url);
  // On a failed parse no partial record is returned. The message quotes the address, then gives
  // the parser's own description after a colon.
  if (!dev_server_url) {
    return std::unexpected(std::string("invalid development server address \"") +
                           std::string(inputs.dev_server_url) + "\": " + dev_server_url.error());
  }
  config.build.dev_server_url = std::move(*dev_server_url);
  config.build.frontend_output = std::filesystem::path("../dist");

  config.bundle = bundle_settings();
  // The map starts empty in a fresh record, so this emplace always inserts.
  config.plugin_settings.emplace("updater", updater_settings(inputs));
  return config;
}

}  // namespace korvane::context
