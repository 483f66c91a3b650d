/*
 * Rejects label patterns with a misplaced "**" and matches labels through the shared wildcard
 * matcher.
 */
#include "host/context/permission_label_pattern.h"

#include "host/context/wildcard_match.h"

namespace korvane::context {

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view pattern) {
  // Any "**" inside a longer pattern is rejected: "main**" fails, while "**" alone and "ma*n"
  // compile.
  const std::size_t recursive = pattern.find("**");
  if (recursive != std::string_view::npos && pattern != "**") {
    return std::unexpected(std::string("invalid label pattern \"") + std::string(pattern) +
                           "\": wildcards are either regular `*` or recursive `**`");
  }
  return LabelPattern(std::string(pattern));
}

bool LabelPattern::matches(std::string_view label) const {
  return wildcard_matches(text_, label, {});
}

}  // namespace korvane::context
