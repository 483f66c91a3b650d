/*
 * Parses version text with a cursor-based reader: the three numbers first, then an optional
 * pre-release list after "-" and build metadata after "+". to_string prints a version back in the
 * same form. Each step stops at the first fault and returns a text naming the part being parsed
 * and the offending character or the end of input.
 */
#include "host/context/semantic_version.h"

#include <limits>

namespace korvane::context {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

std::string describe(char c) {
  return (std::string("unexpected character '") + std::string(1, c) + "'");
}

class VersionReader {
 public:
  explicit VersionReader(std::string_view text) : text_(text) {}

  // Reads one run of digits. The overflow test keeps value * 10 + digit within 64 bits:
  // 18446744073709551615 is accepted, while 18446744073709551616 fails at its last digit, since
  // 1844674407370955161 exceeds (max - 6) / 10. The leading-zero test runs after the whole run is
  // read, so "0" passes and "01" fails.
  std::expected<std::uint64_t, std::string> number(std::string_view what) {
    if (at_end())
      return std::unexpected(std::string("unexpected end of input while parsing ") +
                             std::string(what));
    if (!is_digit(peek())) {
      return std::unexpected(describe(peek()) + " while parsing " + std::string(what));
    }
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    while (!at_end() && is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        return std::unexpected(std::string("value of ") + std::string(what) + " is too large");
      }
      value = value * 10 + digit;
      ++pos_;
    }
    if (pos_ - start > 1 && text_[start] == '0') {
      return std::unexpected(std::string("invalid leading zero in ") + std::string(what));
    }
    return value;
  }

  // Dot-separated identifiers up to the end or to `stop`; numeric ones keep no leading zero
  // when `numeric_rule` is set (pre-release), build metadata may have them.
  std::expected<std::vector<std::string>, std::string> identifiers(std::string_view what, char stop,
                                                                   bool numeric_rule) {
    std::vector<std::string> result;
    while (true) {
      const std::size_t start = pos_;
      while (!at_end() && is_identifier_char(peek())) ++pos_;
      // An empty segment, as in "1.2.3-" or "1.2.3-a..b", is reported as such. Any other character
      // that cannot start an identifier is named.
      if (pos_ == start) {
        if (at_end() || peek() == '.' || peek() == stop) {
          return std::unexpected(std::string("empty identifier segment in ") + std::string(what));
        }
        return std::unexpected(describe(peek()) + " in " + std::string(what));
      }
      std::string identifier(text_.substr(start, pos_ - start));
      bool numeric = true;
      for (char c : identifier) numeric = numeric && is_digit(c);
      // Only pre-release identifiers keep the leading-zero rule: "1.2.3-01" fails, while
      // "1.2.3+01" parses.
      if (numeric_rule && numeric && identifier.size() > 1 && identifier[0] == '0') {
        return std::unexpected(std::string("invalid leading zero in ") + std::string(what) +
                               " identifier");
      }
      result.push_back(std::move(identifier));
      // Stopping at `stop` leaves that character for the caller, so the pre-release step hands its
      // "+" to the build-metadata step.
      if (at_end() || peek() == stop) return result;
      if (peek() != '.') return std::unexpected(describe(peek()) + " in " + std::string(what));
      ++pos_;
    }
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  bool take(char c) {
    if (at_end() || peek() != c) return false;
    ++pos_;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("empty string, expected a semver version"));
  VersionReader reader(text);
  SemanticVersion version;

  // Only the first two numbers must be followed by a dot. "1.2" fails with "unexpected end of
  // input after minor version number".
  const struct {
    std::uint64_t SemanticVersion::*field;
    std::string_view name;
    bool dot_follows;
  } parts[] = {{&SemanticVersion::major, "major version number", true},
               {&SemanticVersion::minor, "minor version number", true},
               {&SemanticVersion::patch, "patch version number", false}};
  for (const auto& part : parts) {
    auto number = reader.number(part.name);
    if (!number) return std::unexpected(number.error());
    version.*part.field = *number;
    if (part.dot_follows && !reader.take('.')) {
      if (reader.at_end()) {
        return std::unexpected(std::string("unexpected end of input after ") +
                               std::string(part.name));
      }
      return std::unexpected(describe(reader.peek()) + " after " + std::string(part.name));
    }
  }

  if (reader.take('-')) {
    auto pre = reader.identifiers("pre-release", '+', true);
    if (!pre) return std::unexpected(pre.error());
    version.pre_release = std::move(*pre);
  }
  if (reader.take('+')) {
    // With '\0' as stop, build metadata runs to the end of the text. A NUL byte ends it and is
    // then reported below as an unexpected character.
    auto build = reader.identifiers("build metadata", '\0', false);
    if (!build) return std::unexpected(build.error());
    version.build_metadata = std::move(*build);
  }
  if (!reader.at_end()) {
    return std::unexpected(describe(reader.peek()) + " after patch version number");
  }
  return version;
}

std::string to_string(const SemanticVersion& version) {
  std::string text = (std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                      std::to_string(version.patch));
  // Each list adds its lead character only before its first identifier, and nothing when empty.
  // Pre-release {"rc", "1"} and build {"b7"} give "1.2.3-rc.1+b7".
  const auto append = [&text](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      text += i == 0 ? lead : '.';
      text += ids[i];
    }
  };
  append('-', version.pre_release);
  append('+', version.build_metadata);
  return text;
}

}  // namespace korvane::context
