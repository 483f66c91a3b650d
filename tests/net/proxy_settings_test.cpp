// The proxy rules over a given environment; the same rules against tinyproxy are in
// proxy_test.cpp.
#include "host/net/proxy_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace korvane::net {
namespace {

using Environment = std::map<std::string, std::string>;

std::string proxy_of(const Environment& environment, const char* address) {
  const ProxySettings settings =
      ProxySettings::from_environment([&](const char* name) -> std::optional<std::string> {
        auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
      });
  const auto proxy = settings.proxy_for(*parse_url(address));
  return proxy ? proxy->address : "direct";
}

struct ProxyCase {
  const char* what;
  Environment environment;
  const char* address;
  const char* expected;
};

class ProxyChoice : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyChoice, FollowsTheEnvironment) {
  const ProxyCase& c = GetParam();
  EXPECT_EQ(proxy_of(c.environment, c.address), c.expected) << c.what;
}

const Environment kHttpsProxy = {{"HTTPS_PROXY", "http://proxy.test:3128"}};

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyChoice,
    ::testing::Values(
        ProxyCase{"nothing set", {}, "https://example.com/", "direct"},
        ProxyCase{"https slot", kHttpsProxy, "https://example.com/", "http://proxy.test:3128"},
        ProxyCase{"https slot is not for http", kHttpsProxy, "http://example.com/", "direct"},
        ProxyCase{"only HTTP_PROXY: https direct",
                  {{"HTTP_PROXY", "http://p:1"}},
                  "https://example.com/",
                  "direct"},
        ProxyCase{"only HTTP_PROXY: http proxied",
                  {{"HTTP_PROXY", "http://p:1"}},
                  "http://example.com/",
                  "http://p:1"},
        ProxyCase{"only ALL_PROXY: http", {{"ALL_PROXY", "http://a:2"}}, "http://x/", "http://a:2"},
        ProxyCase{
            "only ALL_PROXY: https", {{"ALL_PROXY", "http://a:2"}}, "https://x/", "http://a:2"},
        ProxyCase{"specific slot before ALL_PROXY",
                  {{"ALL_PROXY", "http://a:2"}, {"HTTPS_PROXY", "http://s:3"}},
                  "https://x/",
                  "http://s:3"},
        ProxyCase{
            "REQUEST_METHOD turns every proxy off",
            {{"REQUEST_METHOD", ""}, {"HTTPS_PROXY", "http://s:3"}, {"ALL_PROXY", "http://a:2"}},
            "https://x/",
            "direct"},
        ProxyCase{"lower case read when upper is absent",
                  {{"https_proxy", "http://low:4"}},
                  "https://x/",
                  "http://low:4"},
        ProxyCase{"lower case ignored when upper is present",
                  {{"HTTPS_PROXY", "http://up:5"}, {"https_proxy", "http://low:4"}},
                  "https://x/",
                  "http://up:5"},
        ProxyCase{"empty upper case still shadows lower case",
                  {{"HTTPS_PROXY", ""}, {"https_proxy", "http://low:4"}},
                  "https://x/",
                  "direct"},
        ProxyCase{
            "empty HTTPS_PROXY falls back to ALL_PROXY",
            {{"HTTPS_PROXY", ""}, {"https_proxy", "http://low:4"}, {"ALL_PROXY", "http://a:2"}},
            "https://x/",
            "http://a:2"},
        ProxyCase{"upper case that is no valid Unicode yields to lower case",
                  {{"HTTPS_PROXY", "http://\xFF:1"}, {"https_proxy", "http://low:4"}},
                  "https://x/",
                  "http://low:4"},
        ProxyCase{"value without scheme means http",
                  {{"HTTPS_PROXY", "127.0.0.1:3128"}},
                  "https://x/",
                  "http://127.0.0.1:3128"},
        ProxyCase{"host:port without scheme",
                  {{"HTTPS_PROXY", "proxy.local:8080"}},
                  "https://x/",
                  "http://proxy.local:8080"},
        ProxyCase{"https proxy, default port",
                  {{"HTTPS_PROXY", "https://p.test"}},
                  "https://x/",
                  "https://p.test:443"},
        ProxyCase{"http proxy, default port",
                  {{"HTTPS_PROXY", "http://p.test"}},
                  "https://x/",
                  "http://p.test:80"},
        ProxyCase{"socks value gives no proxy",
                  {{"HTTPS_PROXY", "socks5://p:1080"}},
                  "https://x/",
                  "direct"},
        ProxyCase{"other scheme gives no proxy, then ALL_PROXY",
                  {{"HTTPS_PROXY", "ftp://p:21"}, {"ALL_PROXY", "http://a:2"}},
                  "https://x/",
                  "http://a:2"},
        ProxyCase{"unparsable value gives no proxy",
                  {{"HTTPS_PROXY", "http://[::1"}},
                  "https://x/",
                  "direct"}));

struct NoProxyCase {
  const char* list;
  const char* address;
  bool direct;
};

class NoProxyMatch : public ::testing::TestWithParam<NoProxyCase> {};

TEST_P(NoProxyMatch, DecidesDirectAccess) {
  const NoProxyCase& c = GetParam();
  EXPECT_EQ(NoProxyList::parse(c.list).matches(*parse_url(c.address)), c.direct)
      << "NO_PROXY=" << c.list << " " << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoProxyMatch,
    ::testing::Values(NoProxyCase{"example.com", "https://example.com/", true},
                      NoProxyCase{"example.com", "https://updates.example.com/", true},
                      NoProxyCase{"example.com", "https://badexample.com/", false},
                      NoProxyCase{".example.com", "https://example.com/", true},
                      NoProxyCase{".example.com", "https://a.b.example.com/", true},
                      NoProxyCase{"EXAMPLE.com", "https://Updates.Example.COM/", true},
                      NoProxyCase{" other.test , example.com ", "https://example.com/", true},
                      NoProxyCase{"other.test", "https://example.com/", false},
                      NoProxyCase{"*", "https://anything.test/", true},
                      NoProxyCase{"*", "http://10.1.2.3/", false},
                      NoProxyCase{"10.1.2.3", "http://10.1.2.3/", true},
                      NoProxyCase{"10.0.0.0/8", "http://10.200.0.1/", true},
                      NoProxyCase{"10.0.0.0/8", "http://11.0.0.1/", false},
                      NoProxyCase{"127.0.0.1", "http://127.0.0.2/", false},
                      NoProxyCase{"::1", "http://[::1]:8080/", true},
                      NoProxyCase{"[::1]", "http://[::1]/", true},
                      NoProxyCase{"fd00::/8", "http://[fd12::5]/", true},
                      NoProxyCase{"fd00::/8", "http://[fe80::1]/", false},
                      NoProxyCase{"10.1.2.3", "http://host.test/", false},
                      NoProxyCase{"", "https://example.com/", false},
                      NoProxyCase{",,", "https://example.com/", false}));

TEST(ProxyValue, CredentialsArePercentDecodedAndKeptOutOfTheAddress) {
  const auto proxy = parse_proxy_value("http://us%65r:p%40ss@proxy.test:3128");
  ASSERT_TRUE(proxy.has_value());
  EXPECT_EQ(proxy->address, "http://proxy.test:3128");
  EXPECT_EQ(proxy->username, "user");
  EXPECT_EQ(proxy->password, "p@ss");

  const auto user_only = parse_proxy_value("http://user@proxy.test:3128");
  ASSERT_TRUE(user_only.has_value());
  EXPECT_EQ(user_only->username, "user");
  EXPECT_EQ(user_only->password, "");
  EXPECT_FALSE(parse_proxy_value("http://proxy.test:3128")->username.has_value());
}

}  // namespace
}  // namespace korvane::net
