/*
 * Tests minisign public key and signature parsing and verification three ways: with texts made
 * once by the minisign program, with byte-level edits of those texts, and with keys and signatures
 * the program makes during the run through MinisignKeyPair. The verifying cases go through check,
 * which parses the key, then the signature, and verifies only when both parse, so the first
 * failing stage decides the error. check_minisign_base64 is tested for its messages, which put the
 * failing stage before that stage's own description. Line and field helpers let each case change
 * exactly one line or one decoded field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/crypto/base64.h"
#include "host/crypto/minisign_base64_check.h"
#include "host/crypto/minisign_format.h"
#include "host/crypto/minisign_verify.h"
#include "tests/crypto/minisign_tool.h"

namespace korvane::crypto {
namespace {

using testing::encode_base64;
using testing::MinisignKeyPair;

// Made once with `minisign -G -W`, `minisign -S -t 'my comment'` and `minisign -S -l` over
// the five bytes "hello", so that the verifier is checked against fixed data too.
constexpr std::string_view kKnownKey =
    "untrusted comment: minisign public key FA243E6DF1FC63F0\n"
    "RWTwY/zxbT4k+nHoPV6V538+bAW0DDHOtd+rEOuSuRq7p9Zldv1rNrr3\n";
// Prehashed signature of the same five bytes with trusted comment "my comment", as parsed below.
constexpr std::string_view kKnownPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUTwY/zxbT4k+ly1FB/QCWRQNZcbHJ/1SHRMlGYmXn/smAfQy7TBV+Dm0dGqqMLcdazOxujOkilRN79/"
    "IJGdAA9wrYNannP4jAw=\n"
    "trusted comment: my comment\n"
    "JxU6KipcSg5wmOwyfwv0zgZDu5h6NLMTYOs/x7olMpD6dfcz+QSMRCk+NGQe1w44ExS0PjEtD8GrWpv0Nr/kCg==\n";
// Legacy signature of those bytes; its trusted comment is the one the program writes when none is
// given.
constexpr std::string_view kKnownLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWTwY/zxbT4k+jm97+X0C5hc//wYloNtSNwmP9SqfaJcMSWU7QyXlrpxCqggO8VR0ft//+rOY81AQzX46/"
    "G7LarfBB5EHTfPIgE=\n"
    "trusted comment: timestamp:1797402210\tfile:f\n"
    "gSPTiKkeOxCAdIdR5TfT7fn54FL/hyKuRLQ+dfYA0uJYXiBXiBLUhmo248KskK/SiQ9HL75FOggh2HmS8eR0BA==\n";

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Splits on line feeds and drops them; a line feed at the very end closes the last line without
// adding an empty one, so the four-line signature text gives four entries.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Puts the ending after every line, the last included, so join_lines(lines_of(t)) gives back t
// when t ends in a line feed.
std::string join_lines(const std::vector<std::string>& lines, std::string_view ending = "\n") {
  std::string text;
  for (const auto& line : lines) text += line + std::string(ending);
  return text;
}

// Decodes a base64 line, lets `change` edit the bytes, and encodes the result again.
template <typename Change>
std::string rewrite_field(const std::string& line, Change change) {
  // value() throws when the line is not base64, so this is only applied to lines of valid texts.
  auto bytes = decode_base64(line).value();
  change(bytes);
  return encode_base64(std::string(bytes.begin(), bytes.end()));
}

// A key that fails to parse is reported even if the signature is bad too, since the signature is
// not parsed then.
std::expected<void, MinisignError> check(std::string_view key_text, std::string_view signature_text,
                                         std::string_view data, LegacySignatures legacy) {
  const auto key = parse_minisign_public_key(key_text);
  if (!key) return std::unexpected(key.error());
  const auto signature = parse_minisign_signature(signature_text);
  if (!signature) return std::unexpected(signature.error());
  return verify_minisign(*key, *signature, bytes_of(data), legacy);
}

// Success when `expected` is empty, otherwise exactly that error.
template <typename T>
void expect_outcome(const std::expected<T, MinisignError>& outcome,
                    std::optional<MinisignError> expected, std::string_view name) {
  // ASSERT returns from this helper only, so the calling loop still goes on with its next case.
  if (expected) {
    ASSERT_FALSE(outcome.has_value()) << name;
    EXPECT_EQ(outcome.error(), *expected) << name;
  } else {
    // gtest streams the message only on failure, so error() is read only when there is an error.
    EXPECT_TRUE(outcome.has_value()) << name << ": " << describe(outcome.error());
  }
}

// Exact texts matter because check_minisign_base64 puts them into its own messages, as its test
// below expects.
TEST(MinisignError, DescriptionsAreTheFixedTexts) {
  EXPECT_EQ(describe(MinisignError::invalid_encoding), "Invalid encoding in minisign data");
  EXPECT_EQ(describe(MinisignError::unsupported_algorithm),
            "This signature algorithm is not supported by this implementation");
  EXPECT_EQ(describe(MinisignError::unexpected_key_id),
            "The signature was created with a different key than the one provided");
  EXPECT_EQ(describe(MinisignError::unexpected_algorithm), "Unexpected signature algorithm");
  EXPECT_EQ(describe(MinisignError::verification_failed), "The signature verification failed");
}

// The algorithm comes from the signature line, and the trusted comment is the text after its
// prefix, with a tab kept as is.
TEST(MinisignKnownAnswer, ParsesKeyAndSignatureFields) {
  const auto key = parse_minisign_public_key(kKnownKey);
  ASSERT_TRUE(key.has_value());
  // The id printed in the comment is the eight bytes read as a little-endian number.
  const MinisignKeyId id = {0xF0, 0x63, 0xFC, 0xF1, 0x6D, 0x3E, 0x24, 0xFA};
  EXPECT_EQ(key->key_id, id);

  const auto prehashed = parse_minisign_signature(kKnownPrehashed);
  ASSERT_TRUE(prehashed.has_value());
  EXPECT_EQ(prehashed->algorithm, MinisignAlgorithm::prehashed);
  EXPECT_EQ(prehashed->key_id, id);
  EXPECT_EQ(prehashed->trusted_comment, "my comment");

  const auto legacy = parse_minisign_signature(kKnownLegacy);
  ASSERT_TRUE(legacy.has_value());
  EXPECT_EQ(legacy->algorithm, MinisignAlgorithm::legacy);
  EXPECT_EQ(legacy->trusted_comment, "timestamp:1797402210\tfile:f");
}

// A prehashed signature passes whether or not legacy is allowed; refusing legacy gives
// unexpected_algorithm, a different error from verification_failed for changed data.
TEST(MinisignKnownAnswer, VerifiesFixedSignatures) {
  using L = LegacySignatures;
  const struct {
    std::string_view name;
    std::string_view signature;
    std::string_view data;
    L legacy;
    std::optional<MinisignError> expected;
  } cases[] = {
      {"prehashed", kKnownPrehashed, "hello", L::refused, std::nullopt},
      {"prehashed, legacy allowed", kKnownPrehashed, "hello", L::allowed, std::nullopt},
      {"legacy allowed", kKnownLegacy, "hello", L::allowed, std::nullopt},
      {"legacy refused", kKnownLegacy, "hello", L::refused, MinisignError::unexpected_algorithm},
      {"prehashed, other data", kKnownPrehashed, "hellp", L::refused,
       MinisignError::verification_failed},
      {"legacy, other data", kKnownLegacy, "hello!", L::allowed,
       MinisignError::verification_failed},
  };
  for (const auto& c : cases) {
    const auto result = check(kKnownKey, c.signature, c.data, c.legacy);
    expect_outcome(result, c.expected, c.name);
  }
}

// Each input is base64 of a whole minisign text; the error names the stage that failed, "bad
// updater pubkey", "bad signature blob" or "signature verification failed", followed by that
// stage's own description.
TEST(MinisignBase64Check, DecodesParsesAndVerifiesInOrderWithLegacyAsTheSwitch) {
  using L = LegacySignatures;
  const std::string key = encode_base64(std::string(kKnownKey));
  const std::string prehashed = encode_base64(std::string(kKnownPrehashed));
  const std::string legacy = encode_base64(std::string(kKnownLegacy));
  const struct {
    std::string_view name;
    std::string key;
    std::string signature;
    std::string_view data;
    L legacy;
    std::string error;  // empty: verified
  } cases[] = {
      {"prehashed", key, prehashed, "hello", L::refused, ""},
      {"legacy allowed", key, legacy, "hello", L::allowed, ""},
      {"legacy refused", key, legacy, "hello", L::refused,
       "signature verification failed: Unexpected signature algorithm"},
      {"other data", key, prehashed, "hellp", L::allowed,
       "signature verification failed: The signature verification failed"},
      {"key not base64", "not base64!", prehashed, "hello", L::allowed,
       "bad updater pubkey: invalid base64 length 11"},
      {"key not UTF-8", encode_base64("\xc0\xaf\n"), prehashed, "hello", L::allowed,
       "bad updater pubkey: decoded text is not valid UTF-8"},
      {"key file of one line", encode_base64("untrusted comment: k\n"), prehashed, "hello",
       L::allowed, "bad updater pubkey: Invalid encoding in minisign data"},
      {"key and signature both bad: the key is reported", "not base64!", "x", "hello", L::allowed,
       "bad updater pubkey: invalid base64 length 11"},
      // Neither text is trimmed here: a caller that allows white space trims it first.
      {"signature with a line feed after it", key, prehashed + "\n", "hello", L::allowed,
       "bad signature blob: invalid base64 length " + std::to_string(prehashed.size() + 1)},
      {"signature not UTF-8", key, encode_base64("untrusted comment: \xff\n"), "hello", L::allowed,
       "bad signature blob: decoded text is not valid UTF-8"},
      {"signature file of three lines", key,
       encode_base64(join_lines({lines_of(kKnownPrehashed)[0], lines_of(kKnownPrehashed)[1],
                                 lines_of(kKnownPrehashed)[2]})),
       "hello", L::allowed, "bad signature blob: Invalid encoding in minisign data"},
  };
  for (const auto& c : cases) {
    // A bad length is reported with its count: 11 for "not base64!", and one more than the encoded
    // signature when a line feed follows it.
    const auto checked = check_minisign_base64(c.key, c.signature, bytes_of(c.data), c.legacy);
    if (c.error.empty()) {
      EXPECT_TRUE(checked.has_value()) << c.name << ": " << describe(checked.error());
    } else {
      ASSERT_FALSE(checked.has_value()) << c.name;
      EXPECT_EQ(describe(checked.error()), c.error) << c.name;
    }
  }
}

// Flips three bit positions in every byte of the prehashed text. Any such change before the first
// line feed must still verify, so even 'u' turned to 'U' or a byte given its top bit is accepted;
// from that line feed on, the line feed included, every change must fail, by parse error or by
// signature.
TEST(MinisignKnownAnswer, EveryChangedByteOutsideTheUntrustedCommentIsRefused) {
  const std::size_t untrusted_end = kKnownPrehashed.find('\n');
  for (std::size_t i = 0; i < kKnownPrehashed.size(); ++i) {
    for (const unsigned char flip : {0x01, 0x20, 0x80}) {
      std::string changed(kKnownPrehashed);
      changed[i] = static_cast<char>(changed[i] ^ flip);
      const auto result = check(kKnownKey, changed, "hello", LegacySignatures::refused);
      if (i < untrusted_end) {
        EXPECT_TRUE(result.has_value()) << "byte " << i;
      } else {
        EXPECT_FALSE(result.has_value()) << "byte " << i << " flip " << int(flip);
      }
    }
  }
}

// Each case changes one thing in the known signature. CR LF endings, a missing final line feed and
// an empty untrusted comment are accepted; a wrong line count, a trailing blank, the
// trusted-comment prefix in other case, or a decoded field one byte short is invalid_encoding; an
// unknown tag in the first two decoded bytes is unsupported_algorithm instead.
TEST(MinisignFormat, SignatureLayoutFaults) {
  const auto lines = lines_of(kKnownPrehashed);
  // Replaces one line of a copy and rejoins all lines with line feeds, so the text differs only
  // there.
  auto with_line = [&](std::size_t index, std::string replacement) {
    auto copy = lines;
    copy[index] = std::move(replacement);
    return join_lines(copy);
  };
  // Drops only the last line feed, which the parser must still accept.
  std::string no_final_newline(kKnownPrehashed);
  no_final_newline.pop_back();

  const struct {
    std::string_view name;
    std::string text;
    std::optional<MinisignError> expected;
  } cases[] = {
      {"as written", std::string(kKnownPrehashed), std::nullopt},
      {"CR LF line ends", join_lines(lines, "\r\n"), std::nullopt},
      {"last line feed missing", no_final_newline, std::nullopt},
      {"empty untrusted comment", with_line(0, ""), std::nullopt},
      {"empty text", "", MinisignError::invalid_encoding},
      {"three lines", join_lines({lines[0], lines[1], lines[2]}), MinisignError::invalid_encoding},
      {"a fifth, empty line", std::string(kKnownPrehashed) + "\n", MinisignError::invalid_encoding},
      {"signature line not base64", with_line(1, "not base64!"), MinisignError::invalid_encoding},
      {"signature line of 73 bytes",
       with_line(1, rewrite_field(lines[1], [](auto& b) { b.pop_back(); })),
       MinisignError::invalid_encoding},
      {"signature line with a trailing blank", with_line(1, lines[1] + " "),
       MinisignError::invalid_encoding},
      {"trusted comment prefix missing", with_line(2, "my comment"),
       MinisignError::invalid_encoding},
      {"trusted comment prefix in other case", with_line(2, "Trusted comment: my comment"),
       MinisignError::invalid_encoding},
      {"global signature of 63 bytes",
       with_line(3, rewrite_field(lines[3], [](auto& b) { b.pop_back(); })),
       MinisignError::invalid_encoding},
      {"unknown algorithm",
       with_line(1, rewrite_field(lines[1],
                                  [](auto& b) {
                                    // Writes an unknown tag into the two algorithm bytes while
                                    // keeping the field's length valid, so the error is about the
                                    // algorithm and not the layout.
                                    b[0] = 'X';
                                    b[1] = 'Y';
                                  })),
       MinisignError::unsupported_algorithm},
      {"algorithm in lower case",
       with_line(1, rewrite_field(lines[1],
                                  [](auto& b) {
                                    // The tag is compared with letter case counting, so a
                                    // lower-case form is unsupported too.
                                    b[0] = 'e';
                                    b[1] = 'd';
                                  })),
       MinisignError::unsupported_algorithm},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_minisign_signature(c.text);
    expect_outcome(parsed, c.expected, c.name);
  }
}

// A key needs both lines, with a line feed or CR LF between and the last line feed optional, and a
// third line, even an empty one, is refused. Changing the second decoded byte puts a signature
// algorithm tag in the key, which the key parser refuses as unsupported.
TEST(MinisignFormat, PublicKeyLayoutFaults) {
  const auto lines = lines_of(kKnownKey);
  const struct {
    std::string_view name;
    std::string text;
    std::optional<MinisignError> expected;
  } cases[] = {
      {"CR LF line ends", join_lines(lines, "\r\n"), std::nullopt},
      {"last line feed missing", lines[0] + "\n" + lines[1], std::nullopt},
      {"key line only", lines[1] + "\n", MinisignError::invalid_encoding},
      {"a third line", join_lines({lines[0], lines[1], ""}), MinisignError::invalid_encoding},
      {"key of 41 bytes",
       join_lines({lines[0], rewrite_field(lines[1], [](auto& b) { b.pop_back(); })}),
       MinisignError::invalid_encoding},
      {"key line not base64", join_lines({lines[0], "RWTw?"}), MinisignError::invalid_encoding},
      {"signature algorithm in a key",
       join_lines({lines[0], rewrite_field(lines[1], [](auto& b) { b[1] = 'D'; })}),
       MinisignError::unsupported_algorithm},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_minisign_public_key(c.text);
    expect_outcome(parsed, c.expected, c.name);
  }
}

// Keys and signatures made by the minisign program during the test.
class MinisignProgram : public ::testing::Test {
 protected:
  // Both pairs are made once for the suite because each one runs the external minisign program;
  // ours_ signs the cases and theirs_ supplies a signature from a different key.
  static void SetUpTestSuite() {
    ours_ = new MinisignKeyPair();
    theirs_ = new MinisignKeyPair();
  }
  // Deleting a pair removes its temporary directory with the keys and signed files.
  static void TearDownTestSuite() {
    delete ours_;
    delete theirs_;
  }
  static MinisignKeyPair* ours_;
  static MinisignKeyPair* theirs_;
};
MinisignKeyPair* MinisignProgram::ours_ = nullptr;
MinisignKeyPair* MinisignProgram::theirs_ = nullptr;

TEST_F(MinisignProgram, AcceptsOnlyWhatTheKeyHolderSigned) {
  using L = LegacySignatures;
  // The file is 25 bytes of script then 1000 bytes of 0x7f, so byte 500 lies in that run and
  // becomes 0x7e in the changed copy.
  const std::string file = "#!/bin/sh\necho installer\n" + std::string(1000, '\x7f');
  std::string changed_file = file;
  changed_file[500] ^= 0x01;

  // Prehashed with a set trusted comment, legacy with the default one, and an empty file, so a
  // zero-length input is covered too.
  const std::string prehashed = ours_->sign(file, false, "release 1.2.0");
  const std::string legacy = ours_->sign(file, true);
  const std::string empty_file_signature = ours_->sign("");
  const std::string other_key = theirs_->sign(file);

  // Both tampered copies keep a valid layout, so their failure must come from verification: one
  // changes the trusted comment, the other flips the top bit of byte 10 of the decoded global
  // signature.
  auto lines = lines_of(prehashed);
  auto changed_comment = lines;
  changed_comment[2] = "trusted comment: release 1.2.1";
  auto changed_global = lines;
  changed_global[3] = rewrite_field(lines[3], [](auto& b) { b[10] ^= 0x80; });
  // Another key's signature carrying our key id must still fail on the signature itself.
  auto forged_id = lines_of(other_key);
  // Our key id is taken from the legacy signature line as decoded bytes 2 to 9, just after the
  // two-byte algorithm tag, and copied over the same bytes of the other key's signature line.
  const auto our_id = lines_of(legacy)[1];
  forged_id[1] = rewrite_field(forged_id[1], [&](auto& b) {
    const auto id = decode_base64(our_id).value();
    std::copy(id.begin() + 2, id.begin() + 10, b.begin() + 2);
  });

  const struct {
    std::string_view name;
    std::string signature;
    std::string data;
    L legacy;
    std::optional<MinisignError> expected;
  } cases[] = {
      {"prehashed", prehashed, file, L::refused, std::nullopt},
      {"empty file", empty_file_signature, "", L::refused, std::nullopt},
      {"legacy allowed", legacy, file, L::allowed, std::nullopt},
      {"legacy refused", legacy, file, L::refused, MinisignError::unexpected_algorithm},
      {"one file byte changed", prehashed, changed_file, L::refused,
       MinisignError::verification_failed},
      {"one file byte changed, legacy", legacy, changed_file, L::allowed,
       MinisignError::verification_failed},
      {"file cut short", prehashed, file.substr(0, file.size() - 1), L::refused,
       MinisignError::verification_failed},
      {"trusted comment changed", join_lines(changed_comment), file, L::refused,
       MinisignError::verification_failed},
      {"global signature changed", join_lines(changed_global), file, L::refused,
       MinisignError::verification_failed},
      {"another key", other_key, file, L::refused, MinisignError::unexpected_key_id},
      {"another key under our key id", join_lines(forged_id), file, L::refused,
       MinisignError::verification_failed},
  };
  const std::string key = ours_->public_key_file();
  for (const auto& c : cases) {
    const auto result = check(key, c.signature, c.data, c.legacy);
    expect_outcome(result, c.expected, c.name);
  }
}

}  // namespace
}  // namespace korvane::crypto
