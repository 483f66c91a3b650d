#include "host/crypto/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::crypto {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(DecodeBase64, DecodesCanonicalText) {
  const struct {
    std::string_view text;
    std::string_view bytes;
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmFy", "foobar"},
      {"+/8=", "\xfb\xff"},
      {"AAAA", std::string_view("\0\0\0", 3)},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_base64(c.text);
    ASSERT_TRUE(decoded.has_value()) << c.text << ": " << decoded.error();
    EXPECT_EQ(as_text(*decoded), c.bytes) << c.text;
  }
}

TEST(DecodeBase64, RefusesEveryNonCanonicalForm) {
  const std::string_view cases[] = {
      "Zg",          // padding left out
      "Zg=",         // padding cut short
      "Zh==",        // leftover bits of the last character not zero
      "Zm9=",        // same, with one "="
      "Zm9v\n",      // line break
      " Zm9v",       // leading blank
      "Zm 9",        // blank inside
      "Zm-_",        // URL-safe alphabet
      "Zg==Zg==",    // padding in the middle
      "====",        // padding alone
      "Z===",        // three "="
      "=Zm9",        // "=" first
      "Zm\xc3\xa9",  // non-ASCII
  };
  for (const auto text : cases) {
    EXPECT_FALSE(decode_base64(text).has_value()) << "accepted: " << text;
  }
}

}  // namespace
}  // namespace korvane::crypto
