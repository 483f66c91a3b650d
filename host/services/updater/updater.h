// The updater service's work, free of the shell: read its settings, check the endpoint for a
// newer release, download the installer with progress, verify it and install it.
#pragma once

#include <korvane/build_settings.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/context/semantic_version.h"
#include "host/services/updater/page_file_reach.h"
#include "host/services/updater/update_manifest.h"

namespace korvane::updater {

struct UpdaterSettings {
  std::string endpoint;
  std::string public_key_base64;
  // Empty: the system's trust store. Tests name a file of their own CA; so may a test build
  // (KORVANE_UPDATER_CA_FILE), whose default is empty.
  std::string trust_file{build_settings::updater_ca_file};
  // The package tool, run with the package's path (ending in ".deb") appended; as shipped (the
  // default of KORVANE_UPDATER_PACKAGE_TOOL) it is the system's package manager under pkexec,
  // which asks for administrator rights once, and installs what the package depends on with it
  // or refuses it before anything is unpacked.
  std::vector<std::string> install_command{build_settings::updater_package_tool.begin(),
                                           build_settings::updater_package_tool.end()};
};

// Reads the configuration entry {"endpoints": [url], "pubkey": text}. An endpoint that is not
// https is refused.
std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json& config);

// Null when the release is not newer than `current`. The manifest is checked (and its installer
// entry chosen) either way.
std::expected<std::optional<UpdateRelease>, std::string> check_for_update(
    const UpdaterSettings& settings, const context::SemanticVersion& current);

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

// The whole installer in memory.
std::expected<std::vector<std::uint8_t>, std::string> download_update(
    const UpdaterSettings& settings, const UpdateRelease& release, const DownloadEvents& events);

// Legacy signatures are allowed here; neither text is trimmed.
std::expected<void, std::string> verify_update(const UpdaterSettings& settings,
                                               const UpdateRelease& release,
                                               const std::vector<std::uint8_t>& installer);

// True when the bytes begin like a Debian package ("!<arch>\n" then the member "debian-binary").
bool is_debian_package(const std::vector<std::uint8_t>& bytes);

// Writes the package where nothing within `page_reaches` leads to it (a private folder, see
// PrivatePackageFile) and runs the package tool on it, waiting for it.
std::expected<void, std::string> install_debian_package(const UpdaterSettings& settings,
                                                        const std::vector<std::uint8_t>& package,
                                                        const PageFileReach& page_reaches);

}  // namespace korvane::updater
