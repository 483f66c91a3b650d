#include "host/context/wildcard_match.h"

namespace korvane::context {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool wildcard_matches(std::string_view pattern, std::string_view text, WildcardRules rules) {
  const auto same = [&](char p, char t) {
    if (p == '?' && rules.question_mark_matches_one) return true;
    return rules.ignore_ascii_case ? ascii_lower(p) == ascii_lower(t) : p == t;
  };
  // Greedy matching with one backtrack point: the last "*" seen.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] != '*' && same(pattern[p], text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace korvane::context
