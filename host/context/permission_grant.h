#pragma once
// The grant of native operations to the page: which "plugin:<service>|<operation>" keys may be
// called, from which window and kind of page, and the scopes the file-system and opener services
// read their allowed paths and addresses from.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/context/permission_label_pattern.h"

namespace korvane::context {

// The bridge's own channel-data fetch; never held against the grant.
inline constexpr std::string_view channel_fetch_key = "plugin:__KORVANE_CHANNEL__|fetch";

// local: a page the shell serves from its own scheme; remote: any other page.
enum class CallOrigin { local, remote };

// One reason why a key is allowed.
struct GrantEntry {
  CallOrigin origin = CallOrigin::local;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<std::uint64_t> scope_id;
};

// A JSON-like datum (null, boolean, number, text, list, map ordered by key). In this grant every
// datum is {"path": text} or {"url": text}.
using ScopeDatum = nlohmann::json;

struct ScopeRecord {
  std::vector<ScopeDatum> allow;
  std::vector<ScopeDatum> deny;
};

struct PermissionGrant {
  // Keys ordered by their bytes; each holds a non-empty list of entries.
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
  std::map<std::uint64_t, ScopeRecord> scopes_by_id;
  std::map<std::string, ScopeRecord, std::less<>> scopes_by_service;
  // false: host commands from a local page are not looked up in the grant.
  bool checks_host_commands = false;
};

// Builds the grant. Fails only when a label pattern does not compile (the text says which).
std::expected<PermissionGrant, std::string> build_permission_grant();

// The entries that admitted a call, in the grant's order. They point into the grant, which must
// outlive them. Empty for a call that is not held against the grant (a host command from a local
// page, the channel-data fetch).
using AdmittingEntries = std::vector<const GrantEntry*>;

// Holds one bridge call against the grant. `key` is the operation key exactly as the page sent it.
// A refusal carries the page's text "Command <key> not allowed by ACL", whatever the reason.
std::expected<AdmittingEntries, std::string> admit_call(const PermissionGrant& grant,
                                                        std::string_view key,
                                                        std::string_view window_label,
                                                        std::string_view webview_label,
                                                        CallOrigin origin);

// The scope record an entry's scope id names, or null.
const ScopeRecord* scope_by_id(const PermissionGrant& grant, std::uint64_t id);
// The service scope record of "fs" or "opener"; null for every other service.
const ScopeRecord* scope_by_service(const PermissionGrant& grant, std::string_view service);

// The scope records that make up one admitted call's scope: those the admitting entries name,
// then the service's own record. Read them with read_path_scope / read_url_scope.
std::vector<const ScopeRecord*> scope_records_for_call(const PermissionGrant& grant,
                                                       const AdmittingEntries& entries,
                                                       std::string_view service);

}  // namespace korvane::context
