/*
 * Tests URL scopes: the plain star matcher, a scope taken from the default permission grant for
 * the call plugin:opener|open_url, and scopes read from hand-made records. The grant path runs
 * build_permission_grant, admit_call with label "main" twice and a local origin,
 * scope_records_for_call for "opener", then read_url_scope, each on the previous result, before
 * url_scope_allows judges a URL with an optional program name.
 */
#include "host/context/url_scope.h"

#include <gtest/gtest.h>

namespace korvane::context {
namespace {

TEST(UrlPattern, MatchesTheWholeTextWithStarForAnyRun) {
  const struct {
    std::string_view pattern;
    std::string_view url;
    bool matches;
  } cases[] = {
      {"*", "", true},
      {"https://*", "https://", true},
      {"https://*", "https://a.example/x?y#z", true},
      {"https://*", "https:/a", false},
      {"https://*", "xhttps://a", false},
      {"https://*.example/*", "https://a.b.example/c", true},
      {"https://*.example/*", "https://a.example", false},
      {"a?c", "abc", false},
      {"a?c", "a?c", true},
      // "?" is a plain character here; "*" takes any run of characters, whole ones.
      {"a?c", "a\u00e9c", false},
      {"https://*/caf\u00e9", "https://x/caf\u00e9", true},
      {"https://*\u00e9", "https://\u00e9\u00e9", true},
      {"https://*\u00e9", "https://\u00e8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + std::string(c.url));
    EXPECT_EQ(url_pattern_matches(c.pattern, c.url), c.matches);
  }
}

TEST(UrlScope, OpenUrlAdmitsLowerCaseWebMailAndPhoneAddressesOnly) {
  auto grant = build_permission_grant();
  ASSERT_TRUE(grant.has_value()) << grant.error();
  auto admitted = admit_call(*grant, "plugin:opener|open_url", "main", "main", CallOrigin::local);
  ASSERT_TRUE(admitted.has_value());
  auto scope = read_url_scope(scope_records_for_call(*grant, *admitted, "opener"));
  ASSERT_TRUE(scope.has_value()) << scope.error();

  // Lower-case http, https, mailto and tel URLs pass; the same schemes in other case, file and
  // javascript URLs, a leading blank and the empty text fail, and so does an allowed URL once a
  // program is named.
  const struct {
    std::string_view url;
    bool allowed;
    std::optional<std::string_view> program = std::nullopt;
  } cases[] = {
      {"https://example.com/page?q=1", true},
      {"http://example.com", true},
      {"mailto:sales@example.com", true},
      {"tel:+911234567890", true},
      {"HTTPS://example.com/page?q=1", false},
      {"Https://example.com", false},
      {"Mailto:sales@example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {" https://example.com", false},
      {"", false},
      {"https://example.com", false, "firefox"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_scope_allows(*scope, c.url, c.program), c.allowed);
  }
}

TEST(UrlScope, ProgramRulesAndDenyEntries) {
  ScopeRecord record;
  record.allow = {{{"url", "https://any/*"}, {"app", true}},
                  {{"url", "https://named/*"}, {"app", "viewer"}},
                  {{"url", "https://*"}}};
  record.deny = {{{"url", "https://blocked/*"}}};
  auto scope = read_url_scope({&record});
  ASSERT_TRUE(scope.has_value()) << scope.error();
  EXPECT_TRUE(url_scope_allows(*scope, "https://any/x", "anything"));
  EXPECT_TRUE(url_scope_allows(*scope, "https://named/x", "viewer"));
  EXPECT_FALSE(url_scope_allows(*scope, "https://named/x", "other"));
  EXPECT_FALSE(url_scope_allows(*scope, "https://plain/x", "viewer"));
  EXPECT_TRUE(url_scope_allows(*scope, "https://plain/x"));
  EXPECT_FALSE(url_scope_allows(*scope, "https://blocked/x"));
}

TEST(UrlScope, UnreadableEntriesAreErrorsAndPathEntriesAreSkipped) {
  // Each datum is unreadable: a number as url, an unknown key, a bare string instead of an object,
  // and a number as app.
  for (const ScopeDatum& datum : {ScopeDatum{{"url", 1}}, ScopeDatum{{"other", "x"}},
                                  ScopeDatum("https://*"), ScopeDatum{{"url", "x"}, {"app", 2}}}) {
    ScopeRecord record;
    record.allow.push_back(datum);
    EXPECT_FALSE(read_url_scope({&record}).has_value()) << datum.dump();
  }
  ScopeRecord paths;
  // An entry keyed "path" is skipped rather than refused, so reading succeeds with an empty allow
  // list.
  paths.allow.push_back({{"path", "$TEMP/**"}});
  auto scope = read_url_scope({&paths});
  ASSERT_TRUE(scope.has_value());
  EXPECT_TRUE(scope->allow.empty());
}

}  // namespace
}  // namespace korvane::context
