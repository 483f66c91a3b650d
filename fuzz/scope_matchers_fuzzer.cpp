// The scope matchers hold the paths, addresses and window labels a page names against the
// grant's patterns. The input is a pattern, a line break, then the text tested. The one glob
// matcher must agree with a plain table-filling matcher under every rule set, and the path
// matcher must ignore ASCII letter case and let a pattern without wildcards match its own text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/context/path_scope.h"
#include "host/context/permission_label_pattern.h"
#include "host/context/url_scope.h"
#include "host/context/wildcard_match.h"

namespace {

using namespace korvane::context;

// Prints the broken property, the pattern and the text, then aborts so the fuzzer records the
// input as a crash. The views are printed with %.*s because they need not end in NUL.
[[noreturn]] void fail(const char* property, std::string_view pattern, std::string_view text) {
  std::fprintf(stderr, "property broken: %s\npattern: %.*s\ntext: %.*s\n", property,
               static_cast<int>(pattern.size()), pattern.data(), static_cast<int>(text.size()),
               text.data());
  std::abort();
}

// Folds only 'A'..'Z' to lower case by adding 32, so 'Q' becomes 'q'. Every other byte, non-ASCII
// ones included, comes back unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// matches[i][j]: pattern[i..] matches text[j..].
bool reference_matches(std::string_view pattern, std::string_view text, WildcardRules rules) {
  const std::size_t m = pattern.size(), n = text.size();
  std::vector<std::vector<char>> matches(m + 1, std::vector<char>(n + 1, 0));
  // Both suffixes empty is a match. Every other cell starts false, so a non-star pattern byte
  // facing the end of the text (j == n) stays unmatched.
  matches[m][n] = 1;
  // Rows fill from the last pattern byte back and columns from the end of the text back. This
  // order makes row i + 1 and cell [i][j + 1] final before [i][j] reads them.
  for (std::size_t i = m; i-- > 0;) {
    for (std::size_t j = n + 1; j-- > 0;) {
      const char p = pattern[i];
      if (p == '*') {
        // A star either matches nothing, which skips it in the pattern, or takes one more text
        // byte and stays. Tracing "a*" against "ab": row 1 is all true, then [0][0] is 'a'=='a'
        // and [1][1], so the answer is true.
        matches[i][j] = matches[i + 1][j] || (j < n && matches[i][j + 1]);
      } else if (j < n) {
        // With the question-mark rule off, '?' falls through to the byte comparison and matches
        // only a literal '?'.
        const bool one = (p == '?' && rules.question_mark_matches_one) ||
                         (rules.ignore_ascii_case ? lower(p) == lower(text[j]) : p == text[j]);
        matches[i][j] = one && matches[i + 1][j + 1];
      }
    }
  }
  return matches[0][0] != 0;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t length = b < 0x80                 ? 1
                               : b >= 0xC2 && b <= 0xDF ? 2
                               : b >= 0xE0 && b <= 0xEF ? 3
                               : b >= 0xF0 && b <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    // A single-byte character has no second byte, so 0x80 is used; the check below reads b1 only
    // for the four lead bytes 0xE0, 0xED, 0xF0 and 0xF4.
    const auto b1 = static_cast<unsigned char>(length > 1 ? text[i + 1] : 0x80);
    // These ranges refuse overlong three- and four-byte forms, encoded surrogates, and values past
    // U+10FFFF.
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) || (b == 0xF0 && b1 < 0x90) ||
        (b == 0xF4 && b1 > 0x8F)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string flip_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  }
  return out;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The reference steps byte by byte, which is stepping by character only for ASCII; beyond it
// the matcher is held to what holds however characters are counted: without wildcards a pattern
// matches exactly its own text.
bool expected_match(std::string_view pattern, std::string_view text, WildcardRules rules,
                    bool& known) {
  known = true;
  // Only all-ASCII inputs get the table's byte-by-byte answer.
  if (is_ascii(pattern) && is_ascii(text)) return reference_matches(pattern, text, rules);
  // '?' counts as a wildcard only when the rules make it one.
  const bool wildcards =
      pattern.find('*') != std::string_view::npos ||
      (rules.question_mark_matches_one && pattern.find('?') != std::string_view::npos);
  if (wildcards) {
    // Non-ASCII input with wildcards has no byte-wise answer, so it is marked unknown and
    // expect_match checks nothing. For example, pattern "é*" is skipped under every rule set.
    known = false;
    return false;
  }
  // Without wildcards the pattern must equal the text, byte for byte or ignoring ASCII case.
  return rules.ignore_ascii_case ? equal_ignoring_ascii_case(pattern, text) : pattern == text;
}

void expect_match(const char* property, bool matched, std::string_view pattern,
                  std::string_view text, WildcardRules rules) {
  bool known = false;
  const bool expected = expected_match(pattern, text, rules, known);
  if (known && matched != expected) fail(property, pattern, text);
}

void check_globs(std::string_view pattern, std::string_view text) {
  // Holds the glob matcher to the reference under all four combinations of the two rules.
  for (const bool question_mark : {true, false}) {
    for (const bool ignore_case : {true, false}) {
      const WildcardRules rules{question_mark, ignore_case};
      expect_match("the glob matcher agrees with the reference",
                   wildcard_matches(pattern, text, rules), pattern, text, rules);
    }
  }
  // The URL matcher is held to the reference with both rules off.
  expect_match("URL patterns take \"?\" literally and count case",
               url_pattern_matches(pattern, text), pattern, text, {false, false});
  if (url_pattern_matches("*", text) != true) fail("\"*\" matches every URL", "*", text);
  const auto label = LabelPattern::compile(pattern);
  // A pattern is expected to compile exactly when it has no "**" or is "**" itself. So "a**" must
  // be refused, while "**" and "a*b" must be accepted.
  const bool well_formed = pattern.find("**") == std::string_view::npos || pattern == "**";
  if (label.has_value() != well_formed) fail("only a stray \"**\" is a bad label", pattern, text);
  if (label) {
    // The `{}` rules are whatever a default-constructed WildcardRules holds.
    expect_match("label patterns are globs that count case", label->matches(text), pattern, text,
                 {});
  }
}

void check_path(std::string_view pattern, std::string_view text) {
  // Built once for the whole run and shared by every input.
  static const PathVariables variables{"/tmp/Fuzz Temp"};
  const auto compiled = PathPattern::compile(pattern, variables);
  // Patterns the compiler refuses have no properties to check.
  if (!compiled) return;
  const std::filesystem::path path{std::string(text)};
  const bool matched = compiled->matches(path);
  // Swapping the case of every ASCII letter in the text, for example "/Tmp/a" to "/tMP/A", must
  // not change the answer. Patterns beginning with '$' are exempt from this check and the next
  // one.
  if (!pattern.starts_with('$') &&
      compiled->matches(std::filesystem::path{flip_case(text)}) != matched) {
    fail("path patterns ignore ASCII case", pattern, text);
  }
  const bool literal = pattern.find_first_of("*?") == std::string_view::npos;
  // A non-empty pattern with no '*' or '?', valid as UTF-8, must match the path built from its own
  // bytes.
  if (literal && !pattern.empty() && !pattern.starts_with('$') && is_valid_utf8(pattern) &&
      !compiled->matches(std::filesystem::path{std::string(pattern)})) {
    fail("a pattern without wildcards matches its own text", pattern, text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Inputs without a line break are ignored. The split is at the first break, so the pattern never
  // holds a '\n' while the text may: "a*\nb\nc" gives pattern "a*" and text "b\nc".
  const std::size_t split = input.find('\n');
  if (split == std::string_view::npos) return 0;
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text = input.substr(split + 1);
  check_globs(pattern, text);
  check_path(pattern, text);
  return 0;
}
