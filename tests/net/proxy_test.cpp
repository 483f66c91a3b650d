// The proxy rules against a real forward proxy (tinyproxy) on loopback: plain requests go to it
// in absolute form, https ones through a CONNECT tunnel with TLS end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "src/main/fetch_update_manifest.h"
#include "tests/net/loopback_peers.h"

namespace korvane::net {
namespace {

using testing::ChildProcess;
using testing::ScopedEnvironment;
using testing::TempDir;
using testing::TestAuthority;
using testing::Tinyproxy;

class ThroughProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY",
                             "https_proxy", "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) {
      environment_.unset(name);
    }
    http_ = testing::start_http_server();
    https_ = testing::start_http_server(&authority_);
  }

  void start_proxy(const std::string& basic_auth = "") {
    proxy_ = std::make_unique<Tinyproxy>(testing::start_tinyproxy(directory_, basic_auth));
  }
  std::string proxy_address(const std::string& credentials = "") const {
    return "http://" + credentials + "127.0.0.1:" + std::to_string(proxy_->port);
  }
  std::string http_url() const {
    return "http://127.0.0.1:" + std::to_string(http_.port()) + "/status/200";
  }
  std::string https_url(const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(https_.port()) + "/status/200";
  }
  std::expected<std::string, std::string> fetch(const std::string& url) const {
    return app::fetch_update_manifest(url, ClientOptions{authority_.ca_pem});
  }
  // Whether tinyproxy logged a request line starting with `prefix`.
  bool proxied(const std::string& prefix) const {
    const auto requests = proxy_->logged_requests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
  }
  std::string plain_request() const { return "GET " + http_url() + " HTTP/1.1"; }
  std::string tunnel_request() const {
    return "CONNECT 127.0.0.1:" + std::to_string(https_.port()) + " ";
  }
  bool nothing_proxied() const { return proxy_->logged_requests().empty(); }

  ScopedEnvironment environment_;
  TempDir directory_;
  TestAuthority authority_ = testing::make_test_authority(directory_, "proxied");
  ChildProcess http_;
  ChildProcess https_;
  std::unique_ptr<Tinyproxy> proxy_;
};

TEST_F(ThroughProxy, HttpsProxyTunnelsWithTlsToTheServer) {
  start_proxy();
  environment_.set("HTTPS_PROXY", proxy_address());
  EXPECT_EQ(fetch(https_url()), "status body");
  EXPECT_TRUE(proxied(tunnel_request()));
  // Not for http addresses.
  EXPECT_EQ(fetch(http_url()), "status body");
  EXPECT_FALSE(proxied(plain_request()));
}

TEST_F(ThroughProxy, OnlyHttpProxySetLeavesHttpsDirect) {
  start_proxy();
  environment_.set("HTTP_PROXY", proxy_address());
  EXPECT_EQ(fetch(http_url()), "status body");
  EXPECT_TRUE(proxied(plain_request()));
  EXPECT_EQ(fetch(https_url()), "status body");
  EXPECT_FALSE(proxied(tunnel_request()));
}

TEST_F(ThroughProxy, OnlyAllProxySetCarriesBothKinds) {
  start_proxy();
  environment_.set("ALL_PROXY", proxy_address());
  EXPECT_EQ(fetch(http_url()), "status body");
  EXPECT_EQ(fetch(https_url()), "status body");
  EXPECT_TRUE(proxied(plain_request()));
  EXPECT_TRUE(proxied(tunnel_request()));
}

TEST_F(ThroughProxy, HostBelowANoProxyDomainIsReachedDirectly) {
  start_proxy();
  environment_.set("HTTPS_PROXY", proxy_address());
  environment_.set("NO_PROXY", "other.test, korvane.localhost");
  EXPECT_EQ(fetch(https_url("updates.korvane.localhost")), "status body");
  EXPECT_TRUE(nothing_proxied());
  EXPECT_EQ(fetch(https_url()), "status body");
  EXPECT_TRUE(proxied(tunnel_request()));
}

TEST_F(ThroughProxy, RequestMethodTurnsProxiesOff) {
  start_proxy();
  environment_.set("HTTPS_PROXY", proxy_address());
  environment_.set("ALL_PROXY", proxy_address());
  environment_.set("REQUEST_METHOD", "GET");
  EXPECT_EQ(fetch(https_url()), "status body");
  EXPECT_EQ(fetch(http_url()), "status body");
  EXPECT_TRUE(nothing_proxied());
}

TEST_F(ThroughProxy, LowerCaseIsIgnoredWhenUpperCaseIsPresentEvenEmpty) {
  start_proxy();
  environment_.set("HTTPS_PROXY", "");
  environment_.set("https_proxy", proxy_address());
  EXPECT_EQ(fetch(https_url()), "status body");
  EXPECT_TRUE(nothing_proxied());
  // The empty upper-case value falls back to ALL_PROXY.
  environment_.set("ALL_PROXY", proxy_address());
  EXPECT_EQ(fetch(https_url()), "status body");
  EXPECT_TRUE(proxied(tunnel_request()));
}

TEST_F(ThroughProxy, UserNameInTheProxyValueIsSentAsBasicAuthorisation) {
  start_proxy("user passw0rd");
  environment_.set("HTTP_PROXY", proxy_address());
  EXPECT_EQ(fetch(http_url()),
            std::unexpected(std::string("HTTP 407 Proxy Authentication Required")));
  environment_.set("HTTP_PROXY", proxy_address("us%65r:passw0rd@"));
  environment_.set("HTTPS_PROXY", proxy_address("us%65r:passw0rd@"));
  EXPECT_EQ(fetch(http_url()), "status body");
  EXPECT_EQ(fetch(https_url()), "status body");
  // Through the tunnel the server sees the request's own headers only: the proxy's credentials
  // went to the proxy alone.
  const auto echoed = fetch("https://127.0.0.1:" + std::to_string(https_.port()) + "/echo");
  ASSERT_TRUE(echoed.has_value()) << echoed.error();
  const std::vector<std::string> expected = {"host: 127.0.0.1:" + std::to_string(https_.port()),
                                             "cache-control: no-cache", "pragma: no-cache",
                                             "accept: */*"};
  EXPECT_EQ(nlohmann::json::parse(*echoed)["headers"].get<std::vector<std::string>>(), expected);
}

TEST_F(ThroughProxy, UnreachableProxyRejectsWithTheSendingDescription) {
  // A stopped server's port: nothing listens there.
  std::string port;
  {
    ChildProcess gone = testing::start_http_server();
    port = std::to_string(gone.port());
  }
  environment_.set("HTTPS_PROXY", "http://127.0.0.1:" + port);
  EXPECT_EQ(fetch(https_url()),
            std::unexpected("error sending request for url (" + https_url() + ")"));
}

}  // namespace
}  // namespace korvane::net
