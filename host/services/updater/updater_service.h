#pragma once
// The updater service ("updater"): "check" for a newer release at the configured endpoint and
// "download_and_install" it with progress on a channel, verified with the configured key.

#include <memory>
#include <string_view>

#include "host/services/updater/updater.h"

namespace korvane::framework {
class Service;
}

namespace korvane::updater {

std::unique_ptr<framework::Service> make_updater_service();

// Test variants: the settings read from the configuration are passed through `adjust` (a test
// CA, a stand-in package tool) before use.
std::unique_ptr<framework::Service> make_updater_service(
    std::function<void(UpdaterSettings&)> adjust);

// Adds `window.__KORVANE__.updater`: check(), and on its answer downloadAndInstall(onEvent).
std::string_view updater_page_api_script();

}  // namespace korvane::updater
