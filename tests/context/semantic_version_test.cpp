/*
 * Tests the semantic version parser both ways: valid texts must parse into the expected fields and
 * print back unchanged through to_string, and malformed texts must fail with one exact message
 * naming where parsing stopped. Expected values list major, minor and patch, then the pre-release
 * and build identifier lists.
 */
#include "host/context/semantic_version.h"

#include <gtest/gtest.h>

namespace korvane::context {
namespace {

struct GoodVersion {
  std::string_view text;
  SemanticVersion expected;
};

// The round trip shows that nothing is normalised: build identifiers such as "007" keep their
// leading zeros, which pre-release numbers may not have, and the largest case is the greatest
// 64-bit unsigned value.
TEST(SemanticVersion, ParsesValidVersionsAndWritesThemBack) {
  const GoodVersion cases[] = {
      {"1.1.59", {1, 1, 59, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"10.20.30-alpha.1", {10, 20, 30, {"alpha", "1"}, {}}},
      {"1.0.0-0.x-y.7+build.007", {1, 0, 0, {"0", "x-y", "7"}, {"build", "007"}}},
      {"1.0.0+20260101", {1, 0, 0, {}, {"20260101"}}},
      {"18446744073709551615.0.1", {18446744073709551615ull, 0, 1, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_semantic_version(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, c.expected);
    EXPECT_EQ(to_string(*parsed), c.text);
  }
}

struct BadVersion {
  std::string_view text;
  std::string_view error;
};

// End-of-input messages tell a missing number from a missing part: "1." stops while parsing the
// minor number, and "1.1" stops after it. The last case is one past the largest value accepted
// above.
TEST(SemanticVersion, RefusesMalformedVersionsWithADescription) {
  const BadVersion cases[] = {
      {"", "empty string, expected a semver version"},
      {"1.1", "unexpected end of input after minor version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {"01.1.59", "invalid leading zero in major version number"},
      {"1.01.59", "invalid leading zero in minor version number"},
      {"v1.1.59", "unexpected character 'v' while parsing major version number"},
      {"1.1.59.1", "unexpected character '.' after patch version number"},
      {"1.1.59 ", "unexpected character ' ' after patch version number"},
      {"1-1.59", "unexpected character '-' after major version number"},
      {"1.1.59-", "empty identifier segment in pre-release"},
      {"1.1.59-a..b", "empty identifier segment in pre-release"},
      {"1.1.59-01", "invalid leading zero in pre-release identifier"},
      {"1.1.59-a$", "unexpected character '$' in pre-release"},
      {"1.1.59+", "empty identifier segment in build metadata"},
      {"1.1.59+a+b", "unexpected character '+' in build metadata"},
      {"18446744073709551616.0.0", "value of major version number is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_semantic_version(c.text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.error);
  }
}

}  // namespace
}  // namespace korvane::context
