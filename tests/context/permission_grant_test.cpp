/*
 * Tests the built permission grant: which command keys it allows per service, the scope ids its
 * entries carry, its scope records by id and by service, and how admit_call and
 * scope_records_for_call use them. Each test starts from a fresh grant built by the fixture, so
 * changes such as the added denial stay within one test. A call is identified by key, window
 * label, webview label and origin. Every refusal in these cases comes back as the same ACL error
 * text.
 */
#include "host/context/permission_grant.h"

#include <gtest/gtest.h>

#include <map>

namespace korvane::context {
namespace {

// SetUp asserts that the build succeeded; a fatal failure there skips the test body, so no test
// runs against a default-constructed grant.
class PermissionGrantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_permission_grant();
    ASSERT_TRUE(built.has_value()) << built.error();
    grant = std::move(*built);
  }
  PermissionGrant grant;
};

// The fourteen counts sum to 140, matching the total checked below.
TEST_F(PermissionGrantTest, AllowsExactly140KeysOf14Services) {
  const std::map<std::string, std::size_t> expected_per_service = {
      {"app", 8},           {"clipboard-manager", 6},
      {"dialog", 3},        {"event", 4},
      {"fs", 17},           {"menu", 22},
      {"notification", 16}, {"opener", 3},
      {"path", 8},          {"process", 2},
      {"shell", 1},         {"store", 14},
      {"updater", 4},       {"window", 32},
  };
  std::map<std::string, std::size_t> per_service;
  for (const auto& [key, entries] : grant.allowed) {
    // Keys have the form "plugin:<service>|<operation>" with exactly one bar. The service starts
    // after the 7 characters of "plugin:", so "plugin:fs|open" has its bar at 9 and yields
    // substr(7, 2) = "fs".
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    const std::size_t bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    ASSERT_EQ(key.find('|', bar + 1), std::string::npos) << key;
    ++per_service[key.substr(7, bar - 7)];
    EXPECT_FALSE(entries.empty()) << key;
  }
  EXPECT_EQ(grant.allowed.size(), 140u);
  EXPECT_EQ(per_service, expected_per_service);
  EXPECT_TRUE(grant.denied.empty());
  EXPECT_FALSE(grant.checks_host_commands);
}

// Every entry requires a local origin and the window label "main", and sets no webview pattern.
// That is why a call from webview "some-webview" in window main is still admitted below.
TEST_F(PermissionGrantTest, EveryEntryIsLocalToWindowMainWithoutWebviewPatterns) {
  for (const auto& [key, entries] : grant.allowed) {
    for (const GrantEntry& entry : entries) {
      SCOPED_TRACE(key);
      EXPECT_EQ(entry.origin, CallOrigin::local);
      ASSERT_EQ(entry.windows.size(), 1u);
      EXPECT_EQ(entry.windows.front().text(), "main");
      EXPECT_TRUE(entry.webviews.empty());
    }
  }
}

// Each key's scope ids are listed in the grant's entry order, and keys not named here have one
// unscoped entry. Scope 3 is shared by open, write and write_file, and the named lists hold 1 + 2
// + 1 + 1 + 1 = 6 scoped entries.
TEST_F(PermissionGrantTest, SixEntriesCarryAScopeInTheGrantsOrder) {
  using Ids = std::vector<std::optional<std::uint64_t>>;
  const std::map<std::string, Ids> scoped = {
      {"plugin:fs|read_file", {std::nullopt, 1}}, {"plugin:fs|open", {2, 3}},
      {"plugin:fs|write", {std::nullopt, 3}},     {"plugin:fs|write_file", {std::nullopt, 3}},
      {"plugin:opener|open_path", {4}},
  };
  std::size_t scoped_entries = 0;
  for (const auto& [key, entries] : grant.allowed) {
    Ids ids;
    for (const GrantEntry& entry : entries) {
      ids.push_back(entry.scope_id);
      scoped_entries += entry.scope_id.has_value();
    }
    const auto expected = scoped.find(key);
    EXPECT_EQ(ids, expected == scoped.end() ? Ids{std::nullopt} : expected->second) << key;
  }
  EXPECT_EQ(scoped_entries, 6u);
}

TEST_F(PermissionGrantTest, ScopeRecords) {
  using Data = std::vector<ScopeDatum>;
  // Scope ids run from 1 to 4, so 0 and 5 find nothing. Ids 1 to 3 allow every path, and id 4
  // allows everything below $TEMP.
  const std::map<std::uint64_t, Data> by_id = {
      {1, {{{"path", "**"}}}},
      {2, {{{"path", "**"}}}},
      {3, {{{"path", "**"}}}},
      {4, {{{"path", "$TEMP/**"}}}},
  };
  ASSERT_EQ(grant.scopes_by_id.size(), by_id.size());
  for (const auto& [id, allow] : by_id) {
    const ScopeRecord* record = scope_by_id(grant, id);
    ASSERT_NE(record, nullptr) << id;
    EXPECT_EQ(record->allow, allow) << id;
    EXPECT_TRUE(record->deny.empty()) << id;
  }
  EXPECT_EQ(scope_by_id(grant, 0), nullptr);
  EXPECT_EQ(scope_by_id(grant, 5), nullptr);

  // Only fs and opener have service-wide records, and service names match case-sensitively, so
  // "Fs" finds nothing.
  ASSERT_EQ(grant.scopes_by_service.size(), 2u);
  const ScopeRecord* fs = scope_by_service(grant, "fs");
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->allow, (Data{{{"path", "$TEMP"}}, {{"path", "$TEMP/*"}}}));
  EXPECT_TRUE(fs->deny.empty());
  const ScopeRecord* opener = scope_by_service(grant, "opener");
  ASSERT_NE(opener, nullptr);
  EXPECT_EQ(opener->allow, (Data{{{"url", "mailto:*"}},
                                 {{"url", "tel:*"}},
                                 {{"url", "http://*"}},
                                 {{"url", "https://*"}}}));
  EXPECT_TRUE(opener->deny.empty());
  EXPECT_EQ(scope_by_service(grant, "store"), nullptr);
  EXPECT_EQ(scope_by_service(grant, "Fs"), nullptr);
}

// One admission case; entries is checked only when admitted is true.
struct CallCase {
  std::string_view key;
  std::string_view window;
  std::string_view webview;
  CallOrigin origin;
  bool admitted;
  std::size_t entries;  // admitting entries handed to the service
};

TEST_F(PermissionGrantTest, AdmitsOrRefusesCalls) {
  constexpr auto local = CallOrigin::local;
  constexpr auto remote = CallOrigin::remote;
  // Remote calls are refused even for granted plugin keys. Window labels compare case-sensitively,
  // and keys must match in full.
  const CallCase cases[] = {
      {"plugin:window|close", "main", "main", local, true, 1},
      {"plugin:window|close", "main", "some-webview", local, true, 1},
      {"plugin:window|close", "other", "main", local, false, 0},
      {"plugin:window|close", "Main", "main", local, false, 0},
      {"plugin:window|close", "main", "main", remote, false, 0},
      // Called when the page brings the window forward; not granted.
      {"plugin:window|show", "main", "main", local, false, 0},
      {"plugin:window|unminimize", "main", "main", local, false, 0},
      {"plugin:window|set_focus", "main", "main", local, false, 0},
      {"plugin:window|set_always_on_top", "main", "main", local, false, 0},
      // Looked up whole and byte for byte.
      {"plugin:Window|close", "main", "main", local, false, 0},
      {"plugin:window", "main", "main", local, false, 0},
      {"plugin:window|close ", "main", "main", local, false, 0},
      {"plugin:window|close|x", "main", "main", local, false, 0},
      {"plugin:shell|execute", "main", "main", local, false, 0},
      {"plugin:fs|stat", "main", "main", local, false, 0},
      {"plugin:log|log", "main", "main", local, false, 0},
      {"plugin:webview|print", "main", "main", local, false, 0},
      {"plugin:nosuchservice|op", "main", "main", local, false, 0},
      // Scoped keys hand over every admitting entry.
      {"plugin:fs|read_file", "main", "main", local, true, 2},
      {"plugin:fs|open", "main", "main", local, true, 2},
      {"plugin:opener|open_path", "main", "main", local, true, 1},
      // Host commands are held against the grant only when remote.
      {"get_platform_key", "main", "main", local, true, 0},
      {"get_platform_key", "other", "other", local, true, 0},
      {"get_platform_key", "main", "main", remote, false, 0},
      {"fetch_update_manifest", "main", "main", remote, false, 0},
      // The bridge's channel-data fetch is never held against it.
      {channel_fetch_key, "main", "main", local, true, 0},
      {channel_fetch_key, "other", "other", remote, true, 0},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + std::string(c.window) +
                 (c.origin == remote ? " (remote)" : " (local)"));
    auto result = admit_call(grant, c.key, c.window, c.webview, c.origin);
    // ASSERT stops the loop at the first case whose outcome differs, since result then has neither
    // the entries nor the error the branch below reads.
    ASSERT_EQ(result.has_value(), c.admitted);
    if (c.admitted) {
      EXPECT_EQ(result->size(), c.entries);
    } else {
      // For example, refusing "plugin:fs|stat" gives "Command plugin:fs|stat not allowed by ACL".
      EXPECT_EQ(result.error(), "Command " + std::string(c.key) + " not allowed by ACL");
    }
  }
}

// The admitting entries are pointers into grant.allowed in the grant's order, so they stay valid
// only while the grant and that entry vector are left unchanged.
TEST_F(PermissionGrantTest, AdmittingEntriesPointIntoTheGrantInOrder) {
  auto result = admit_call(grant, "plugin:fs|open", "main", "main", CallOrigin::local);
  ASSERT_TRUE(result.has_value());
  const auto& entries = grant.allowed.find("plugin:fs|open")->second;
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ((*result)[0], &entries[0]);
  EXPECT_EQ((*result)[1], &entries[1]);
}

// A denial whose window pattern "*" covers any label refuses a key the grant also allows, with the
// same error as an unlisted key.
TEST_F(PermissionGrantTest, DenialEntriesRefuseBeforeTheAllowedOnes) {
  GrantEntry denial;
  denial.windows.push_back(LabelPattern::compile("*").value());
  grant.denied["plugin:window|close"].push_back(std::move(denial));
  auto result = admit_call(grant, "plugin:window|close", "main", "main", CallOrigin::local);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Command plugin:window|close not allowed by ACL");
}

// Records come as the admitting entries' scopes in entry order, skipping entries without one,
// followed by the service's own record if it has one. store has neither, giving an empty list.
TEST_F(PermissionGrantTest, ScopeRecordsForACallAreTheEntriesThenTheService) {
  const auto records_for = [this](std::string_view key, std::string_view service) {
    auto admitted = admit_call(grant, key, "main", "main", CallOrigin::local);
    EXPECT_TRUE(admitted.has_value()) << key;
    // value_or keeps a refused call from throwing and passes an empty entry list to
    // scope_records_for_call.
    return scope_records_for_call(grant, admitted.value_or(AdmittingEntries{}), service);
  };
  using Records = std::vector<const ScopeRecord*>;
  EXPECT_EQ(records_for("plugin:fs|read_file", "fs"),
            (Records{scope_by_id(grant, 1), scope_by_service(grant, "fs")}));
  EXPECT_EQ(records_for("plugin:fs|read_dir", "fs"), (Records{scope_by_service(grant, "fs")}));
  EXPECT_EQ(records_for("plugin:fs|open", "fs"),
            (Records{scope_by_id(grant, 2), scope_by_id(grant, 3), scope_by_service(grant, "fs")}));
  EXPECT_EQ(records_for("plugin:opener|open_path", "opener"),
            (Records{scope_by_id(grant, 4), scope_by_service(grant, "opener")}));
  EXPECT_EQ(records_for("plugin:opener|open_url", "opener"),
            (Records{scope_by_service(grant, "opener")}));
  EXPECT_EQ(records_for("plugin:store|get", "store"), Records{});
}

}  // namespace
}  // namespace korvane::context
