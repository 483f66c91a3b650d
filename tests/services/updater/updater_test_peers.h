// Real peers for the updater's tests, all local: an HTTPS server on 127.0.0.1 with a test CA made
// by `openssl`, Debian packages built by `dpkg-deb`, and stand-in package tools. Every process
// started here is stopped and reaped by its owner; every file lives in a temporary folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/context/semantic_version.h"
#include "tests/net/loopback_peers.h"

namespace korvane::updater::testing {

class TempDir {
 public:
  // In the temporary folder, or in `parent`.
  TempDir();
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The installed version is the program's one version (CMake's project() version, through
// KORVANE_VERSION); the tests' releases are placed around it.
context::SemanticVersion installed_version();
std::string installed_version_text();
// The next minor release (1.1.59 gives 1.2.0) and a release before the installed one.
std::string later_version_text();
std::string earlier_version_text();

// Sets or unsets environment variables for one scope and restores them afterwards.
using net::testing::ScopedEnvironment;

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::string_view contents);

// Runs a shell command with no input; throws when it fails, with what it printed.
using net::testing::run_command;

// A CA and a server certificate for 127.0.0.1 signed by it, in `dir`.
struct TestAuthority {
  std::string ca_certificate;
  std::string server_certificate;
  std::string server_key;
};
TestAuthority make_test_authority(const TempDir& dir, const std::string& name);

// update_server.py serving the files of `root` over HTTPS, or over plain HTTP when `tls` is
// empty (TestAuthority{}); waits for it to be ready, and stops and reaps it on destruction.
class UpdateServer {
 public:
  UpdateServer(const std::filesystem::path& root, const TestAuthority& tls,
               const std::filesystem::path& log);

  std::string url(const std::string& path) const;
  // The requests served so far, one {"path", "accept", "user_agent"} object each.
  std::vector<nlohmann::json> requests() const;

 private:
  net::testing::ChildProcess process_;
  bool tls_ = true;
  std::filesystem::path log_;
};

// A small real package (control file and one documentation file) built by `dpkg-deb --build`.
std::string build_debian_package(const TempDir& dir, const std::string& version);

// A package tool stand-in: records its arguments (one a line) in `<dir>/tool-arguments` and the
// file its last argument resolves to in `<dir>/tool-resolved`, runs `dpkg-deb --info` on that
// argument into `<dir>/tool-info`, and ends with that status.
std::string write_recording_package_tool(const TempDir& dir);
// A package tool stand-in that ends with `status` and does nothing else.
std::string write_failing_package_tool(const TempDir& dir, int status);

}  // namespace korvane::updater::testing
