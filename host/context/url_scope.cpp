/*
 * Turns scope records into allow and deny lists of URL patterns, each with a program rule, and
 * answers whether a URL may be opened. read_url_scope fills one UrlScope from every record in
 * order. url_scope_allows then checks all deny entries before any allow entry, so a deny match
 * wins over every allow.
 */
#include "host/context/url_scope.h"

#include "host/context/wildcard_match.h"

namespace korvane::context {

bool url_pattern_matches(std::string_view pattern, std::string_view url) {
  // "?" is literal here and only "*" is a wildcard; letter case counts because ignore_ascii_case
  // keeps its default of false.
  return wildcard_matches(pattern, url, {.question_mark_matches_one = false});
}

std::expected<UrlScope, std::string> read_url_scope(
    const std::vector<const ScopeRecord*>& records) {
  UrlScope scope;
  const auto read = [](const std::vector<ScopeDatum>& data,
                       std::vector<UrlScopeEntry>& into) -> std::expected<void, std::string> {
    for (const ScopeDatum& datum : data) {
      // Entries with "path" but no "url" belong to the path scope and are skipped; an entry with
      // both keys is read as a URL entry.
      if (datum.is_object() && datum.contains("path") && !datum.contains("url")) continue;
      const auto url = datum.is_object() ? datum.find("url") : datum.end();
      if (!datum.is_object() || url == datum.end() || !url->is_string()) {
        return std::unexpected(std::string("unreadable URL scope entry ") + datum.dump());
      }
      auto program = read_program_rule(datum);
      if (!program) {
        return std::unexpected(std::string("unreadable program rule in scope entry ") +
                               datum.dump());
      }
      into.push_back(UrlScopeEntry{url->get<std::string>(), std::move(*program)});
    }
    return {};
  };
  for (const ScopeRecord* record : records) {
    // The first unreadable entry in any record ends the whole read with that error, and no partial
    // scope is returned.
    if (auto read_allow = read(record->allow, scope.allow); !read_allow) {
      return std::unexpected(read_allow.error());
    }
    if (auto read_deny = read(record->deny, scope.deny); !read_deny) {
      return std::unexpected(read_deny.error());
    }
  }
  return scope;
}

bool url_scope_allows(const UrlScope& scope, std::string_view url,
                      std::optional<std::string_view> program) {
  for (const auto& entry : scope.deny) {
    if (url_pattern_matches(entry.pattern, url)) return false;
  }
  for (const auto& entry : scope.allow) {
    // An allow entry needs both a pattern match and a program rule that admits `program`. An empty
    // scope, or one with no matching allow entry, allows nothing.
    if (url_pattern_matches(entry.pattern, url) && entry.program.admits(program)) return true;
  }
  return false;
}

}  // namespace korvane::context
