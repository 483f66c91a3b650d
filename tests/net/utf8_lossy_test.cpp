#include "host/net/utf8_lossy.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvane::net
