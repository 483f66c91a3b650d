// Verification and installation of a downloaded update: packages built by dpkg-deb, signatures
// made by the minisign program, and stand-in package tools (nothing is installed on the machine).
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/services/updater/updater.h"
#include "tests/crypto/minisign_tool.h"
#include "tests/services/updater/updater_test_peers.h"

namespace korvane::updater {
namespace {

using korvane::testing::encode_base64;
using korvane::testing::MinisignKeyPair;
using testing::TempDir;

std::vector<std::uint8_t> as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class UpdateVerification : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    key_ = new MinisignKeyPair();
    package_ = new std::string(testing::build_debian_package(*dir_, "1.2.0"));
  }
  static void TearDownTestSuite() {
    delete package_;
    delete key_;
    delete dir_;
  }

  static UpdaterSettings settings() {
    UpdaterSettings settings;
    settings.endpoint = "https://127.0.0.1/downloads/update.json";
    settings.public_key_base64 = key_->public_key_base64();
    return settings;
  }

  static UpdateRelease signed_release(const std::string& signature_file) {
    UpdateRelease release;
    release.installer = {"https://127.0.0.1/korvane_1.2.0_all.deb", encode_base64(signature_file)};
    return release;
  }

  static TempDir* dir_;
  static MinisignKeyPair* key_;
  static std::string* package_;
};

TempDir* UpdateVerification::dir_ = nullptr;
MinisignKeyPair* UpdateVerification::key_ = nullptr;
std::string* UpdateVerification::package_ = nullptr;

TEST_F(UpdateVerification, AcceptsPrehashedAndLegacySignaturesOfThePackage) {
  for (bool legacy : {false, true}) {
    auto verified = verify_update(settings(), signed_release(key_->sign(*package_, legacy)),
                                  as_bytes(*package_));
    EXPECT_TRUE(verified.has_value()) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
  }
}

TEST_F(UpdateVerification, RefusesChangedBytesAndOtherKeys) {
  std::string changed = *package_;
  changed[changed.size() / 2] ^= 0x01;
  MinisignKeyPair other_key;
  struct Case {
    const char* name;
    std::string signature_file;
    std::string installer;
  } cases[] = {
      {"one changed byte", key_->sign(*package_), changed},
      {"one changed byte, legacy", key_->sign(*package_, true), changed},
      {"one byte more", key_->sign(*package_), *package_ + "x"},
      {"signed by another key", other_key.sign(*package_), *package_},
  };
  for (const auto& c : cases) {
    auto verified =
        verify_update(settings(), signed_release(c.signature_file), as_bytes(c.installer));
    ASSERT_FALSE(verified.has_value()) << c.name;
    EXPECT_TRUE(verified.error().starts_with("signature verification failed: "))
        << verified.error();
  }
}

TEST_F(UpdateVerification, RefusesBadEncodingsUntrimmed) {
  const std::string signature = encode_base64(key_->sign(*package_));
  struct Case {
    const char* name;
    std::string signature_base64;
    std::string key_base64;
    std::string error_start;
  } cases[] = {
      {"signature ends with a line feed", signature + "\n", key_->public_key_base64(),
       "bad signature blob: "},
      {"signature with a space before it", " " + signature, key_->public_key_base64(),
       "bad signature blob: "},
      {"signature without padding", signature.substr(0, signature.find('=')),
       key_->public_key_base64(), "bad signature blob: "},
      {"signature text that is not UTF-8", encode_base64("untrusted comment: \xff\xfe\n"),
       key_->public_key_base64(), "bad signature blob: "},
      {"signature of three lines",
       encode_base64("untrusted comment: x\nRWQ=\ntrusted comment: y\n"), key_->public_key_base64(),
       "bad signature blob: "},
      {"key that is no base64", signature, "not base64!", "bad updater pubkey: "},
      {"key with a line feed", signature, key_->public_key_base64() + "\n", "bad updater pubkey: "},
      {"key of overlong UTF-8", signature, encode_base64("untrusted comment: \xc0\xaf\n"),
       "bad updater pubkey: "},
      {"key file of one line", signature, encode_base64("untrusted comment: minisign key\n"),
       "bad updater pubkey: "},
  };
  for (const auto& c : cases) {
    auto configured = settings();
    configured.public_key_base64 = c.key_base64;
    UpdateRelease release;
    release.installer.signature = c.signature_base64;
    auto verified = verify_update(configured, release, as_bytes(*package_));
    ASSERT_FALSE(verified.has_value()) << c.name;
    EXPECT_TRUE(verified.error().starts_with(c.error_start)) << c.name << ": " << verified.error();
  }
}

// The package tool gets the file in TMPDIR, here a folder of the test's own.
class PackageInstall : public UpdateVerification {
 protected:
  void SetUp() override {
    tmp_ = std::make_unique<TempDir>();
    const char* old = std::getenv("TMPDIR");
    old_tmpdir_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TMPDIR", tmp_->path().c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  // The test's own folders live in TMPDIR too: look for package files only.
  bool no_package_left() const {
    for (const auto& item : std::filesystem::directory_iterator(tmp_->path())) {
      if (item.path().extension() == ".deb") return false;
    }
    return true;
  }

  std::unique_ptr<TempDir> tmp_;
  std::optional<std::string> old_tmpdir_;
};

TEST_F(PackageInstall, RunsThePackageToolOnTheVerifiedPackage) {
  TempDir tool_dir;
  auto configured = settings();
  configured.install_command = {testing::write_recording_package_tool(tool_dir), "-i"};
  auto installed = install_debian_package(configured, as_bytes(*package_));
  ASSERT_TRUE(installed.has_value()) << installed.error();

  auto arguments = lines_of(tool_dir.file("tool-arguments"));
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(arguments[0], "-i");
  EXPECT_EQ(std::filesystem::path(arguments[1]).parent_path(), tmp_->path());
  EXPECT_TRUE(arguments[1].ends_with(".deb")) << arguments[1];
  const std::string info = testing::read_bytes(tool_dir.file("tool-info"));
  EXPECT_NE(info.find("Package: korvane-updater-test"), std::string::npos) << info;
  EXPECT_NE(info.find("Version: 1.2.0"), std::string::npos) << info;
  EXPECT_TRUE(no_package_left()) << "the package file is removed after the tool ran";
}

TEST_F(PackageInstall, ReportsAFailingPackageTool) {
  TempDir tool_dir;
  auto configured = settings();
  configured.install_command = {testing::write_failing_package_tool(tool_dir, 3)};
  auto installed = install_debian_package(configured, as_bytes(*package_));
  ASSERT_FALSE(installed.has_value());
  EXPECT_NE(installed.error().find("exit status 3"), std::string::npos) << installed.error();
  EXPECT_TRUE(no_package_left());

  // A package that dpkg-deb cannot read fails through the tool's own status.
  std::string truncated = package_->substr(0, package_->size() / 2);
  configured.install_command = {testing::write_recording_package_tool(tool_dir)};
  installed = install_debian_package(configured, as_bytes(truncated));
  ASSERT_FALSE(installed.has_value());
  EXPECT_NE(installed.error().find("exit status"), std::string::npos) << installed.error();

  configured.install_command = {tool_dir.file("no-such-tool")};
  installed = install_debian_package(configured, as_bytes(*package_));
  ASSERT_FALSE(installed.has_value());
  EXPECT_FALSE(installed.error().empty());
  EXPECT_TRUE(no_package_left());
}

TEST_F(PackageInstall, RefusesWhatIsNoDebianPackage) {
  TempDir tool_dir;
  auto configured = settings();
  configured.install_command = {testing::write_recording_package_tool(tool_dir)};
  for (std::string_view file :
       {std::string_view("#!/bin/sh\necho installed\n"),
        std::string_view("!<arch>\ncontrol.tar.xz  "), std::string_view()}) {
    auto installed = install_debian_package(configured, as_bytes(file));
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "invalid updater binary format");
  }
  EXPECT_FALSE(std::filesystem::exists(tool_dir.file("tool-arguments"))) << "the tool never ran";
  EXPECT_TRUE(no_package_left());
}

// The whole road: check the endpoint, download with progress, verify, install.
TEST_F(PackageInstall, ChecksDownloadsVerifiesAndInstalls) {
  TempDir site;
  std::filesystem::create_directories(site.path() / "root");
  const auto authority = testing::make_test_authority(site, "updates");
  testing::UpdateServer server(site.path() / "root", authority, site.path() / "requests.log");
  testing::write_bytes(site.path() / "root" / "korvane_1.2.0_all.deb", *package_);
  const nlohmann::json manifest = {
      {"version", "1.2.0"},
      {"notes", nullptr},
      {"platforms",
       {{"linux-x86_64",
         {{"url", server.url("/korvane_1.2.0_all.deb")},
          {"signature", encode_base64(key_->sign(*package_, true))}}}}}};
  testing::write_bytes(site.path() / "root" / "update.json", manifest.dump());

  TempDir tool_dir;
  auto configured = settings();
  configured.endpoint = server.url("/update.json");
  configured.trust_file = authority.ca_certificate;
  configured.install_command = {testing::write_recording_package_tool(tool_dir), "-i"};

  auto found = check_for_update(configured, context::SemanticVersion{1, 1, 59, {}, {}});
  ASSERT_TRUE(found.has_value()) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->notes, std::nullopt);
  std::size_t received = 0;
  bool finished = false;
  auto file = download_update(
      configured, **found,
      {[](auto) {}, [&](std::size_t n) { received += n; }, [&] { finished = true; }});
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(received, package_->size());
  EXPECT_TRUE(finished);
  auto verified = verify_update(configured, **found, *file);
  ASSERT_TRUE(verified.has_value()) << verified.error();
  auto installed = install_debian_package(configured, *file);
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_NE(testing::read_bytes(tool_dir.file("tool-info")).find("Version: 1.2.0"),
            std::string::npos);
}

}  // namespace
}  // namespace korvane::updater
