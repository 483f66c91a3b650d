#include "host/json/json_nesting.h"

namespace korvane::json_text {

bool nested_too_deep(std::string_view text) {
  std::size_t depth = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '"') {
      // Skip to the string's closing quote: a backslash takes the character after it along, so
      // an escaped quote does not close the string.
      for (;;) {
        at = text.find_first_of("\"\\", at);
        if (at == std::string_view::npos) return false;
        if (text[at] == '"') {
          ++at;
          break;
        }
        at += 2;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > max_nesting_depth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string nested_too_deep_text() {
  return "JSON nested deeper than " + std::to_string(max_nesting_depth) + " levels";
}

}  // namespace korvane::json_text
