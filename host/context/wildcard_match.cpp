#include "host/context/wildcard_match.h"

namespace korvane::context {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the character that starts at `at`: a whole UTF-8 sequence, or one byte where
// the text is not UTF-8 there (so such a byte is a character of its own).
std::size_t character_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0xC2   ? 1
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 1;
  if (length == 1 || at + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

bool wildcard_matches(std::string_view pattern, std::string_view text, WildcardRules rules) {
  // Both step by whole characters: "?" takes one, and "*" never ends inside one. Other pattern
  // bytes compare byte by byte, which for UTF-8 on both sides is the same as by character.
  const auto is_any_one = [&](std::size_t p) {
    return rules.question_mark_matches_one && pattern[p] == '?';
  };
  const auto same = [&](char p, char t) {
    return rules.ignore_ascii_case ? ascii_lower(p) == ascii_lower(t) : p == t;
  };
  // Greedy matching with one backtrack point: the last "*" seen.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] != '*' && is_any_one(p)) {
      ++p;
      t += character_length(text, t);
    } else if (p < pattern.size() && pattern[p] != '*' && same(pattern[p], text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      star_text += character_length(text, star_text);
      t = star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace korvane::context
