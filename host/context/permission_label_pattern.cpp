#include "host/context/permission_label_pattern.h"

namespace korvane::context {

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view pattern) {
  const std::size_t recursive = pattern.find("**");
  if (recursive != std::string_view::npos && pattern != "**") {
    return std::unexpected(std::string("invalid label pattern \"") + std::string(pattern) +
                           "\": wildcards are either regular `*` or recursive `**`");
  }
  return LabelPattern(std::string(pattern));
}

bool LabelPattern::matches(std::string_view label) const {
  // Greedy matching with one backtrack point: the last "*" seen.
  const std::string_view pattern = text_;
  std::size_t p = 0, l = 0;
  std::size_t star = std::string_view::npos, star_label = 0;
  while (l < label.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
      ++p;
      ++l;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_label = l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++star_label;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace korvane::context
