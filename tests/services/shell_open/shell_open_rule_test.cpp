// Which addresses the shell service opens by default and as configured.

#include "host/services/shell_open/shell_open_rule.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korvane::services {
namespace {

using nlohmann::json;

// Tests of ShellOpenRule, which decides which addresses the shell service may open. By default it
// allows only http, https, mailto and tel, with a lowercase scheme at the very start and something
// after it. from_config reads the "open" key: absent or true keeps that default, false refuses
// every address, and a text is a pattern the whole target must match.
TEST(ShellOpenRule, DefaultAdmitsWebMailAndPhoneAddressesOnly) {
  const ShellOpenRule rule;
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a", true},
      {"http://example.org", true},
      {"mailto:a@b.c", true},
      {"tel:+4912345", true},
      {"HTTPS://example.org", false},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"ftp://example.org", false},
      {"", false},
      {" https://x", false},
  };
  for (const auto& [target, allowed] : cases) EXPECT_EQ(rule.allows(target), allowed) << target;
}

TEST(ShellOpenRule, ConfigurationSwitchesOffOrReplacesTheRule) {
  auto fallback = ShellOpenRule::from_config(json::object());
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(fallback->allows("https://x"));
  auto on = ShellOpenRule::from_config({{"open", true}});
  ASSERT_TRUE(on);
  EXPECT_TRUE(on->allows("mailto:x"));
  EXPECT_FALSE(on->allows("file:///x"));
  auto off = ShellOpenRule::from_config({{"open", false}});
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->allows("https://x"));
  auto pattern = ShellOpenRule::from_config({{"open", "^https://intranet\\.example/.*"}});
  ASSERT_TRUE(pattern);
  EXPECT_TRUE(pattern->allows("https://intranet.example/page"));
  // The pattern must match the whole target, not a part of it.
  EXPECT_FALSE(pattern->allows("xhttps://intranet.example/page"));
  EXPECT_FALSE(pattern->allows("https://example.org"));

  // A pattern that does not compile, a number, or a configuration that is not a map are each
  // refused.
  EXPECT_FALSE(ShellOpenRule::from_config({{"open", "("}}));
  EXPECT_FALSE(ShellOpenRule::from_config({{"open", 1}}));
  EXPECT_FALSE(ShellOpenRule::from_config("open"));
}

}  // namespace
}  // namespace korvane::services
