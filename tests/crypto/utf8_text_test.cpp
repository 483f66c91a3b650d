#include "host/crypto/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::crypto {
namespace {

TEST(IsUtf8, AcceptsWellFormedTextAndRefusesMalformedSequences) {
  const struct {
    std::string_view text;
    bool utf8;
  } cases[] = {
      {"", true},
      {"plain \xc3\xa9 \xe5\x90\x8d \xf0\x9f\x98\x80", true},
      {"\xed\x9f\xbf \xee\x80\x80 \xf4\x8f\xbf\xbf", true},  // around the surrogates, the last
      {"\x80", false},                                       // a lone continuation byte
      {"\xc3", false},                                       // cut off
      {"\xe5\x90", false},                                   // cut off
      {"\xc0\xaf", false},                                   // overlong, two bytes
      {"\xc1\xbf", false},                                   // overlong, two bytes
      {"\xe0\x9f\xbf", false},                               // overlong, three bytes
      {"\xf0\x8f\xbf\xbf", false},                           // overlong, four bytes
      {"\xed\xa0\x80", false},                               // a surrogate
      {"\xf4\x90\x80\x80", false},                           // above U+10FFFF
      {"\xf5\x80\x80\x80", false},                           // no lead byte
      {"\xff", false},
      {"a\xc3\x28", false},  // a lead byte followed by no continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_utf8(c.text), c.utf8) << ::testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
}  // namespace korvane::crypto
