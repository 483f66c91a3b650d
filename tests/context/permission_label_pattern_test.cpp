/*
 * Checks the label pattern compiler and matcher with table cases: every listed pattern must
 * compile, and matches must cover the whole label with letter case counting, '?' taking one
 * character and '*' any run. A second test requires that a doubled star mixed with other text
 * fails to compile, with the pattern quoted in the error.
 */
#include "host/context/permission_label_pattern.h"

#include <gtest/gtest.h>

namespace korvane::context {
namespace {

TEST(LabelPattern, MatchesTheWholeLabelLetterCaseCounting) {
  const struct {
    std::string_view pattern;
    std::string_view label;
    bool matches;
  } cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "any label", true},
      {"ma?n", "moan", false},
      {"ma?n", "main", true},
      {"m*n", "mn", true},
      {"m*n", "mainwin", true},
      {"m*n", "mains", false},
      {"**", "a/b", true},
      {"m?n", "m\u00e4n", true},
      {"m??n", "m\u00e4n", false},
      {"?", "\u20ac", true},
      {"*?", "\u00e4", true},
      {"*??", "\u00e4", false},
      // Where the text is not UTF-8, each stray byte is a character of its own.
      {"??", "\xc3(", true},
      {"?", "\xff", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + std::string(c.label));
    auto pattern = LabelPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << pattern.error();
    EXPECT_EQ(pattern->matches(c.label), c.matches);
  }
}

TEST(LabelPattern, RecursiveWildcardInsideALabelPatternDoesNotCompile) {
  for (std::string_view bad : {"main**", "**main", "a**b"}) {
    SCOPED_TRACE(bad);
    auto pattern = LabelPattern::compile(bad);
    ASSERT_FALSE(pattern.has_value());
    EXPECT_NE(pattern.error().find(bad), std::string::npos);
  }
}

}  // namespace
}  // namespace korvane::context
