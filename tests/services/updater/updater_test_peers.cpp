/*
 * Builds the local peers the updater's tests run against, and places the tests' release versions
 * around the program's own. The version helpers parse the program's version text and step it up or
 * down. TempDir gives each test a folder that is deleted with everything in it. The certificate,
 * package and tool helpers write into such a folder through `openssl`, `dpkg-deb` and `/bin/sh`
 * via run_command, which throws on failure. UpdateServer starts update_server.py on such files and
 * reads back the requests it logged.
 */
#include "tests/services/updater/updater_test_peers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/context/package_details.h"

namespace korvane::updater::testing {
namespace {

std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

context::SemanticVersion installed_version() {
  // Throws rather than returning a default, so a test never places its releases around a version
  // that did not parse.
  auto version = context::parse_semantic_version(context::app_version_text());
  if (!version)
    throw std::runtime_error("the program's version does not parse: " + version.error());
  return *version;
}

std::string installed_version_text() { return std::string(context::app_version_text()); }

std::string later_version_text() {
  const auto installed = installed_version();
  // Patch goes back to 0 and pre-release and build parts are dropped, so 2.0.3-rc.1 gives 2.1.0.
  return context::to_string({installed.major, installed.minor + 1, 0, {}, {}});
}

std::string earlier_version_text() {
  auto earlier = installed_version();
  // With the pre-release dropped first, 1.2.3-beta gives 1.2.2, which is below it; keeping it
  // would give 1.2.2-beta.
  earlier.pre_release.clear();
  earlier.build_metadata.clear();
  // Only the lowest non-zero part goes down and the parts below it stay 0: 1.2.0 gives 1.1.0, and
  // 2.0.0 gives 1.0.0.
  if (earlier.patch > 0) {
    --earlier.patch;
  } else if (earlier.minor > 0) {
    --earlier.minor;
  } else if (earlier.major > 0) {
    --earlier.major;
  } else {
    throw std::runtime_error("no release comes before 0.0.0");
  }
  return context::to_string(earlier);
}

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  std::string pattern = (parent / "korvane-updater-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in `pattern` in place and creates the folder, so `pattern` then
  // holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are ignored so the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // Nothing is checked: a file that cannot be opened reads as an empty string.
  out << in.rdbuf();
  return out.str();
}

void write_bytes(const std::filesystem::path& path, std::string_view contents) {
  // Creates the file or truncates it, so earlier contents never remain.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

TestAuthority make_test_authority(const TempDir& dir, const std::string& name) {
  TestAuthority authority{dir.file(name + "-ca.pem"), dir.file(name + "-server.pem"),
                          dir.file(name + "-server.key")};
  // The CA key, request and extension file stay in `dir` and go with it; `name` keeps several
  // authorities in one folder apart.
  const std::string ca_key = dir.file(name + "-ca.key");
  const std::string request = dir.file(name + "-server.csr");
  const std::string extensions = dir.file(name + "-server.ext");
  write_bytes(extensions,
              "basicConstraints=critical,CA:FALSE\n"
              "keyUsage=critical,digitalSignature\n"
              "extendedKeyUsage=serverAuth\n"
              "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  // A self-signed CA, valid for two days, that may sign certificates; it must exist before the
  // last step signs with it.
  run_command(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
      "-subj '/CN=Korvane updater test CA " +
      name + "' -keyout " + shell_quoted(ca_key) + " -out " +
      shell_quoted(authority.ca_certificate) +
      " -addext basicConstraints=critical,CA:TRUE"
      " -addext keyUsage=critical,keyCertSign,cRLSign");
  // A new key for the server and a request naming 127.0.0.1.
  run_command(
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1"
      " -keyout " +
      shell_quoted(authority.server_key) + " -out " + shell_quoted(request));
  // -CAcreateserial writes a serial file next to the CA certificate, inside `dir`.
  run_command("openssl x509 -req -days 2 -in " + shell_quoted(request) + " -CA " +
              shell_quoted(authority.ca_certificate) + " -CAkey " + shell_quoted(ca_key) +
              " -CAcreateserial -extfile " + shell_quoted(extensions) + " -out " +
              shell_quoted(authority.server_certificate));
  return authority;
}

UpdateServer::UpdateServer(const std::filesystem::path& root, const TestAuthority& tls,
                           const std::filesystem::path& log)
    : tls_(!tls.server_certificate.empty()), log_(log) {
  // Truncating the log first means requests() returns only what this server served.
  write_bytes(log_, "");
  std::vector<std::string> args = {"/usr/bin/python3",
                                   KORVANE_UPDATER_TEST_DIR "/update_server.py",
                                   "--root",
                                   root.string(),
                                   "--log",
                                   log_.string()};
  // Without a server certificate the server gets no key either and url() gives http addresses.
  if (tls_) args.insert(args.end(), {"--cert", tls.server_certificate, "--key", tls.server_key});
  process_ = net::testing::ChildProcess::start(args, true);
}

std::string UpdateServer::url(const std::string& path) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(process_.port()) +
         path;
}

std::vector<nlohmann::json> UpdateServer::requests() const {
  std::vector<nlohmann::json> result;
  std::istringstream lines(read_bytes(log_));
  for (std::string line; std::getline(lines, line);) {
    // Each non-empty line must be one JSON object; nlohmann's parse throws on any other line.
    if (!line.empty()) result.push_back(nlohmann::json::parse(line));
  }
  return result;
}

std::string build_debian_package(const TempDir& dir, const std::string& version) {
  // One build folder per version, so several versions can be built in the same TempDir.
  const auto root = dir.path() / ("package-" + version);
  std::filesystem::create_directories(root / "DEBIAN");
  std::filesystem::create_directories(root / "usr/share/doc/korvane-updater-test");
  // dpkg-deb refuses to build when the control folder's permissions are too open.
  std::filesystem::permissions(root / "DEBIAN", std::filesystem::perms(0755));
  write_bytes(root / "DEBIAN/control",
              "Package: korvane-updater-test\n"
              "Version: " +
                  version +
                  "\n"
                  "Architecture: all\n"
                  "Maintainer: Korvane tests <tests@korvane.invalid>\n"
                  "Description: package built by the updater's tests\n");
  write_bytes(root / "usr/share/doc/korvane-updater-test/README", "test package\n");
  const std::string package = dir.file("korvane_" + version + "_all.deb");
  // --root-owner-group records every file as owned by root, whoever builds the package.
  run_command("dpkg-deb --root-owner-group --build " + shell_quoted(root.string()) + " " +
              shell_quoted(package));
  return read_bytes(package);
}

std::string write_recording_package_tool(const TempDir& dir) {
  const std::string path = dir.file("record-package-tool");
  // `for last; do :; done` leaves the last argument in $last; `exec` makes dpkg-deb's status the
  // script's own.
  write_bytes(path,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > " +
                  shell_quoted(dir.file("tool-arguments")) +
                  "\n"
                  "for last; do :; done\n"
                  "readlink -f \"$last\" | tr -d '\\n' > " +
                  shell_quoted(dir.file("tool-resolved")) +
                  "\n"
                  "exec dpkg-deb --info \"$last\" > " +
                  shell_quoted(dir.file("tool-info")) + " 2>&1\n");
  // Without the execute bit the script could not be run as the install tool.
  chmod(path.c_str(), 0755);
  return path;
}

std::string write_failing_package_tool(const TempDir& dir, int status) {
  const std::string path = dir.file("failing-package-tool");
  write_bytes(path, "#!/bin/sh\nexit " + std::to_string(status) + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

}  // namespace korvane::updater::testing
