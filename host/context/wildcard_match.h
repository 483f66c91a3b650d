#pragma once
// The one glob matcher of the grant's patterns (window labels, path components, URLs): the
// whole text must match; "*" matches any run of characters. Characters are UTF-8 sequences; a
// byte that is not part of one counts as a character by itself.

#include <string_view>

namespace korvane::context {

struct WildcardRules {
  bool question_mark_matches_one = true;  // "?" matches one character
  bool ignore_ascii_case = false;
};

bool wildcard_matches(std::string_view pattern, std::string_view text, WildcardRules rules);

}  // namespace korvane::context
