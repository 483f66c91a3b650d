#include "host/net/utf8_lossy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::net {
namespace {

struct DecodeCase {
  std::vector<unsigned char> bytes;
  std::string text;
};

class Utf8Lossy : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Lossy, ReplacesEachMaximalIllFormedSubsequenceOnce) {
  EXPECT_EQ(decode_utf8_lossy(GetParam().bytes), GetParam().text);
}

#define FFFD "\xEF\xBF\xBD"

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Lossy,
    ::testing::Values(
        DecodeCase{{}, ""}, DecodeCase{{0x7B, 0xFF, 0x7D}, "{" FFFD "}"},
        DecodeCase{{0xEF, 0xBB, 0xBF, '{', '}'}, "\xEF\xBB\xBF{}"},  // byte-order mark kept
        DecodeCase{{'c', 'a', 'f', 0xE9}, "caf" FFFD},               // Latin-1 byte alone
        DecodeCase{{0xC3, 0xA9}, "\xC3\xA9"},
        DecodeCase{{0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},
        // A truncated sequence is one replacement, the byte that breaks it starts afresh.
        DecodeCase{{0xE2, 0x82, 'x'}, FFFD "x"}, DecodeCase{{0xF0, 0x9F, 0x98}, FFFD},
        DecodeCase{{0xE2, 0x82, 0xE2, 0x82, 0xAC}, FFFD "\xE2\x82\xAC"},
        // Overlong forms, surrogates and values above U+10FFFF: one per byte.
        DecodeCase{{0xC0, 0xAF}, FFFD FFFD}, DecodeCase{{0xE0, 0x80, 0xAF}, FFFD FFFD FFFD},
        DecodeCase{{0xED, 0xA0, 0x80}, FFFD FFFD FFFD},
        DecodeCase{{0xF4, 0x90, 0x80, 0x80}, FFFD FFFD FFFD FFFD},
        DecodeCase{{0x80, 0xBF}, FFFD FFFD}, DecodeCase{{'a', 0x00, 'b'}, std::string("a\0b", 3)}));

std::vector<unsigned char> from_hex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  if (hex == "-") return bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Python's bytes.decode("utf-8", "replace") follows the same practice of one U+FFFD per maximal
// ill-formed subsequence; utf8_lossy_vectors.py stores its answers.
TEST(Utf8LossyAgainstPython, DecodesEveryStoredInputAsPythonDoes) {
  std::ifstream in(KORVANE_UTF8_LOSSY_VECTORS);
  ASSERT_TRUE(in) << KORVANE_UTF8_LOSSY_VECTORS;
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string input, expected;
    fields >> input >> expected;
    SCOPED_TRACE(line);
    const std::vector<unsigned char> text = from_hex(expected);
    EXPECT_EQ(decode_utf8_lossy(from_hex(input)), std::string(text.begin(), text.end()));
    ++checked;
  }
  EXPECT_EQ(checked, 1085);
}

}  // namespace
}  // namespace korvane::net
