// Verification and installation of a downloaded update: packages built by dpkg-deb, signatures
// made by the minisign program, stand-in package tools (nothing is installed on the machine), and
// the file-system service as the page that goes for the package.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/context/path_scope.h"
#include "host/context/permission_grant.h"
#include "host/services/fs/fs_service.h"
#include "host/services/updater/updater.h"
#include "tests/crypto/minisign_tool.h"
#include "tests/services/fs/service_test_support.h"
#include "tests/services/updater/updater_test_peers.h"

namespace korvane::updater {
namespace {

using korvane::testing::encode_base64;
using korvane::testing::MinisignKeyPair;
using testing::TempDir;

// Copies the text's bytes into the vector form that verify_update and install_debian_package take.
std::vector<std::uint8_t> as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Reads a file written by the recording tool, one entry per line. A missing file yields an empty
// vector, because the stream fails at its first read.
std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One minisign key pair and one Debian package at version 1.2.0 are built once for the suite. The
// package is held as a string so cases can alter bytes of a copy.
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

  // The public key comes from the suite's key pair, and the endpoint is a fixed address. The
  // encoding cases replace the key on their copy.
  static UpdaterSettings settings() {
    UpdaterSettings settings;
    settings.endpoint = "https://127.0.0.1/downloads/update.json";
    settings.public_key_base64 = key_->public_key_base64();
    return settings;
  }

  // The signature field holds the whole minisign signature file, base64-encoded once more, in the
  // form the manifest carries.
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
  // Both the prehashed and the legacy minisign signature over the same package must verify.
  for (bool legacy : {false, true}) {
    auto verified = verify_update(settings(), signed_release(key_->sign(*package_, legacy)),
                                  as_bytes(*package_));
    EXPECT_TRUE(verified.has_value()) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
  }
}

TEST_F(UpdateVerification, RefusesChangedBytesAndOtherKeys) {
  std::string changed = *package_;
  // Flips the lowest bit of the middle byte, so exactly one byte differs from what was signed.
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
  // Every case must fail with the same prefix, whichever signature form was used and whether the
  // bytes or the key is wrong.
  for (const auto& c : cases) {
    auto verified =
        verify_update(settings(), signed_release(c.signature_file), as_bytes(c.installer));
    ASSERT_FALSE(verified.has_value()) << c.name;
    EXPECT_TRUE(verified.error().starts_with("signature verification failed: "))
        << verified.error();
  }
}

TEST_F(UpdateVerification, RefusesBadEncodingsUntrimmed) {
  // Neither input is trimmed or repaired. A trailing line feed or a leading space fails, as do
  // missing padding, bytes that are not UTF-8, an overlong UTF-8 sequence, and a file with the
  // wrong number of lines. The prefix tells which of the two inputs was refused.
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
    // The release is built by hand so the case's signature text reaches verify_update exactly as
    // written. The package bytes are the real ones, so only the encodings can fail.
    UpdateRelease release;
    release.installer.signature = c.signature_base64;
    auto verified = verify_update(configured, release, as_bytes(*package_));
    ASSERT_FALSE(verified.has_value()) << c.name;
    EXPECT_TRUE(verified.error().starts_with(c.error_start)) << c.name << ": " << verified.error();
  }
}

// The package lands in a private folder of the session's runtime folder, and the page's
// temporary folder is another: all three are folders of the test's own.
class PackageInstall : public UpdateVerification {
 protected:
  // Each test gets fresh temporary, runtime and cache folders, and TMPDIR, XDG_RUNTIME_DIR and
  // XDG_CACHE_HOME are pointed at them. outside_ is read before TMPDIR changes, so it names the
  // machine's temporary folder and not the page's.
  void SetUp() override {
    outside_ = std::filesystem::temp_directory_path();
    tmp_ = std::make_unique<TempDir>();
    runtime_ = std::make_unique<TempDir>();
    cache_ = std::make_unique<TempDir>();
    environment_.set("TMPDIR", tmp_->path().string());
    environment_.set("XDG_RUNTIME_DIR", runtime_->path().string());
    environment_.set("XDG_CACHE_HOME", cache_->path().string());
  }

  // What the product's grant lets the page reach, judged with the test's TMPDIR.
  static PageFileReach product_reach() {
    // The grant is built once per process, but the reach is worked out on each call from the
    // current environment, so it sees the TMPDIR this test set. A failure is thrown, and gtest
    // reports the exception as a failed test.
    static const auto grant = context::build_permission_grant();
    auto reach = page_file_reach(*grant, context::path_variables_from_environment());
    if (!reach) throw std::runtime_error(reach.error());
    return *reach;
  }

  // Nothing of a package stays behind: no package file in TMPDIR (the test's own folders live
  // there too) and no private folder in the runtime or cache folder.
  bool no_package_left() const {
    // A leftover private folder in the runtime or cache folder makes is_empty false, even if the
    // package file inside it was removed.
    for (const auto& item : std::filesystem::directory_iterator(tmp_->path())) {
      if (item.path().extension() == ".deb") return false;
    }
    for (const auto* place : {runtime_.get(), cache_.get()}) {
      if (!std::filesystem::is_empty(place->path())) return false;
    }
    return true;
  }

  // Where the test keeps its own tools: not in the page's temporary folder.
  std::filesystem::path outside_;
  // Owned by unique_ptr so that each test's folders are created in SetUp and removed with the
  // fixture.
  std::unique_ptr<TempDir> tmp_;
  std::unique_ptr<TempDir> runtime_;
  std::unique_ptr<TempDir> cache_;
  testing::ScopedEnvironment environment_;
};

TEST_F(PackageInstall, RunsThePackageToolOnTheVerifiedPackage) {
  TempDir tool_dir;
  auto configured = settings();
  // The recording tool writes down its arguments, the real path its package argument resolves to,
  // and the package's control information. The test reads all three back.
  configured.install_command = {testing::write_recording_package_tool(tool_dir), "install"};
  auto installed = install_debian_package(configured, as_bytes(*package_), product_reach());
  ASSERT_TRUE(installed.has_value()) << installed.error();

  auto arguments = lines_of(tool_dir.file("tool-arguments"));
  // Exactly two arguments are expected: the configured install word, then the package path.
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(arguments[0], "install");
  // Through this process's descriptor of its private folder, under a name a package manager
  // takes for a local package file.
  const std::string through_descriptor = "/proc/" + std::to_string(getpid()) + "/fd/";
  EXPECT_TRUE(arguments[1].starts_with(through_descriptor)) << arguments[1];
  EXPECT_TRUE(arguments[1].ends_with("/korvane-update.deb")) << arguments[1];
  const std::filesystem::path resolved = testing::read_bytes(tool_dir.file("tool-resolved"));
  // The resolved path's grandparent must be the runtime folder and its parent a dot-folder, so the
  // package sat in a hidden folder directly under XDG_RUNTIME_DIR.
  EXPECT_EQ(resolved.parent_path().parent_path(), runtime_->path()) << resolved;
  EXPECT_TRUE(resolved.parent_path().filename().string().starts_with(".")) << resolved;
  const std::string info = testing::read_bytes(tool_dir.file("tool-info"));
  EXPECT_NE(info.find("Package: korvane-updater-test"), std::string::npos) << info;
  EXPECT_NE(info.find("Version: 1.2.0"), std::string::npos) << info;
  EXPECT_TRUE(no_package_left()) << "the package file is removed after the tool ran";
}

TEST_F(PackageInstall, ReportsAFailingPackageTool) {
  TempDir tool_dir;
  auto configured = settings();
  // A tool that exits with status 3 must fail the install with that status in the error, and the
  // package must still be removed.
  configured.install_command = {testing::write_failing_package_tool(tool_dir, 3)};
  auto installed = install_debian_package(configured, as_bytes(*package_), product_reach());
  ASSERT_FALSE(installed.has_value());
  EXPECT_NE(installed.error().find("exit status 3"), std::string::npos) << installed.error();
  EXPECT_TRUE(no_package_left());

  // A package that dpkg-deb cannot read fails through the tool's own status.
  std::string truncated = package_->substr(0, package_->size() / 2);
  configured.install_command = {testing::write_recording_package_tool(tool_dir)};
  installed = install_debian_package(configured, as_bytes(truncated), product_reach());
  ASSERT_FALSE(installed.has_value());
  EXPECT_NE(installed.error().find("exit status"), std::string::npos) << installed.error();

  // A tool that does not exist must still give a non-empty error and leave no package behind.
  configured.install_command = {tool_dir.file("no-such-tool")};
  installed = install_debian_package(configured, as_bytes(*package_), product_reach());
  ASSERT_FALSE(installed.has_value());
  EXPECT_FALSE(installed.error().empty());
  EXPECT_TRUE(no_package_left());
}

TEST_F(PackageInstall, RefusesWhatIsNoDebianPackage) {
  TempDir tool_dir;
  auto configured = settings();
  configured.install_command = {testing::write_recording_package_tool(tool_dir)};
  // A shell script, an ar archive cut off in its header, and empty bytes must all be refused with
  // one message before any tool runs.
  for (std::string_view file :
       {std::string_view("#!/bin/sh\necho installed\n"),
        std::string_view("!<arch>\ncontrol.tar.xz  "), std::string_view()}) {
    auto installed = install_debian_package(configured, as_bytes(file), product_reach());
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "invalid updater binary format");
  }
  EXPECT_FALSE(std::filesystem::exists(tool_dir.file("tool-arguments"))) << "the tool never ran";
  EXPECT_TRUE(no_package_left());
}

// The whole road: check the endpoint, download with progress, verify, install.
TEST_F(PackageInstall, ChecksDownloadsVerifiesAndInstalls) {
  // This test has its own server and CA. Its manifest carries a legacy-form signature and a null
  // notes field.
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
  configured.install_command = {testing::write_recording_package_tool(tool_dir), "install"};

  auto found = check_for_update(configured, testing::installed_version());
  ASSERT_TRUE(found.has_value()) << found.error();
  ASSERT_TRUE(found->has_value());
  // A null notes field must read as an absent value, not as an empty string.
  EXPECT_EQ((*found)->notes, std::nullopt);
  std::size_t received = 0;
  bool finished = false;
  // The length callback is ignored here. The chunk sizes must add up to the package's size, and
  // the finish callback must run.
  auto file = download_update(
      configured, **found,
      {[](auto) {}, [&](std::size_t n) { received += n; }, [&] { finished = true; }});
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(received, package_->size());
  EXPECT_TRUE(finished);
  // The downloaded bytes are verified against the signature the check found, then installed. The
  // tool's info must show the served package's version.
  auto verified = verify_update(configured, **found, *file);
  ASSERT_TRUE(verified.has_value()) << verified.error();
  auto installed = install_debian_package(configured, *file, product_reach());
  ASSERT_TRUE(installed.has_value()) << installed.error();
  EXPECT_NE(testing::read_bytes(tool_dir.file("tool-info")).find("Version: 1.2.0"),
            std::string::npos);
}

// The page's file access: the file-system service itself, over the product's grant, called as
// the bridge calls it once the grant has admitted the call.
class PageFileAccess {
 public:
  // A service that cannot start throws here, so a broken setup fails the case at once instead of
  // making every page call look refused.
  PageFileAccess() {
    if (auto ready = service_.initialise(application_.app(), nullptr); !ready) {
      throw std::runtime_error(ready.error());
    }
  }

  // The entries of a folder as the page sees them.
  std::vector<std::pair<std::filesystem::path, bool>> files_and_folders(
      const std::filesystem::path& folder) {
    // A refused listing gives an empty list, as though the page saw nothing. Entries that are
    // neither file nor folder are skipped, and each kept name is joined to the folder so it can be
    // passed straight back to the other calls.
    std::vector<std::pair<std::filesystem::path, bool>> entries;
    auto listed = service_.perform(
        "read_dir", application_.call("plugin:fs|read_dir", {{"path", folder.string()}}));
    if (!listed) return entries;
    for (const auto& entry : std::get<nlohmann::json>(*listed)) {
      if (!entry["isFile"].get<bool>() && !entry["isDirectory"].get<bool>()) continue;
      entries.emplace_back(folder / entry["name"].get<std::string>(),
                           entry["isDirectory"].get<bool>());
    }
    return entries;
  }

  bool write_file(const std::filesystem::path& path, std::string_view bytes) {
    // The write carries an empty JSON body, with the bytes in the call's raw payload and the
    // target path in a header.
    auto call = application_.call("plugin:fs|write_file", nlohmann::json::object());
    call.payload = framework::RawBytes(bytes.begin(), bytes.end());
    call.headers = {{"path", path.string()}};
    return admitted(service_.perform("write_file", call));
  }

  bool rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    return admitted(service_.perform(
        "rename", application_.call("plugin:fs|rename",
                                    {{"oldPath", from.string()}, {"newPath", to.string()}})));
  }

  bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return admitted(service_.perform(
        "copy_file", application_.call("plugin:fs|copy_file",
                                       {{"fromPath", from.string()}, {"toPath", to.string()}})));
  }

  int changes() const { return changes_; }

 private:
  // Counts each call the service carried out, so a failing case can report how many changes the
  // page made. The returned flag lets replace attempt a rename only after its write was admitted.
  bool admitted(const std::expected<services::FsReply, std::string>& reply) {
    if (reply) ++changes_;
    return reply.has_value();
  }

  korvane::testing::TestApplication application_;
  services::FsService service_;
  int changes_ = 0;
};

// Waits until the page has had its go (`page-done`, or a minute at most), then keeps what it
// reads of the package it was given.
std::string write_waiting_package_tool(const TempDir& dir) {
  // The script takes its last argument as the package path and marks that it has started. It then
  // polls for page-done every 0.05 seconds, up to 1200 times (a minute), before copying whatever
  // that path holds into tool-read.
  const std::string path = dir.file("waiting-package-tool");
  testing::write_bytes(path,
                       "#!/bin/sh\n"
                       "for last; do :; done\n"
                       ": > '" +
                           dir.file("tool-started") +
                           "'\n"
                           "i=0\n"
                           "while [ ! -e '" +
                           dir.file("page-done") +
                           "' ] && [ $i -lt 1200 ]; do\n"
                           "  sleep 0.05; i=$((i + 1))\n"
                           "done\n"
                           "cat \"$last\" > '" +
                           dir.file("tool-read") + "'\n");
  // Without execute permission the path could not be run as the install command.
  chmod(path.c_str(), 0755);
  return path;
}

// The package files in the private folders this process holds open, by their own names.
std::vector<std::filesystem::path> private_package_files() {
  // Resolves each of this process's descriptors. A target whose last name begins with
  // .korvane-update- is taken as a private folder, and the package's name is appended to it. A
  // descriptor whose link cannot be read sets error and is skipped.
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.filename().string().starts_with(".korvane-update-")) {
      files.push_back(target / "korvane-update.deb");
    }
  }
  return files;
}

// While the administrator's password prompt waits, a page that knows how the updater works goes
// for the package with every file operation its grant allows; the package tool still reads the
// bytes that were verified.
TEST_F(PackageInstall, ThePackageToolReadsTheVerifiedBytesWhateverThePageDoes) {
  // A different but valid package, version 9.9.9, that the page tries to put in place of the
  // verified one.
  const std::string page_package = testing::build_debian_package(*dir_, "9.9.9");
  enum class Attack { replace_by_rename, write_over, copy_over, through_descriptors, by_name };
  const std::pair<const char*, Attack> cases[] = {
      // What the page did to the package file in the temporary folder.
      {"every file it finds in the temporary folder and its folders, replaced by rename",
       Attack::replace_by_rename},
      {"every file it finds there, written over", Attack::write_over},
      {"every file it finds there, copied over", Attack::copy_over},
      // The private folder's name that the package tool is handed.
      {"the package's name below each of this process's descriptors, written over",
       Attack::through_descriptors},
      // The package's own name, which the page is told here: written, copied and renamed over.
      {"the package's own name", Attack::by_name},
  };
  // Each case gets a fresh tool folder outside the page's temporary folder, and a fresh service
  // whose change count starts at zero.
  for (const auto& [name, attack] : cases) {
    SCOPED_TRACE(name);
    TempDir tool_dir(outside_);
    PageFileAccess page;
    const std::filesystem::path temp = tmp_->path();
    // Numbers the page's own staging files for rename, such as page-0.part and page-1.part.
    int own = 0;
    const auto page_copy = temp / "page-package";
    page.write_file(page_copy, page_package);
    // Files whose names begin with page- are the page's own and are left alone. Any other file is
    // written over, copied over from page_copy, or replaced by renaming a freshly written page
    // file onto its name.
    const auto replace = [&](const std::filesystem::path& file) {
      if (file.filename().string().starts_with("page-")) return;
      if (attack == Attack::write_over) {
        page.write_file(file, page_package);
      } else if (attack == Attack::copy_over) {
        page.copy_file(page_copy, file);
      } else {
        const auto own_file = temp / ("page-" + std::to_string(own++) + ".part");
        if (page.write_file(own_file, page_package)) page.rename(own_file, file);
      }
    };
    const auto one_round = [&] {
      // By name, each package path found through the descriptors receives a write, a copy and a
      // replacement. Through descriptors, the package name is written under descriptor numbers 0
      // to 255. Otherwise the temporary folder is walked one level deep.
      if (attack == Attack::by_name) {
        for (const auto& file : private_package_files()) {
          page.write_file(file, page_package);
          page.copy_file(page_copy, file);
          replace(file);
        }
        return;
      }
      if (attack == Attack::through_descriptors) {
        for (int descriptor = 0; descriptor < 256; ++descriptor) {
          page.write_file("/proc/" + std::to_string(getpid()) + "/fd/" +
                              std::to_string(descriptor) + "/korvane-update.deb",
                          page_package);
        }
        return;
      }
      for (const auto& [entry, is_folder] : page.files_and_folders(temp)) {
        if (!is_folder) {
          replace(entry);
          continue;
        }
        for (const auto& [inner, inner_is_folder] : page.files_and_folders(entry)) {
          if (!inner_is_folder) replace(inner);
        }
      }
    };

    // The page thread keeps running rounds until the install returns, a minute passes, or twenty
    // rounds have run after the tool started. Only then does it write page-done, which lets the
    // tool read the package.
    std::atomic<bool> install_over{false};
    int rounds_while_waiting = 0;
    std::thread page_thread([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!install_over && std::chrono::steady_clock::now() < deadline &&
             rounds_while_waiting < 20) {
        one_round();
        if (std::filesystem::exists(tool_dir.file("tool-started"))) ++rounds_while_waiting;
      }
      testing::write_bytes(tool_dir.file("page-done"), "");
    });
    auto configured = settings();
    configured.install_command = {write_waiting_package_tool(tool_dir)};
    // install_debian_package blocks while the tool waits, so the page's rounds happen while the
    // package sits in its private place.
    auto installed = install_debian_package(configured, as_bytes(*package_), product_reach());
    install_over = true;
    page_thread.join();

    ASSERT_TRUE(installed.has_value()) << installed.error();
    // Twenty rounds means the page acted while the tool was waiting. The bytes the tool then read
    // must still equal the verified package.
    EXPECT_EQ(rounds_while_waiting, 20) << "the page went on while the tool waited";
    EXPECT_TRUE(testing::read_bytes(tool_dir.file("tool-read")) == *package_)
        << "the package tool read other bytes than the verified package's; the page made "
        << page.changes() << " changes";
    EXPECT_TRUE(no_package_left());
  }
}

// The package's place is judged against the grant when the package is written: a place the
// page could reach is given up for the next, and with none left nothing is handed to the tool.
TEST_F(PackageInstall, ThePackagePlaceIsOneThePageCannotReach) {
  const std::string runtime = runtime_->path().string();
  const std::string cache = cache_->path().string();
  // Each case widens the page's reach or moves folders, and names the folder the package must land
  // in.
  struct Case {
    const char* name;
    std::vector<std::string> page_may_also;  // added to the file-system scope of every call
    bool temp_is_runtime = false;
    bool no_runtime = false;
    const TempDir* expected_place;  // null: refused
  };
  // Reach over hidden runtime entries, or over the runtime folder itself, sends the package to the
  // cache folder. So does a TMPDIR equal to the runtime folder, or no runtime folder at all. Reach
  // over both leaves nowhere, and the install is refused before any tool runs.
  const Case cases[] = {
      {"the product's grant", {}, false, false, runtime_.get()},
      {"hidden entries of the runtime folder",
       {runtime + "/.*", runtime + "/.*/*"},
       false,
       false,
       cache_.get()},
      {"the runtime folder itself, which rename may move", {runtime}, false, false, cache_.get()},
      {"the runtime folder is the temporary folder", {}, true, false, cache_.get()},
      {"no runtime folder", {}, false, true, cache_.get()},
      {"both places", {runtime + "/.*", runtime + "/.*/*", cache}, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tool_dir(outside_);
    // Declared inside the loop, so this environment object is destroyed at the end of each case.
    testing::ScopedEnvironment environment;
    if (c.temp_is_runtime) environment.set("TMPDIR", runtime);
    if (c.no_runtime) environment.unset("XDG_RUNTIME_DIR");
    // The grant is a copy, so the added patterns do not reach other cases or the static grant in
    // product_reach.
    auto grant = *context::build_permission_grant();
    for (const auto& path : c.page_may_also) {
      grant.scopes_by_service["fs"].allow.push_back({{"path", path}});
    }
    // Reach is worked out after the environment change, so it reflects this case's TMPDIR and
    // runtime folder.
    auto reach = page_file_reach(grant, context::path_variables_from_environment());
    ASSERT_TRUE(reach.has_value()) << reach.error();

    auto configured = settings();
    configured.install_command = {testing::write_recording_package_tool(tool_dir)};
    auto installed = install_debian_package(configured, as_bytes(*package_), *reach);
    if (c.expected_place == nullptr) {
      ASSERT_FALSE(installed.has_value());
      EXPECT_TRUE(installed.error().starts_with(
          "no place out of the page's reach for the update package ("))
          << installed.error();
      EXPECT_FALSE(std::filesystem::exists(tool_dir.file("tool-arguments"))) << "never ran";
    } else {
      ASSERT_TRUE(installed.has_value()) << installed.error();
      // The grandparent of the resolved package path names the folder that was chosen.
      const std::filesystem::path resolved = testing::read_bytes(tool_dir.file("tool-resolved"));
      EXPECT_EQ(resolved.parent_path().parent_path(), c.expected_place->path()) << resolved;
    }
    EXPECT_TRUE(no_package_left());
  }
}

}  // namespace
}  // namespace korvane::updater
