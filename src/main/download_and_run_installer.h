#pragma once

// The host command that downloads a signed installer, checks its minisign signature against the
// updater key, writes it executable into the temporary directory and starts it.

#include <expected>
#include <string>
#include <string_view>

#include "korvane/build_settings.h"

namespace korvane::net {
struct ClientOptions;
}

namespace korvane::app {

// Keeps the ASCII letters, digits, "-", "." and "_" of `name`, in order; drops everything else.
std::string sanitize_installer_file_name(std::string_view name);

// What the command verifies and downloads with. The product uses the built-in updater key and
// trust set; tests pass their own key and a client with a test CA.
struct InstallerSetup {
  // base64 of a minisign public-key file
  std::string_view updater_public_key = build_settings::updater_public_key;
  // nullptr: the product's client settings
  const net::ClientOptions* http_options = nullptr;
};

// Blocking: run it on a worker thread. Success once the installer process has been started
// (it is never waited for); failure is the one line of text the page's call rejects with.
std::expected<void, std::string> download_and_run_installer(std::string_view url,
                                                            std::string_view filename,
                                                            std::string_view signature);

std::expected<void, std::string> download_and_run_installer(std::string_view url,
                                                            std::string_view filename,
                                                            std::string_view signature,
                                                            const InstallerSetup& setup);

}  // namespace korvane::app
