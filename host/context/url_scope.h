#pragma once
// URL scopes of the opener service: a glob pattern tested against the whole URL text exactly as
// the page sent it, letter case counting, where "*" matches any run of characters.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/context/permission_grant.h"
#include "host/context/scope_program_rule.h"

namespace korvane::context {

struct UrlScopeEntry {
  std::string pattern;
  ProgramRule program;
};

struct UrlScope {
  std::vector<UrlScopeEntry> allow;
  std::vector<UrlScopeEntry> deny;
};

// Whole-text glob match: "*" any run of characters, everything else literal.
bool url_pattern_matches(std::string_view pattern, std::string_view url);

// Reads the {"url": ...} data of the records, with an optional "app" rule; {"path": ...} data
// are the path scope's and are skipped. Any other form is an error.
std::expected<UrlScope, std::string> read_url_scope(const std::vector<const ScopeRecord*>& records);

// Whether the URL may be opened (with `program`, when the call names one).
bool url_scope_allows(const UrlScope& scope, std::string_view url,
                      std::optional<std::string_view> program = std::nullopt);

}  // namespace korvane::context
