#pragma once
// A glob pattern over window or webview labels: the whole label must match, letter case counting;
// "*" matches any run of characters and "?" one character.

#include <expected>
#include <string>
#include <string_view>

namespace korvane::context {

class LabelPattern {
 public:
  // Fails on a "**" that is not a pattern of its own, the only malformed form.
  static std::expected<LabelPattern, std::string> compile(std::string_view pattern);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  explicit LabelPattern(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace korvane::context
