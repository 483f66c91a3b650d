/*
 * Table-driven checks of parse_config_url. One table holds inputs that must parse, with the exact
 * text each serialises to; the other holds inputs that must fail, with the exact description of
 * each failure. SCOPED_TRACE labels every failure with its input.
 */
#include "host/context/config_url.h"

#include <gtest/gtest.h>

namespace korvane::context {
namespace {

// Serialising adds "/" for an empty path, lower-cases the scheme and host but keeps the path's
// case, and drops 443 as https's default port.
TEST(ConfigUrl, ParsesAndSerialisesAbsoluteUrls) {
  const struct {
    std::string_view text;
    std::string_view serialised;
  } cases[] = {
      {"http://localhost:5173", "http://localhost:5173/"},
      {"http://localhost:5173/", "http://localhost:5173/"},
      {"HTTP://LocalHost:5173/App?x=1#top", "http://localhost:5173/App?x=1#top"},
      {"https://example.com:443/a", "https://example.com/a"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
      {"http://[::1]:5173/", "http://[::1]:5173/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parse_config_url(c.text);
    // A failed parse ends the whole test, since ASSERT returns from the test function and not only
    // from this pass of the loop.
    ASSERT_TRUE(url.has_value()) << url.error();
    EXPECT_EQ(url->text(), c.serialised);
  }
}

// Examples: 99999 is above 65535, the largest port; "localhost:5173" has a scheme but no "//".
TEST(ConfigUrl, DescribesWhatIsWrong) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"", "relative URL without a base"},
      {"/index.html", "relative URL without a base"},
      {"localhost:5173", "URL has no authority (expected \"//\" after the scheme)"},
      {"http://", "empty host"},
      {"http://:5173/", "empty host"},
      {"http://localhost:99999/", "invalid port number"},
      {"http://localhost:51a/", "invalid port number"},
      {"http://user@localhost/", "user information is not supported in this URL"},
      {"http://local host/", "invalid character (space or control) in URL"},
      {"http://local%host/", "invalid domain character"},
      {"http://[::1/", "invalid IPv6 address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parse_config_url(c.text);
    ASSERT_FALSE(url.has_value());
    EXPECT_EQ(url.error(), c.error);
  }
}

}  // namespace
}  // namespace korvane::context
