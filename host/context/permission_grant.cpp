/*
 * Builds the fixed grant the page holds and judges bridge calls against it. build_permission_grant
 * turns the service/operation table into "plugin:<service>|<operation>" keys. Each key gets one
 * local entry for window "main", or, where kScopedKeys lists it, one entry per scope id. It then
 * fills the scope records those ids and the "fs" and "opener" services name. admit_call filters a
 * key's entries by origin and labels, and scope_records_for_call turns the admitting entries into
 * the records a service reads its scope from.
 */
#include "host/context/permission_grant.h"

#include <array>
#include <initializer_list>

namespace korvane::context {
namespace {

struct ServiceOperations {
  std::string_view service;
  std::initializer_list<std::string_view> operations;
};

// What the one capability of the configuration gives the page in window "main".
const std::array<ServiceOperations, 14> kGrantedOperations{{
    {"app",
     {"bundle_type", "framework_version", "identifier", "name", "register_listener",
      "remove_listener", "supports_multiple_windows", "version"}},
    {"clipboard-manager",
     {"clear", "read_image", "read_text", "write_html", "write_image", "write_text"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"copy_file", "create", "exists", "ftruncate", "mkdir", "open", "read_dir", "read_file",
      "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "remove", "rename",
      "truncate", "write", "write_file", "write_text_file"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"shell", {"open"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
      "reset", "save", "set", "values"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"window",
     {"activity_name",
      "available_monitors",
      "close",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "start_dragging",
      "theme",
      "title",
      "toggle_maximize"}},
}};

// The keys whose entries carry a scope, with their entries' scope ids in order; nullopt stands
// for the common entry without a scope.
struct ScopedKey {
  std::string_view key;
  std::initializer_list<std::optional<std::uint64_t>> scope_ids;
};
// These scope ids replace the default single unscoped entry: "plugin:fs|open" gets two entries,
// with scopes 2 and 3, and "plugin:opener|open_path" gets only a scope-4 entry, so it has no entry
// without a scope. A key spelled differently from the composed form matches nothing and keeps one
// unscoped entry.
const std::array<ScopedKey, 5> kScopedKeys{{
    {"plugin:fs|read_file", {std::nullopt, 1}},
    {"plugin:fs|open", {2, 3}},
    {"plugin:fs|write", {std::nullopt, 3}},
    {"plugin:fs|write_file", {std::nullopt, 3}},
    {"plugin:opener|open_path", {4}},
}};

// Used both to compose keys and, in admit_call, to tell service operations from host commands.
constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kGrantedWindow = "main";

ScopeDatum path_datum(std::string_view pattern) { return {{"path", pattern}}; }
ScopeDatum url_datum(std::string_view pattern) { return {{"url", pattern}}; }

// Compiles "main" afresh for each entry. LabelPattern::compile rejects only a "**" inside a longer
// pattern, so this never fails, though an error would be passed on. Each entry is local-only, with
// one window pattern and no webview pattern.
std::expected<GrantEntry, std::string> make_entry(std::optional<std::uint64_t> scope_id) {
  auto window = LabelPattern::compile(kGrantedWindow);
  if (!window) return std::unexpected(window.error());
  GrantEntry entry;
  entry.origin = CallOrigin::local;
  entry.windows.push_back(std::move(*window));
  entry.scope_id = scope_id;
  return entry;
}

// An entry admits when its origin equals the call's and some webview pattern or some window
// pattern matches the matching label. An entry with no patterns admits nothing. Entries made here
// have no webview patterns, so only the window label decides.
bool entry_admits(const GrantEntry& entry, std::string_view window_label,
                  std::string_view webview_label, CallOrigin origin) {
  if (entry.origin != origin) return false;
  for (const auto& pattern : entry.webviews) {
    if (pattern.matches(webview_label)) return true;
  }
  for (const auto& pattern : entry.windows) {
    if (pattern.matches(window_label)) return true;
  }
  return false;
}

// One text for every reason, so an unknown key, a wrong window and a denial look alike to the
// page.
std::string refusal(std::string_view key) {
  return (std::string("Command ") + std::string(key) + " not allowed by ACL");
}

}  // namespace

std::expected<PermissionGrant, std::string> build_permission_grant() {
  PermissionGrant grant;
  for (const auto& [service, operations] : kGrantedOperations) {
    for (std::string_view operation : operations) {
      std::string key =
          (std::string(kPluginPrefix) + std::string(service) + "|" + std::string(operation));
      // Keys not named in kScopedKeys keep this single entry without a scope.
      std::initializer_list<std::optional<std::uint64_t>> scope_ids = {std::nullopt};
      for (const auto& scoped : kScopedKeys) {
        if (scoped.key == key) scope_ids = scoped.scope_ids;
      }
      std::vector<GrantEntry> entries;
      for (auto scope_id : scope_ids) {
        auto entry = make_entry(scope_id);
        if (!entry) return std::unexpected(entry.error());
        entries.push_back(std::move(*entry));
      }
      // emplace keeps the first list if a key repeats.
      grant.allowed.emplace(std::move(key), std::move(entries));
    }
  }

  // Scope ids 1 to 3, named only by fs entries, allow every path. Scope 4, named only by opener
  // open_path, allows everything below the temporary directory.
  for (std::uint64_t id : {1, 2, 3}) grant.scopes_by_id[id].allow.push_back(path_datum("**"));
  grant.scopes_by_id[4].allow.push_back(path_datum("$TEMP/**"));

  // Every fs call also gets this service record. An fs call whose admitting entries carry no scope
  // id, such as "plugin:fs|mkdir", has only this record, with patterns for $TEMP itself and its
  // direct entries.
  grant.scopes_by_service["fs"].allow = {path_datum("$TEMP"), path_datum("$TEMP/*")};
  grant.scopes_by_service["opener"].allow = {url_datum("mailto:*"), url_datum("tel:*"),
                                             url_datum("http://*"), url_datum("https://*")};
  // With this false, a local page's keys without the "plugin:" prefix are admitted without lookup.
  grant.checks_host_commands = false;
  return grant;
}

std::expected<AdmittingEntries, std::string> admit_call(const PermissionGrant& grant,
                                                        std::string_view key,
                                                        std::string_view window_label,
                                                        std::string_view webview_label,
                                                        CallOrigin origin) {
  // The channel fetch passes before any other test, even from a remote page.
  if (key == channel_fetch_key) return AdmittingEntries{};
  // A remote page is held against the grant for every key; a local one only for plugin keys unless
  // checks_host_commands is set. An empty success names no scope.
  const bool bound =
      key.starts_with(kPluginPrefix) || origin == CallOrigin::remote || grant.checks_host_commands;
  if (!bound) return AdmittingEntries{};

  // A deny entry of the same origin refuses the key whatever the labels. build_permission_grant
  // leaves denied empty.
  if (auto denied = grant.denied.find(key); denied != grant.denied.end()) {
    for (const auto& entry : denied->second) {
      if (entry.origin == origin) return std::unexpected(refusal(key));
    }
  }

  const auto allowed = grant.allowed.find(key);
  // Every entry built here is local, so a remote page's call finds the key but no admitting entry
  // and is refused at the empty check below.
  if (allowed == grant.allowed.end()) return std::unexpected(refusal(key));
  AdmittingEntries admitting;
  // Keeps every admitting entry, not just the first, since each may name its own scope. For
  // "plugin:fs|open" from window "main", both entries, with scopes 2 and 3, come back.
  for (const auto& entry : allowed->second) {
    if (entry_admits(entry, window_label, webview_label, origin)) admitting.push_back(&entry);
  }
  if (admitting.empty()) return std::unexpected(refusal(key));
  return admitting;
}

const ScopeRecord* scope_by_id(const PermissionGrant& grant, std::uint64_t id) {
  const auto found = grant.scopes_by_id.find(id);
  return found == grant.scopes_by_id.end() ? nullptr : &found->second;
}

// The transparent comparator lets the service name be looked up without building a std::string.
const ScopeRecord* scope_by_service(const PermissionGrant& grant, std::string_view service) {
  const auto found = grant.scopes_by_service.find(service);
  return found == grant.scopes_by_service.end() ? nullptr : &found->second;
}

std::vector<const ScopeRecord*> scope_records_for_call(const PermissionGrant& grant,
                                                       const AdmittingEntries& entries,
                                                       std::string_view service) {
  std::vector<const ScopeRecord*> records;
  // Entries without a scope id add nothing, and an id with no record is skipped. For an admitted
  // "plugin:fs|read_file", the entries carry no id and 1, giving the scope-1 record and then the
  // "fs" record.
  for (const GrantEntry* entry : entries) {
    if (!entry->scope_id) continue;
    if (const ScopeRecord* record = scope_by_id(grant, *entry->scope_id)) {
      records.push_back(record);
    }
  }
  if (const ScopeRecord* record = scope_by_service(grant, service)) records.push_back(record);
  return records;
}

}  // namespace korvane::context
