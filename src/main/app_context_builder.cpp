#include "src/main/app_context_builder.h"

#include <array>
#include <utility>

#include "host/framework/page_api_script.h"
#include "host/framework/services/framework_manifests.h"
#include "host/services/clipboard/clipboard_manifest.h"
#include "host/services/clipboard/clipboard_service.h"
#include "host/services/dialog/dialog_manifest.h"
#include "host/services/dialog/dialog_service.h"
#include "host/services/fs/fs_manifest.h"
#include "host/services/fs/page_api_scripts.h"
#include "host/services/notification/notification_manifest.h"
#include "host/services/notification/notification_service.h"
#include "host/services/opener/opener_manifest.h"
#include "host/services/opener/page_api_script.h"
#include "host/services/process/page_api_script.h"
#include "host/services/process/process_manifest.h"
#include "host/services/shell_open/shell_manifest.h"
#include "host/services/shell_open/shell_service.h"
#include "host/services/store/page_api_script.h"
#include "host/services/store/store_manifest.h"
#include "host/services/updater/updater_manifest.h"
#include "host/services/updater/updater_service.h"

namespace korvane::context {
namespace {

// The values of the build that the configuration and the package details are made from. A test
// build may replace the version text to check how a malformed built-in value ends start-up.
ConfigInputs built_in_inputs() {
  ConfigInputs inputs = default_config_inputs();
#ifdef KORVANE_VERSION_TEXT_OVERRIDE
  inputs.version_text = KORVANE_VERSION_TEXT_OVERRIDE;
#endif
  return inputs;
}

// The page API scripts in their fixed order: the bridge global first, then one member per
// service (clipboard, dialog, file system, log, notification, opener, process, shell-open, store,
// updater). The services this build does not have yet contribute no script.
std::vector<std::string_view> built_in_page_api_scripts() {
  std::vector<std::string_view> scripts{framework::bridge_page_api_script()};
  scripts.push_back(services::clipboard_page_api_script());
  scripts.push_back(services::dialog_page_api_script());
  // The logging script comes with the file-system service's scripts; no logging service runs.
  scripts.push_back(services::fs_page_api_script());
  scripts.push_back(services::log_page_api_script());
  scripts.push_back(services::notification_page_api_script());
  scripts.push_back(services::opener_page_api_script());
  scripts.push_back(services::process_page_api_script());
  scripts.push_back(services::shell_page_api_script());
  scripts.push_back(services::store_page_api_script());
  scripts.push_back(updater::updater_page_api_script());
  return scripts;
}

// The manifests that come with the services: the framework's own, then the program's.
ServiceManifests built_in_service_manifests() {
  std::vector<ServiceOperations> services(framework::framework_service_operations().begin(),
                                          framework::framework_service_operations().end());
  for (ServiceOperations program_service :
       {services::clipboard_operations(), services::dialog_operations(), services::fs_operations(),
        services::log_operations(), services::notification_operations(),
        services::opener_operations(), services::process_operations(), services::shell_operations(),
        services::store_operations(), updater::updater_operations()}) {
    services.push_back(program_service);
  }
  return gather_service_manifests(services, framework::core_default_sets());
}

}  // namespace

AppContext app_context(EmbeddedFileIndex index) {
  const ConfigInputs inputs = built_in_inputs();

  // Identity, the window, security, build (the development server address is parsed here),
  // packaging and the updater's settings.
  auto config = build_config_record(inputs);
  if (!config) throw ContextBuildFailure("invalid development server URL: " + config.error());

  auto file_index = std::make_unique<EmbeddedFileIndex>(std::move(index));

  auto package = build_package_details(inputs.version_text);
  if (!package) {
    throw ContextBuildFailure("invalid version text \"" + std::string(inputs.version_text) +
                              "\": " + package.error());
  }

  ServiceManifests manifests = built_in_service_manifests();

  auto grant = build_permission_grant();
  if (!grant) throw ContextBuildFailure("invalid window-label pattern: " + grant.error());

  GrantChecker checker{std::move(manifests), std::move(*grant)};

  return AppContext{
      .config = std::move(*config),
      .package = std::move(*package),
      .app_icon = std::nullopt,
      .default_window_icon = default_window_icon(),
      .grant_checker = std::move(checker),
      .file_index = std::move(file_index),
      .page_api_scripts = built_in_page_api_scripts(),
  };
}

}  // namespace korvane::context
