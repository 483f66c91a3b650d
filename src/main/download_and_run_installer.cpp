#include "src/main/download_and_run_installer.h"

#include <filesystem>

#include "host/crypto/minisign_base64_check.h"
#include "host/net/http_client.h"
#include "host/net/status_rule.h"
#include "src/main/installer_steps.h"

namespace korvane::app {

std::expected<void, std::string> download_and_run_installer(std::string_view url,
                                                            std::string_view filename,
                                                            std::string_view signature) {
  return download_and_run_installer(url, filename, signature, InstallerSetup{});
}

std::expected<void, std::string> download_and_run_installer(std::string_view url,
                                                            std::string_view filename,
                                                            std::string_view signature,
                                                            const InstallerSetup& setup) {
  const std::string safe_name = sanitize_installer_file_name(filename);
  if (safe_name.empty()) return std::unexpected(std::string("invalid filename"));

  // Refused before any traffic: an unsigned installer is never even fetched.
  const std::string_view trimmed_signature = installer::trim_white_space(signature);
  if (trimmed_signature.empty()) {
    return std::unexpected(std::string("missing signature; refusing to install unsigned binary"));
  }

  const std::string path = installer::installer_path(safe_name);

  const net::ClientOptions product_options;
  auto client = net::HttpClient::create(setup.http_options ? *setup.http_options : product_options);
  if (!client) return std::unexpected(client.error().description());
  // No headers of our own: the client's defaults only.
  auto response =
      client->send(net::Request{.method = "GET", .url = std::string(url), .headers = {}});
  if (!response) return std::unexpected(response.error().description());
  if (auto status = net::check_status(response->status()); !status) {
    return std::unexpected(std::move(status.error()));
  }
  auto body = response->read_body();
  if (!body) return std::unexpected(body.error().description());

  // The bytes verified are the bytes written: nothing reaches the disk before this succeeds.
  if (auto verified = crypto::check_minisign_base64(setup.updater_public_key, trimmed_signature,
                                                    *body, crypto::LegacySignatures::refused);
      !verified) {
    return std::unexpected(crypto::describe(verified.error()));
  }
  auto written = installer::write_installer_file(path, *body);
  if (!written) return std::unexpected(std::move(written.error()));
  // The page may write to the file at the path, in place, and a shell reads a script while it
  // runs it: what starts is a copy of the verified bytes that the page cannot reach, sealed in
  // memory or, where the system runs no program from memory, without a name beside the file.
  auto sealed = installer::seal_installer_copy(safe_name, *body);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  if (*sealed) return installer::start_installer(path, *written, *sealed);
  auto unnamed = installer::write_unnamed_installer_copy(
      std::filesystem::path(path).parent_path().string(), *body);
  if (!unnamed) return std::unexpected(std::move(unnamed.error()));
  return installer::start_installer(path, *written, *unnamed);
}

}  // namespace korvane::app
