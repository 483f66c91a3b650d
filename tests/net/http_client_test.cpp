// The client's own interface as the installer download uses it: the final response after
// redirects, its head before its body, and the body bytes exactly as sent.
#include "host/net/http_client.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "host/net/status_rule.h"
#include "tests/net/loopback_peers.h"

namespace korvane::net {
namespace {

class HttpClientInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy"}) {
      environment_.unset(name);
    }
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  testing::ScopedEnvironment environment_;
  testing::ChildProcess server_ = testing::start_http_server();
};

TEST_F(HttpClientInterface, FinalResponseNamesWhereItCameFromAndCarriesLowerCaseHeaders) {
  auto client = HttpClient::create();
  ASSERT_TRUE(client.has_value());
  auto response = client->send({"GET", url("/redirect/2"), {}});
  ASSERT_TRUE(response.has_value()) << response.error().description();
  EXPECT_EQ(response->status(), 200);
  EXPECT_EQ(response->url(), url("/redirect/0"));
  bool has_length = false;
  for (const Header& header : response->headers()) {
    if (header.name == "content-length") has_length = header.value == "7";
  }
  EXPECT_TRUE(has_length);
  const auto body = response->read_body();
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(std::string(body->begin(), body->end()), "arrived");
}

TEST_F(HttpClientInterface, BodyBytesAreThoseSentEvenWhenContentCoded) {
  auto client = HttpClient::create();
  auto response = client->send({"GET", url("/gzip"), {}});
  ASSERT_TRUE(response.has_value());
  ASSERT_TRUE(check_status(response->status()).has_value());
  const auto body = response->read_body();
  ASSERT_TRUE(body.has_value());
  // Still gzip: inflating it gives the JSON the server compressed.
  ASSERT_GE(body->size(), 2u);
  EXPECT_EQ((*body)[0], 0x1F);
  EXPECT_EQ((*body)[1], 0x8B);
  z_stream stream{};
  ASSERT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
  std::string inflated(256, '\0');
  stream.next_in = const_cast<Bytef*>(body->data());
  stream.avail_in = static_cast<uInt>(body->size());
  stream.next_out = reinterpret_cast<Bytef*>(inflated.data());
  stream.avail_out = static_cast<uInt>(inflated.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  inflated.resize(stream.total_out);
  inflateEnd(&stream);
  EXPECT_EQ(inflated, "{\"version\":\"1.2.0\"}");
}

// The client sets room aside for an announced body length before the body arrives; a length that
// nobody sends must cost no more than a bounded reservation and end as a failed read.
TEST_F(HttpClientInterface, BodyReadWhateverLengthTheServerAnnounces) {
  struct Case {
    const char* what;
    std::string path;
    bool arrives;
    std::size_t size;
  };
  const Case cases[] = {
      {"announced and sent", "/announced/300000/300000", true, 300000},
      {"no length, the connection's end closes the body", "/announced/none/300000", true, 300000},
      // Past the size from which the room is advised into huge pages: set aside at once, and
      // grown as it comes.
      {"a large body announced and sent", "/announced/20000003/20000003", true, 20000003},
      {"a large body without a length", "/announced/none/20000003", true, 20000003},
      {"announced empty", "/announced/0/0", true, 0},
      {"announced longer than sent", "/announced/300001/300000", false, 0},
      {"a terabyte announced, ten bytes sent", "/announced/1099511627776/10", false, 0},
      {"the largest length there is, ten bytes sent", "/announced/9223372036854775807/10", false,
       0},
  };
  auto client = HttpClient::create();
  ASSERT_TRUE(client.has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto response = client->send({"GET", url(c.path), {}});
    if (!response) {
      // Refusing the head outright is a failure too, never a body.
      EXPECT_FALSE(c.arrives) << response.error().description();
      continue;
    }
    const auto body = response->read_body();
    ASSERT_EQ(body.has_value(), c.arrives);
    if (!body) continue;
    ASSERT_EQ(body->size(), c.size);
    for (std::size_t i = 0; i < body->size(); i += 4999) {
      ASSERT_EQ((*body)[i], static_cast<std::uint8_t>(i % 251)) << "byte " << i;
    }
  }
}

TEST_F(HttpClientInterface, HeadersThatCouldSplitTheRequestAreRefused) {
  auto client = HttpClient::create();
  const auto response = client->send({"GET", url("/echo"), {{"x-test", "a\r\nx-injected: 1"}}});
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().description(), "builder error for url (" + url("/echo") + ")");
}

}  // namespace
}  // namespace korvane::net
