/*
 * Runs the updater's steps: reading its settings, fetching and judging the manifest, downloading
 * the installer, checking its minisign signature and handing a Debian package to a configured
 * package tool. Each step answers failure with an error text rather than an exception, and later
 * steps take what earlier ones return: a release from check_for_update, its installer bytes from
 * download_update, checked by verify_update, then written to a private file by
 * install_debian_package, which waits for the tool.
 */
#include "host/services/updater/updater.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/crypto/minisign_base64_check.h"
#include "host/json/json_nesting.h"
#include "host/net/status_rule.h"
#include "host/net/url.h"
#include "host/services/updater/private_package_file.h"
#include "host/services/updater/updater_transfer.h"
#include "host/system/os_error.h"

// The spawned package tool inherits this process's environment through it.
extern char** environ;

namespace korvane::updater {

std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json& config) {
  if (!config.is_object()) return std::unexpected("the updater has no configuration");
  UpdaterSettings settings;
  // Only the first endpoint is used; a missing key becomes an empty array and is refused.
  const auto endpoints = config.value("endpoints", nlohmann::json::array());
  if (!endpoints.is_array() || endpoints.empty() || !endpoints[0].is_string()) {
    return std::unexpected("the updater configuration names no endpoint");
  }
  settings.endpoint = endpoints[0].get<std::string>();
  const auto endpoint = net::parse_url(settings.endpoint);
  if (!endpoint) return std::unexpected("the updater endpoint is not a valid URL");
  // Only https endpoints are accepted, judged on the parsed scheme rather than the text.
  if (endpoint->scheme != "https") {
    return std::unexpected(
        "The configured updater endpoint must use a secure protocol like `https`.");
  }
  if (!config.contains("pubkey") || !config["pubkey"].is_string()) {
    return std::unexpected("the updater configuration has no `pubkey`");
  }
  settings.public_key_base64 = config["pubkey"].get<std::string>();
  return settings;
}

std::expected<std::optional<UpdateRelease>, std::string> check_for_update(
    const UpdaterSettings& settings, const context::SemanticVersion& current) {
  int status = 0;
  std::string body;
  auto sent = updater_get(
      settings.endpoint, "application/json", settings.trust_file,
      [&](const ReplyHead& head) {
        status = head.status;
        // The head handler answers true only for a 2xx status other than 204; status keeps the
        // code for the checks after the request.
        return status >= 200 && status < 300 && status != 204;
      },
      [&](std::span<const std::uint8_t> chunk) { body.append(chunk.begin(), chunk.end()); });
  if (!sent) return std::unexpected(sent.error());
  // 204 means the server has no update, answered as an empty release rather than an error.
  if (status == 204) return std::optional<UpdateRelease>{};
  if (status < 200 || status >= 300) {
    return std::unexpected("Could not fetch a valid release JSON from the remote");
  }
  // Too deep nesting is refused before parsing, so the parser never sees such a document.
  if (json_text::nested_too_deep(body)) {
    return std::unexpected("error decoding response body: " + json_text::nested_too_deep_text());
  }
  nlohmann::json manifest;
  try {
    manifest = nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& error) {
    return std::unexpected(std::string("error decoding response body: ") + error.what());
  }
  auto release = read_update_manifest(manifest);
  if (!release) return std::unexpected(release.error());
  release->raw_manifest = std::move(manifest);
  // An equal or older version is no update: with 1.2.0 installed, a manifest of 1.2.0 gives an
  // empty result.
  if (compare_release_versions(release->version, current) <= 0) {
    return std::optional<UpdateRelease>{};
  }
  return std::optional<UpdateRelease>{std::move(*release)};
}

std::expected<std::vector<std::uint8_t>, std::string> download_update(
    const UpdaterSettings& settings, const UpdateRelease& release, const DownloadEvents& events) {
  int status = 0;
  std::vector<std::uint8_t> file;
  auto sent = updater_get(
      release.installer.url, "application/octet-stream", settings.trust_file,
      [&](const ReplyHead& head) {
        status = head.status;
        if (status < 200 || status >= 300) return false;
        // The announced size only sizes the first allocation: a server's claim must not be
        // able to reserve more memory than the file is likely to need.
        constexpr std::uint64_t largest_reservation = 256ull << 20;
        // A Content-Length of 1 GiB reserves only 256 MiB; the vector still grows as further
        // chunks arrive.
        if (head.content_length) {
          file.reserve(
              static_cast<std::size_t>(std::min(*head.content_length, largest_reservation)));
        }
        if (events.started) events.started(head.content_length);
        return true;
      },
      [&](std::span<const std::uint8_t> chunk) {
        file.insert(file.end(), chunk.begin(), chunk.end());
        if (events.progress) events.progress(chunk.size());
      });
  if (!sent) return std::unexpected(sent.error());
  if (status < 200 || status >= 300) {
    return std::unexpected("Download request failed with status: " +
                           net::status_with_phrase(status));
  }
  // finished is reported only once the transfer ended with a 2xx status.
  if (events.finished) events.finished();
  return file;
}

std::expected<void, std::string> verify_update(const UpdaterSettings& settings,
                                               const UpdateRelease& release,
                                               const std::vector<std::uint8_t>& installer) {
  auto verified =
      crypto::check_minisign_base64(settings.public_key_base64, release.installer.signature,
                                    installer, crypto::LegacySignatures::allowed);
  if (!verified) return std::unexpected(crypto::describe(verified.error()));
  return {};
}

bool is_debian_package(const std::vector<std::uint8_t>& bytes) {
  // A Debian package is an ar archive, starting "!<arch>\n", whose first member is
  // "debian-binary"; anything else is refused before a file is written.
  static constexpr std::string_view magic = "!<arch>\ndebian-binary";
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

std::expected<void, std::string> install_debian_package(const UpdaterSettings& settings,
                                                        const std::vector<std::uint8_t>& package,
                                                        const PageFileReach& page_reaches) {
  if (!is_debian_package(package)) return std::unexpected("invalid updater binary format");
  if (settings.install_command.empty()) return std::unexpected("no package tool is configured");

  // file lives until the function returns, after the tool has been waited for; its destructor then
  // removes the package and its folder.
  auto file = PrivatePackageFile::create(package, private_package_places(), page_reaches);
  if (!file) return std::unexpected(file.error());

  // argv points into the strings of this copy, so it must outlive the spawn; the package path is
  // always the last argument.
  std::vector<std::string> command = settings.install_command;
  command.push_back(file->tool_path());
  std::vector<char*> argv;
  for (auto& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for the first word and returns its error number rather than setting
  // errno.
  if (int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)) {
    return std::unexpected("could not start the package tool: " + system::os_error_text(error));
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it, so an interruption is never taken for the
  // tool's failure.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(system::os_error_text(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  // Exit status 126 or 127 from pkexec is reported as refused authorisation; from any other tool
  // it is an ordinary failure.
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127) &&
      settings.install_command.front() == "pkexec") {
    return std::unexpected("administrator authorisation was refused");
  }
  if (WIFEXITED(status)) {
    return std::unexpected("the package tool failed with exit status " +
                           std::to_string(WEXITSTATUS(status)));
  }
  // Otherwise the status is reported by the signal that ended the tool.
  return std::unexpected("the package tool was ended by signal " +
                         std::to_string(WTERMSIG(status)));
}

}  // namespace korvane::updater
