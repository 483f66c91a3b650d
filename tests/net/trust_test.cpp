// The client trusts its built-in roots (plus what it is given) and nothing installed on the
// machine. Each refusal is paired with a control showing that plain libcurl, left to its
// defaults, would have trusted the same server.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "host/net/http_client.h"
#include "host/net/trust_store.h"
#include "src/main/fetch_update_manifest.h"
#include "tests/net/loopback_peers.h"

namespace korvane::net {
namespace {

using testing::ChildProcess;
using testing::ScopedEnvironment;
using testing::TempDir;
using testing::TestAuthority;

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// A request by libcurl with its own defaults, optionally naming a CA file.
bool plain_curl_accepts(const std::string& url, const char* ca_file = nullptr) {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  // The test server would pick h2 if offered, and it only speaks HTTP/1.1.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  if (ca_file) curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file);
  const CURLcode result = curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  return result == CURLE_OK;
}

class TrustSet : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy"}) {
      environment_.unset(name);
    }
    server_ = testing::start_http_server(&authority_);
    url_ = "https://127.0.0.1:" + std::to_string(server_.port()) + "/status/200";
  }

  std::string refusal() const { return "error sending request for url (" + url_ + ")"; }

  ScopedEnvironment environment_;
  TempDir directory_;
  TestAuthority authority_ = testing::make_test_authority(directory_, "machine");
  ChildProcess server_;
  std::string url_;
};

TEST_F(TrustSet, BuiltInRootsLoadAndAGivenAuthorityIsAdded) {
  EXPECT_GT(builtin_trust_anchor_count(), 100u);
  EXPECT_TRUE(HttpClient::create().has_value());
  EXPECT_EQ(app::fetch_update_manifest(url_, ClientOptions{authority_.ca_pem}), "status body");
}

TEST_F(TrustSet, UnreadableGivenAuthorityFailsClientCreation) {
  EXPECT_EQ(app::fetch_update_manifest(url_, ClientOptions{"-----BEGIN CERTIFICATE-----\nAAAA\n"}),
            std::unexpected(std::string("builder error")));
  EXPECT_EQ(app::fetch_update_manifest(url_, ClientOptions{"no certificate here"}),
            std::unexpected(std::string("builder error")));
}

TEST_F(TrustSet, AuthorityNamedByTheEnvironmentIsNotTrusted) {
  ASSERT_TRUE(plain_curl_accepts(url_, authority_.ca_certificate.c_str()));
  const std::string hashed_dir = directory_.file("certs");
  std::filesystem::create_directory(hashed_dir);
  std::filesystem::copy_file(authority_.ca_certificate, hashed_dir + "/ca.pem");
  ASSERT_EQ(std::system(("openssl rehash " + hashed_dir + " >/dev/null 2>&1").c_str()), 0);

  environment_.set("SSL_CERT_FILE", authority_.ca_certificate);
  environment_.set("SSL_CERT_DIR", hashed_dir);
  environment_.set("CURL_CA_BUNDLE", authority_.ca_certificate);
  EXPECT_EQ(app::fetch_update_manifest(url_), std::unexpected(refusal()));
}

// Puts the authority into the machine's certificate folder for the test's duration.
class InstalledAuthority {
 public:
  explicit InstalledAuthority(const std::string& ca_file) {
    FILE* pipe = popen(("openssl x509 -noout -hash -in " + ca_file).c_str(), "r");
    char hash[32] = {};
    if (pipe == nullptr || std::fgets(hash, sizeof hash, pipe) == nullptr) return;
    pclose(pipe);
    std::string name(hash);
    name.erase(name.find_last_not_of("\r\n") + 1);
    for (int i = 0; i < 10 && link_.empty(); ++i) {
      const std::string candidate = "/etc/ssl/certs/" + name + "." + std::to_string(i);
      if (std::filesystem::exists(candidate)) continue;
      std::error_code error;
      std::filesystem::copy_file(ca_file, candidate, error);
      if (!error) link_ = candidate;
    }
  }
  ~InstalledAuthority() {
    if (!link_.empty()) std::filesystem::remove(link_);
  }
  bool installed() const { return !link_.empty(); }

 private:
  std::string link_;
};

TEST_F(TrustSet, AuthorityInstalledInTheSystemStoreIsNotTrusted) {
  if (access("/etc/ssl/certs", W_OK) != 0) GTEST_SKIP() << "the system store is not writable";
  InstalledAuthority installed(authority_.ca_certificate);
  ASSERT_TRUE(installed.installed());
  ASSERT_TRUE(plain_curl_accepts(url_)) << "control: libcurl's defaults read the system store";
  EXPECT_EQ(app::fetch_update_manifest(url_), std::unexpected(refusal()));
}

}  // namespace
}  // namespace korvane::net
