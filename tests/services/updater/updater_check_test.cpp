// The updater's check and download against a real HTTPS server on 127.0.0.1 whose certificate
// comes from a test CA made by openssl in the test.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/context/package_details.h"
#include "host/services/updater/updater.h"
#include "tests/services/updater/updater_test_peers.h"

namespace korvane::updater {
namespace {

using nlohmann::json;
using testing::TempDir;
using testing::UpdateServer;

// The installed version as the updater compares it, its text, and a later version's text all come
// from the shared test peers, so the ordering cases follow whatever version the peers name as
// installed.
const context::SemanticVersion kInstalled = testing::installed_version();
const std::string kInstalledText = testing::installed_version_text();
const std::string kLater = testing::later_version_text();

// Every test in the suite shares one temporary folder, one test CA and one HTTPS update server.
// Each test serves its own files from the server's root folder under fresh names, then reads back
// what the server logged of each request.
class UpdaterOverHttps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("http_proxy");
    unsetenv("https_proxy");
    unsetenv("all_proxy");
    unsetenv("HTTPS_PROXY");
    unsetenv("ALL_PROXY");
    dir_ = new TempDir();
    std::filesystem::create_directories(dir_->path() / "root");
    authority_ = new testing::TestAuthority(testing::make_test_authority(*dir_, "updates"));
    server_ = new UpdateServer(dir_->path() / "root", *authority_, dir_->path() / "requests.log");
  }
  // Objects are deleted in reverse order of creation: the server before the authority it was
  // given, and last the folder that holds all their files.
  static void TearDownTestSuite() {
    delete server_;
    delete authority_;
    delete dir_;
  }

  // A served file under a name of its own, so that cases do not see each other's files.
  static std::string serve(std::string_view contents) {
    // The counter is shared by every call in the process, so names run file-0, file-1 and so on. A
    // manifest served for one case is therefore never overwritten by a later case.
    static std::atomic<int> counter{0};
    const std::string name = "file-" + std::to_string(counter++);
    testing::write_bytes(dir_->path() / "root" / name, contents);
    return name;
  }

  // Only the endpoint and the test CA's certificate are set. Every other setting keeps its
  // default, so tests that need more set it on the returned copy.
  static UpdaterSettings settings_for(const std::string& endpoint_path) {
    UpdaterSettings settings;
    settings.endpoint = server_->url(endpoint_path);
    settings.trust_file = authority_->ca_certificate;
    return settings;
  }

  // The notes and publication time are fixed, but the platforms object is passed in so a case can
  // omit, rename or add entries.
  static json manifest(const std::string& version, json platforms) {
    return {{"version", version},
            {"notes", "Faster start"},
            {"pub_date", "2025-06-01T10:00:00Z"},
            {"platforms", std::move(platforms)}};
  }

  // Builds a single platform entry under the linux-x86_64 key, with the given URL and a fixed
  // signature text.
  static json linux_entry(const std::string& url) {
    return {{"linux-x86_64", {{"url", url}, {"signature", "c2ln"}}}};
  }

  // Matches the exact path with its query, as the updater sent it. Tests check that the count is
  // one, so a repeated or second fetch of the same path would show up.
  static std::vector<json> requests_for(const std::string& path) {
    std::vector<json> found;
    for (auto& request : server_->requests()) {
      if (request["path"] == path) found.push_back(request);
    }
    return found;
  }

  // These are raw pointers because gtest's suite hooks are static. They point to live objects only
  // between SetUpTestSuite and TearDownTestSuite, and are null outside that span.
  static TempDir* dir_;
  static testing::TestAuthority* authority_;
  static UpdateServer* server_;
};

TempDir* UpdaterOverHttps::dir_ = nullptr;
testing::TestAuthority* UpdaterOverHttps::authority_ = nullptr;
UpdateServer* UpdaterOverHttps::server_ = nullptr;

// The manifest version carries a leading v, yet the release's version must print as the bare later
// text.
TEST_F(UpdaterOverHttps, NewerReleaseIsFoundWithItsDetails) {
  const json document = manifest("v" + kLater, linux_entry("https://a.test/k.deb?v=2"));
  const std::string name = serve(document.dump());
  // The endpoint is requested exactly as configured, its query included.
  auto found = check_for_update(settings_for("/" + name + "?channel=stable"), kInstalled);
  // The outer expected says whether the fetch and parse succeeded. The inner optional says whether
  // a newer release exists. Both must hold before the release can be read.
  ASSERT_TRUE(found.has_value()) << found.error();
  ASSERT_TRUE(found->has_value());
  const UpdateRelease& release = **found;
  EXPECT_EQ(context::to_string(release.version), kLater);
  EXPECT_EQ(release.notes, "Faster start");
  EXPECT_EQ(release.pub_date, "2025-06-01T10:00:00Z");
  EXPECT_EQ(release.installer.url, "https://a.test/k.deb?v=2");
  // raw_manifest must equal the whole served document, so fields beyond the known ones are kept as
  // well.
  EXPECT_EQ(release.raw_manifest, document);

  auto requests = requests_for("/" + name + "?channel=stable");
  // One request shows the endpoint was fetched once, and with the path and query it was configured
  // with.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["accept"], "application/json");
  // The user agent names the updater service and the program's one version.
  EXPECT_EQ(requests[0]["user_agent"],
            "korvane-updater/" + std::string(context::app_version_text()));
}

// Holds one manifest version, its platforms object, and whether check_for_update must report that
// release as newer than kInstalled.
struct OutcomeCase {
  const char* name;
  std::string version;
  json platforms;
  bool newer;
};

// A complete platform entry that the ordering cases place under different platform keys.
const json kEntry = {{"url", "https://a.test/k.deb"}, {"signature", "c2ln"}};

TEST_F(UpdaterOverHttps, CheckComparesWithTheInstalledVersion) {
  // The expected results are: the installed text with +2 appended is newer, a pre-release of the
  // later version is newer, and a pre-release of the installed version is not. The last case
  // expects an entry under the linux-x86_64-deb key alone to be enough.
  const OutcomeCase cases[] = {
      OutcomeCase{"SameVersion", kInstalledText, {{"linux-x86_64", kEntry}}, false},
      OutcomeCase{
          "OlderVersion", testing::earlier_version_text(), {{"linux-x86_64", kEntry}}, false},
      OutcomeCase{"NewerBuildMetadata", kInstalledText + "+2", {{"linux-x86_64", kEntry}}, true},
      OutcomeCase{"PreReleaseOfNextVersion", kLater + "-beta", {{"linux-x86_64", kEntry}}, true},
      OutcomeCase{"PreReleaseOfInstalledVersion",
                  kInstalledText + "-rc.1",
                  {{"linux-x86_64", kEntry}},
                  false},
      OutcomeCase{"OnlyThePackageKindEntry", kLater, {{"linux-x86_64-deb", kEntry}}, true}};
  // Each case serves its own file, so an earlier manifest cannot answer a later check.
  // SCOPED_TRACE names the case that failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = serve(manifest(c.version, c.platforms).dump());
    auto found = check_for_update(settings_for("/" + name), kInstalled);
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->has_value(), c.newer);
  }
}

// Describes one way the check must fail, and the error text that failure must produce.
struct FailureCase {
  const char* name;
  std::string path_or_body;  // a path of the server when it begins with "/", else a served body
  std::string error;         // the whole text when `exact`, else a part of it
  bool exact = false;
};

TEST_F(UpdaterOverHttps, CheckFailsWithTheFault) {
  // Every non-success status, 304 included, must give the same fixed message. A body the JSON
  // reader rejects, including an empty one, must give an error that mentions decoding. A missing
  // own entry must fail even at the installed version, and an unsigned entry must fail even when
  // it belongs to another platform.
  const FailureCase cases[] = {
      FailureCase{"NotFound", "/status/404", "Could not fetch a valid release JSON from the remote",
                  true},
      FailureCase{"ServerError", "/status/500",
                  "Could not fetch a valid release JSON from the remote", true},
      FailureCase{"Redirection", "/status/304",
                  "Could not fetch a valid release JSON from the remote", true},
      FailureCase{"BodyIsNoJson", "<html>maintenance</html>", "decoding"},
      FailureCase{"EmptyBody", "", "decoding"},
      FailureCase{"InvalidManifest", R"({"version":"1.2.0","pub_date":"soon","platforms":{}})",
                  "invalid value for `pub_date`: "},
      FailureCase{
          "SameVersionWithoutOwnEntry",
          R"({"version":")" + kInstalledText +
              R"(","platforms":{"darwin-aarch64":{"url":"https://a.test/m","signature":"c2ln"}}})",
          "linux-x86_64"},
      FailureCase{
          "OtherEntryWithoutSignature",
          R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://a.test/k","signature":"c2ln"},)"
          R"("windows-x86_64":{"url":"https://a.test/w"}}})",
          "windows-x86_64"},
      // An unknown field may hold anything, but not a nesting that would overflow a stack.
      FailureCase{"FieldNestedAMillionLevels",
                  R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://a.test/k",)"
                  R"("signature":"c2ln"}},"extra":)" +
                      std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}",
                  "error decoding response body: JSON nested deeper than 512 levels", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A leading slash picks a server path such as /status/404. Anything else, the empty body
    // included, is served as a file under a fresh name.
    const std::string path =
        c.path_or_body.starts_with("/") ? c.path_or_body : "/" + serve(c.path_or_body);
    auto found = check_for_update(settings_for(path), kInstalled);
    ASSERT_FALSE(found.has_value());
    // Only the status and nesting cases compare the whole message. The others require just that
    // the error contain the given text.
    if (c.exact) {
      EXPECT_EQ(found.error(), c.error);
    } else {
      EXPECT_NE(found.error().find(c.error), std::string::npos) << found.error();
    }
  }
}

// What the nesting limit must not refuse: real manifests, brackets in their texts, and unknown
// fields nested up to the limit.
TEST_F(UpdaterOverHttps, NestingUpToTheLimitIsRead) {
  // A valid manifest left open after the platforms object, so each case appends one more field and
  // the closing brace.
  const std::string entry = R"({"version":")" + kLater +
                            R"(","platforms":{"linux-x86_64":{"url":"https://a.test/k",)"
                            R"("signature":"c2ln"}},)";
  // The notes hold 100,000 open brackets inside a string, and these must not count as nesting. In
  // the second case, 511 arrays inside the top-level object make exactly the 512 levels that the
  // million-level failure case names as the limit.
  const std::pair<const char*, std::string> cases[] = {
      {"NotesFullOfBrackets", entry + R"("notes":")" + std::string(100'000, '[') + R"("})"},
      // The manifest object and the field's own arrays make 512 levels.
      {"FieldAtTheLimit",
       entry + R"("extra":)" + std::string(511, '[') + std::string(511, ']') + "}"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    auto found = check_for_update(settings_for("/" + serve(body)), kInstalled);
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ(context::to_string((*found)->version), kLater);
  }
}

// The server's /status/204 path replies with no content. This must count as success with no
// release, so the outer expected holds a value and the inner optional is empty.
TEST_F(UpdaterOverHttps, NoContentMeansNoUpdate) {
  auto found = check_for_update(settings_for("/status/204"), kInstalled);
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_FALSE(found->has_value());
}

TEST_F(UpdaterOverHttps, ServerOutsideTheTrustedAnchorsIsRefused) {
  const std::string name = serve(manifest(kLater, linux_entry("https://a.test/k.deb")).dump());
  // The server's certificate was issued by the suite's CA, but the updater is told to accept only
  // a second CA made in its own folder. The handshake must fail, and the error must name the
  // endpoint.
  TempDir other;
  const auto other_authority = testing::make_test_authority(other, "other");
  auto settings = settings_for("/" + name);
  settings.trust_file = other_authority.ca_certificate;
  auto found = check_for_update(settings, kInstalled);
  ASSERT_FALSE(found.has_value());
  EXPECT_NE(found.error().find(settings.endpoint), std::string::npos) << found.error();

  settings.trust_file.clear();  // the system's store does not hold the test CA either
  EXPECT_FALSE(check_for_update(settings, kInstalled).has_value());
}

// What the download reports, in order.
using Event = std::variant<std::optional<std::uint64_t>, std::size_t, std::monostate>;

// The three callbacks append, in order: the announced length (empty when the server sent none),
// each chunk's size, and a monostate at the finish. The lambdas capture this, so the recorder must
// outlive the download call.
struct RecordedDownload {
  std::vector<Event> events;
  DownloadEvents callbacks() {
    return {[this](std::optional<std::uint64_t> length) { events.emplace_back(length); },
            [this](std::size_t chunk) { events.emplace_back(chunk); },
            [this]() { events.emplace_back(std::monostate{}); }};
  }
};

// Only the installer's address and a signature text are filled in, because the download tests need
// nothing else from the release.
UpdateRelease release_at(const std::string& url) {
  UpdateRelease release;
  release.installer = {url, "c2ln"};
  return release;
}

// Checks the shape start, chunks, finish. For example, {length 307200, 16384, ..., monostate}
// passes only if every middle event is a nonzero chunk size and the chunks sum to total, so a
// dropped or doubled chunk fails. At least three events means at least one chunk.
void expect_started_progress_finished(const std::vector<Event>& events,
                                      std::optional<std::uint64_t> content_length,
                                      std::size_t total) {
  ASSERT_GE(events.size(), 3u);
  ASSERT_TRUE(std::holds_alternative<std::optional<std::uint64_t>>(events.front()));
  EXPECT_EQ(std::get<std::optional<std::uint64_t>>(events.front()), content_length);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(events.back()));
  std::size_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_TRUE(std::holds_alternative<std::size_t>(events[i])) << "event " << i;
    EXPECT_GT(std::get<std::size_t>(events[i]), 0u);
    received += std::get<std::size_t>(events[i]);
  }
  EXPECT_EQ(received, total);
}

// Bytes vary with their position, so a reordered or misplaced chunk changes the content. Byte 0 is
// 7, byte 1 is 138, and byte 2 is 269 % 251 = 18.
std::string installer_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

// The package URL is given in full, with its own query, apart from the endpoint; settings_for("/")
// only supplies the CA.
TEST_F(UpdaterOverHttps, DownloadReportsStartedProgressAndFinished) {
  const std::string contents = installer_bytes(300 * 1024);
  const std::string name = serve(contents);
  RecordedDownload recorded;
  auto file = download_update(settings_for("/"), release_at(server_->url("/" + name + "?v=2")),
                              recorded.callbacks());
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(std::string(file->begin(), file->end()), contents);
  expect_started_progress_finished(recorded.events, contents.size(), contents.size());
  EXPECT_GT(recorded.events.size(), 3u) << "a file of this size arrives in several pieces";

  auto requests = requests_for("/" + name + "?v=2");
  ASSERT_EQ(requests.size(), 1u);
  // The download asks for octet-stream where the check asked for JSON. Its user agent must still
  // contain the word updater.
  EXPECT_EQ(requests[0]["accept"], "application/octet-stream");
  EXPECT_NE(requests[0]["user_agent"].get<std::string>().find("updater"), std::string::npos);
}

// The server's /chunked/ path sends the file without Content-Length. The start event must then
// hold an empty optional, while the chunks still sum to the file's size.
TEST_F(UpdaterOverHttps, DownloadWithoutContentLengthStartsWithNoLength) {
  const std::string contents = installer_bytes(20 * 1024);
  const std::string name = serve(contents);
  RecordedDownload recorded;
  auto file = download_update(settings_for("/"), release_at(server_->url("/chunked/" + name)),
                              recorded.callbacks());
  ASSERT_TRUE(file.has_value()) << file.error();
  EXPECT_EQ(file->size(), contents.size());
  expect_started_progress_finished(recorded.events, std::nullopt, contents.size());
}

// An error status must fail with the status text in the message, before any callback runs, so
// nothing records a start.
TEST_F(UpdaterOverHttps, DownloadFailureNamesTheStatus) {
  for (auto [path, text] : {std::pair{"/status/404", "404 Not Found"},
                            std::pair{"/status/503", "503 Service Unavailable"}}) {
    RecordedDownload recorded;
    auto file =
        download_update(settings_for("/"), release_at(server_->url(path)), recorded.callbacks());
    ASSERT_FALSE(file.has_value()) << path;
    EXPECT_EQ(file.error(), std::string("Download request failed with status: ") + text);
    EXPECT_TRUE(recorded.events.empty()) << "nothing started for " << path;
  }
}

// The server's /truncated/ path cuts the body short. The error must name the URL. A start and some
// chunks may already be recorded, but the last event must not be the finish.
TEST_F(UpdaterOverHttps, DownloadCutShortFailsWithoutFinishing) {
  const std::string contents = installer_bytes(64 * 1024);
  const std::string name = serve(contents);
  RecordedDownload recorded;
  auto file = download_update(settings_for("/"), release_at(server_->url("/truncated/" + name)),
                              recorded.callbacks());
  ASSERT_FALSE(file.has_value());
  EXPECT_NE(file.error().find("/truncated/" + name), std::string::npos) << file.error();
  ASSERT_FALSE(recorded.events.empty());
  EXPECT_FALSE(std::holds_alternative<std::monostate>(recorded.events.back()));
}

// The server's /huge-length path announces 10^15 bytes. The start callback must receive that
// number unchanged, and the download must fail.
TEST_F(UpdaterOverHttps, HugeAnnouncedLengthIsNotReservedUpFront) {
  RecordedDownload recorded;
  auto file = download_update(settings_for("/"), release_at(server_->url("/huge-length")),
                              recorded.callbacks());
  ASSERT_FALSE(file.has_value());
  ASSERT_FALSE(recorded.events.empty());
  EXPECT_EQ(std::get<std::optional<std::uint64_t>>(recorded.events.front()), 1000000000000000u);
}

// Redirects are followed, but never out of https: a manifest or package fetched in the clear
// could be anyone's on the way. The plain-HTTP peer is where a downgrade would lead.
TEST_F(UpdaterOverHttps, RedirectsNeverLeaveHttps) {
  // An empty TestAuthority gives the second server no certificate to present, which the cases
  // treat as the plain peer. Its request log shows whether a refused redirect ever reached it.
  TempDir plain_site;
  std::filesystem::create_directories(plain_site.path() / "root");
  UpdateServer plain(plain_site.path() / "root", testing::TestAuthority{},
                     plain_site.path() / "requests.log");

  // The same manifest and package are placed on both servers under the same names. A redirect to
  // either server would then succeed, so only the scheme decides the outcome.
  const std::string manifest_name =
      serve(manifest(kLater, linux_entry("https://a.test/k.deb")).dump());
  testing::write_bytes(plain_site.path() / "root" / manifest_name,
                       testing::read_bytes(dir_->path() / "root" / manifest_name));
  const std::string package = installer_bytes(40 * 1024);
  const std::string package_name = serve(package);
  testing::write_bytes(plain_site.path() / "root" / package_name, package);

  // via wraps a target in the secure server's /to? redirect. chain applies it n times: chain(2, t)
  // is via(via(t)), two hops before t is reached.
  const auto via = [](const std::string& target) { return server_->url("/to?" + target); };
  const auto chain = [&via](int redirects, const std::string& target) {
    std::string url = target;
    for (int i = 0; i < redirects; ++i) url = via(url);
    return url;
  };
  const std::string secure_manifest = server_->url("/" + manifest_name);
  const std::string plain_manifest = plain.url("/" + manifest_name);
  const std::string secure_package = server_->url("/" + package_name);
  const std::string plain_package = plain.url("/" + package_name);

  struct Case {
    const char* name;
    bool download;      // the package's download, else the manifest's check
    std::string url;    // the endpoint or the package's address
    std::string error;  // empty: it arrives; else a part of the failure
  };
  // Ten hops are followed, and an eleventh must fail with an error about redirects. A scheme
  // written in capitals must still count as leaving https. That URL reuses the port found after
  // the last colon of the plain manifest's URL.
  const Case cases[] = {
      {"manifest, https to https", false, via(secure_manifest), ""},
      {"manifest, https to https by a relative location", false, via("/" + manifest_name), ""},
      {"manifest, ten redirects", false, chain(10, secure_manifest), ""},
      {"manifest, eleven redirects", false, chain(11, secure_manifest), "redirects"},
      {"manifest, https to http", false, via(plain_manifest),
       "refused the redirect to " + plain_manifest + ", which leaves https"},
      {"manifest, https to https to http", false, via(via(plain_manifest)),
       "refused the redirect to " + plain_manifest},
      {"manifest, https to HTTP in capitals", false,
       via("HTTP://127.0.0.1:" + plain_manifest.substr(plain_manifest.rfind(':') + 1)),
       "which leaves https"},
      {"package, https to https", true, via(secure_package), ""},
      {"package, https to http", true, via(plain_package),
       "refused the redirect to " + plain_package + ", which leaves https"},
      // Only a way out of https is refused: a plain address the manifest names, and its way
      // into https, are followed as before.
      {"package, plain http", true, plain_package, ""},
      {"package, http to https", true, plain.url("/to?" + secure_package), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The plain server's request count is read before each case, so a refusal can be shown to have
    // sent it nothing.
    const auto plain_requests_before = plain.requests().size();
    std::string failure;
    if (c.download) {
      RecordedDownload recorded;
      auto file = download_update(settings_for("/"), release_at(c.url), recorded.callbacks());
      if (file) {
        EXPECT_EQ(std::string(file->begin(), file->end()), package);
        expect_started_progress_finished(recorded.events, package.size(), package.size());
      } else {
        failure = file.error();
        EXPECT_TRUE(recorded.events.empty()) << "nothing started";
      }
    } else {
      UpdaterSettings settings = settings_for("/");
      settings.endpoint = c.url;
      auto found = check_for_update(settings, kInstalled);
      if (found) {
        ASSERT_TRUE(found->has_value());
        EXPECT_EQ(context::to_string((**found).version), kLater);
      } else {
        failure = found.error();
      }
    }
    // An empty expected error means the fetch must succeed. Otherwise the failure must contain the
    // text, and the plain server must have seen no new request.
    if (c.error.empty()) {
      EXPECT_EQ(failure, "");
    } else {
      EXPECT_NE(failure.find(c.error), std::string::npos) << failure;
      EXPECT_EQ(plain.requests().size(), plain_requests_before)
          << "nothing was asked of the plain peer";
    }
  }
}

}  // namespace
}  // namespace korvane::updater
