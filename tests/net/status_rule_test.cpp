#include "host/net/status_rule.h"

#include <gtest/gtest.h>

#include "host/net/net_error.h"

namespace korvane::net {
namespace {

struct StatusCase {
  int status;
  const char* failure;  // nullptr: success
};

class StatusRule : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusRule, NamesTheStandardReasonPhrase) {
  const auto result = check_status(GetParam().status);
  if (GetParam().failure == nullptr) {
    EXPECT_TRUE(result.has_value()) << GetParam().status;
  } else {
    ASSERT_FALSE(result.has_value()) << GetParam().status;
    EXPECT_EQ(result.error(), GetParam().failure);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusRule,
    ::testing::Values(
        StatusCase{200, nullptr}, StatusCase{204, nullptr}, StatusCase{299, nullptr},
        StatusCase{199, "HTTP 199 <unknown status code>"},
        StatusCase{300, "HTTP 300 Multiple Choices"}, StatusCase{302, "HTTP 302 Found"},
        StatusCase{304, "HTTP 304 Not Modified"}, StatusCase{306, "HTTP 306 <unknown status code>"},
        StatusCase{308, "HTTP 308 Permanent Redirect"}, StatusCase{404, "HTTP 404 Not Found"},
        StatusCase{407, "HTTP 407 Proxy Authentication Required"},
        StatusCase{418, "HTTP 418 I'm a teapot"}, StatusCase{419, "HTTP 419 <unknown status code>"},
        StatusCase{420, "HTTP 420 <unknown status code>"},
        StatusCase{427, "HTTP 427 <unknown status code>"},
        StatusCase{430, "HTTP 430 <unknown status code>"},
        StatusCase{451, "HTTP 451 Unavailable For Legal Reasons"},
        StatusCase{500, "HTTP 500 Internal Server Error"},
        StatusCase{509, "HTTP 509 <unknown status code>"},
        StatusCase{511, "HTTP 511 Network Authentication Required"},
        StatusCase{599, "HTTP 599 <unknown status code>"}));

// One table serves the status rule and the updater's download failures, which name any code.
TEST(ReasonPhrase, CoversSuccessCodesAndOnlyTheStandardOnes) {
  const std::pair<int, const char*> cases[] = {
      {200, "200 OK"},
      {201, "201 Created"},
      {202, "202 Accepted"},
      {203, "203 Non-Authoritative Information"},
      {204, "204 No Content"},
      {205, "205 Reset Content"},
      {206, "206 Partial Content"},
      {207, "207 <unknown status code>"},
      {100, "100 <unknown status code>"},
      {199, "199 <unknown status code>"},
      {404, "404 Not Found"},
      {503, "503 Service Unavailable"},
      {599, "599 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) {
    EXPECT_EQ(status_with_phrase(status), text) << status;
  }
}

TEST(NetErrorDescription, IsTheKindPhraseWithTheAddressWhenKnown) {
  EXPECT_EQ((NetError{NetErrorKind::builder, std::nullopt}).description(), "builder error");
  EXPECT_EQ((NetError{NetErrorKind::builder, "ftp://h/x"}).description(),
            "builder error for url (ftp://h/x)");
  EXPECT_EQ((NetError{NetErrorKind::request, "https://h/?q=1"}).description(),
            "error sending request for url (https://h/?q=1)");
  EXPECT_EQ((NetError{NetErrorKind::redirect, "http://h/r"}).description(),
            "error following redirect for url (http://h/r)");
  EXPECT_EQ((NetError{NetErrorKind::decode, std::nullopt}).description(),
            "error decoding response body");
}

}  // namespace
}  // namespace korvane::net
