// The manifest fetch against real loopback servers: the failure texts, the decoding of the
// body, redirects, and what goes on the wire.
#include "src/main/fetch_update_manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "tests/net/loopback_peers.h"

namespace korvane::app {
namespace {

using net::testing::ChildProcess;
using net::testing::ScopedEnvironment;
using net::testing::TempDir;
using net::testing::TestAuthority;

// Proxy variables of the machine must not change what these tests reach.
void clear_proxy_environment(ScopedEnvironment& environment) {
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY",
                           "https_proxy", "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) {
    environment.unset(name);
  }
}

class ManifestFetch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new TempDir();
    authority_ = new TestAuthority(net::testing::make_test_authority(*directory_, "fetch"));
    http_ = new ChildProcess(net::testing::start_http_server());
    https_ = new ChildProcess(net::testing::start_http_server(authority_));
  }
  static void TearDownTestSuite() {
    delete https_;
    delete http_;
    delete authority_;
    delete directory_;
  }
  void SetUp() override { clear_proxy_environment(environment_); }

  static std::string http(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(http_->port()) + path;
  }
  static std::string https(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(https_->port()) + path;
  }
  static net::ClientOptions trusting_test_ca() { return net::ClientOptions{authority_->ca_pem}; }
  static std::expected<std::string, std::string> fetch(const std::string& url) {
    return fetch_update_manifest(url, trusting_test_ca());
  }
  static nlohmann::json echo(const std::string& url) {
    const auto body = fetch(url);
    EXPECT_TRUE(body.has_value()) << url << ": " << body.error();
    return body ? nlohmann::json::parse(*body) : nlohmann::json{};
  }
  static std::vector<std::string> header_lines(const nlohmann::json& echoed) {
    return echoed["headers"].get<std::vector<std::string>>();
  }

  ScopedEnvironment environment_;
  static TempDir* directory_;
  static TestAuthority* authority_;
  static ChildProcess* http_;
  static ChildProcess* https_;
};

TempDir* ManifestFetch::directory_ = nullptr;
TestAuthority* ManifestFetch::authority_ = nullptr;
ChildProcess* ManifestFetch::http_ = nullptr;
ChildProcess* ManifestFetch::https_ = nullptr;

TEST_F(ManifestFetch, StatusOutsideSuccessRejectsWithTheStatusRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"/status/404", "HTTP 404 Not Found"},
      {"/status/599", "HTTP 599 <unknown status code>"},
      {"/status/302", "HTTP 302 Found"},  // a redirect status without location is final
      {"/status/304", "HTTP 304 Not Modified"},
      {"/status/500", "HTTP 500 Internal Server Error"},
      {"/status/509", "HTTP 509 <unknown status code>"},
  };
  for (const auto& [path, text] : cases) {
    EXPECT_EQ(fetch(http(path)), std::unexpected(std::string(text))) << path;
  }
}

TEST_F(ManifestFetch, FailingStatusIsDecidedWithoutReadingTheBody) {
  // The server announces a megabyte, sends a few bytes and stalls for seconds: reading the body
  // would wait for it.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(fetch(http("/head-then-stall/404")),
            std::unexpected(std::string("HTTP 404 Not Found")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST_F(ManifestFetch, EmptyAnswersResolveWithTheEmptyText) {
  EXPECT_EQ(fetch(http("/status/204")), std::string());
  EXPECT_EQ(fetch(http("/bytes/")), std::string());
}

TEST_F(ManifestFetch, BodyIsDecodedAsUtf8AndOtherwiseUntouched) {
  const std::pair<const char*, std::string> cases[] = {
      {"/bytes/7bff7d", "{\xEF\xBF\xBD}"},
      {"/bytes/efbbbf7b7d", "\xEF\xBB\xBF{}"},
      {"/bytes/636166e9?type=text/plain;%20charset=ISO-8859-1", "caf\xEF\xBF\xBD"},
      {"/bytes/200a7b7d0a20", " \n{}\n "},
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(fetch(http(path)), text) << path;
}

TEST_F(ManifestFetch, GzipBodyIsNotInflated) {
  const auto body = fetch(http("/gzip"));
  ASSERT_TRUE(body.has_value()) << body.error();
  // The gzip magic number, decoded as UTF-8: 0x1F stays, 0x8B becomes U+FFFD.
  EXPECT_TRUE(body->starts_with("\x1F\xEF\xBF\xBD")) << *body;
  EXPECT_EQ(body->find("version"), std::string::npos);
}

TEST_F(ManifestFetch, BodyCutShortRejectsWithTheDecodeDescription) {
  EXPECT_EQ(fetch(http("/truncated")),
            std::unexpected(std::string("error decoding response body")));
}

TEST_F(ManifestFetch, AddressesThatCannotBeSentRejectWithTheBuilderDescription) {
  const std::pair<std::string, std::string> cases[] = {
      {"not a URL", "builder error"},
      {"", "builder error"},
      {"http://", "builder error"},
      {"http://exa mple.com/", "builder error"},
      {"ftp://127.0.0.1/update.json", "builder error for url (ftp://127.0.0.1/update.json)"},
      {"mailto:updates@example.com", "builder error for url (mailto:updates@example.com)"},
      {"file:///etc/hosts", "builder error for url (file:///etc/hosts)"},
  };
  for (const auto& [url, text] : cases) {
    EXPECT_EQ(fetch_update_manifest(url), std::unexpected(text)) << url;
  }
}

TEST_F(ManifestFetch, ConnectionFailureRejectsWithTheSendingDescription) {
  // A port that was free a moment ago: nothing listens there.
  ChildProcess server = net::testing::start_http_server();
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/x?_=1";
  { ChildProcess stopped = std::move(server); }
  EXPECT_EQ(fetch(url), std::unexpected("error sending request for url (" + url + ")"));
}

TEST_F(ManifestFetch, TenRedirectsAreFollowedAndTheEleventhIsRefused) {
  EXPECT_EQ(fetch(http("/redirect/10")), std::string("arrived"));
  // The response to the tenth redirected request (for /redirect/1) asks for the eleventh.
  EXPECT_EQ(fetch(http("/redirect/11")),
            std::unexpected("error following redirect for url (" + http("/redirect/1") + ")"));
}

TEST_F(ManifestFetch, RedirectToAnotherSchemeRejectsNamingTheTarget) {
  EXPECT_EQ(fetch(http("/to?ftp://127.0.0.1/installer")),
            std::unexpected(std::string("builder error for url (ftp://127.0.0.1/installer)")));
}

TEST_F(ManifestFetch, RequestCarriesExactlyTheCommandsHeadersInLowerCase) {
  const nlohmann::json echoed = echo(http("/echo?_=1718000000000"));
  EXPECT_EQ(echoed["request_line"], "GET /echo?_=1718000000000 HTTP/1.1");
  const std::vector<std::string> expected = {"host: 127.0.0.1:" + std::to_string(http_->port()),
                                             "cache-control: no-cache", "pragma: no-cache",
                                             "accept: */*"};
  EXPECT_EQ(header_lines(echoed), expected);
}

TEST_F(ManifestFetch, HttpsOffersOnlyHttp11AndTrustsTheGivenAuthority) {
  const nlohmann::json echoed = echo(https("/echo"));
  EXPECT_EQ(echoed["alpn"], "http/1.1");
  EXPECT_EQ(echoed["request_line"], "GET /echo HTTP/1.1");
}

TEST_F(ManifestFetch, UnknownAuthorityRejectsWithTheSendingDescription) {
  EXPECT_EQ(fetch_update_manifest(https("/echo")),
            std::unexpected("error sending request for url (" + https("/echo") + ")"));
}

TEST_F(ManifestFetch, CertificateMustMatchTheHostName) {
  // The certificate names 127.0.0.1 and localhost, not 127.0.0.2 (which also reaches loopback).
  const std::string other = "https://127.0.0.2:" + std::to_string(https_->port()) + "/echo";
  EXPECT_EQ(fetch(other), std::unexpected("error sending request for url (" + other + ")"));
  EXPECT_TRUE(fetch("https://localhost:" + std::to_string(https_->port()) + "/echo").has_value());
}

TEST_F(ManifestFetch, RedirectCarriesRefererWithoutCredentialsOrFragment) {
  const std::string from =
      "http://user:secret@127.0.0.1:" + std::to_string(http_->port()) + "/to?%2Fecho#part";
  const auto lines = header_lines(echo(from));
  const std::string referer = "referer: " + http("/to?%2Fecho");
  EXPECT_NE(std::find(lines.begin(), lines.end(), referer), lines.end()) << referer;
}

TEST_F(ManifestFetch, RedirectFromHttpsToHttpSendsNoReferer) {
  const auto body = fetch(https("/to?" + http("/echo")));
  ASSERT_TRUE(body.has_value()) << body.error();
  for (const std::string& line : header_lines(nlohmann::json::parse(*body))) {
    EXPECT_FALSE(line.starts_with("referer")) << line;
  }
}

TEST_F(ManifestFetch, CredentialsInTheAddressTravelAsBasicAuthorisation) {
  const std::string port = std::to_string(http_->port());
  EXPECT_EQ(fetch("http://user:pa%20ss@127.0.0.1:" + port + "/basic"), std::string("welcome"));
  EXPECT_EQ(fetch("http://user:wrong@127.0.0.1:" + port + "/basic"),
            std::unexpected(std::string("HTTP 401 Unauthorized")));
  // The address the page's log would show keeps no password.
  EXPECT_EQ(fetch("http://user:secret@127.0.0.1:" + port + "/status/404?a"),
            std::unexpected(std::string("HTTP 404 Not Found")));
}

TEST_F(ManifestFetch, CredentialsStayOnTheirHostAndPortAcrossRedirects) {
  const std::string port = std::to_string(http_->port());
  const auto has_authorization = [](const nlohmann::json& echoed) {
    const auto lines = header_lines(echoed);
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.starts_with("authorization"); });
  };
  // Same host and port: kept.
  EXPECT_TRUE(has_authorization(echo("http://user:pw@127.0.0.1:" + port + "/to?%2Fecho")));
  // Another port on the same machine: dropped.
  ChildProcess other = net::testing::start_http_server();
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(other.port()) + "/echo";
  EXPECT_FALSE(has_authorization(echo("http://user:pw@127.0.0.1:" + port + "/to?" + elsewhere)));
  // Another host name for the same machine: dropped.
  EXPECT_FALSE(has_authorization(
      echo("http://user:pw@127.0.0.1:" + port + "/to?http://localhost:" + port + "/echo")));
}

TEST_F(ManifestFetch, ErrorsNameTheAddressWithoutItsPassword) {
  ChildProcess server = net::testing::start_http_server();
  const std::string port = std::to_string(server.port());
  { ChildProcess stopped = std::move(server); }
  EXPECT_EQ(
      fetch("http://user:secret@127.0.0.1:" + port + "/m.json"),
      std::unexpected("error sending request for url (http://127.0.0.1:" + port + "/m.json)"));
}

}  // namespace
}  // namespace korvane::app
