#include "host/context/service_manifests.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace korvane::context {
namespace {

struct ServiceOperations {
  std::string_view service;
  std::initializer_list<std::string_view> operations;
};

// The operations each service answers. A manifest gives every operation an allow and a deny
// permission; which of them the page actually holds is the grant's business, not the manifest's.
const std::array<ServiceOperations, 19> kServiceOperations{{
    {"clipboard-manager",
     {"clear", "read_image", "read_text", "write_html", "write_image", "write_text"}},
    {"core:app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "framework_version"}},
    {"core:event", {"emit", "emit_to", "listen", "unlisten"}},
    {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"core:menu",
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
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"core:resources", {"close"}},
    {"core:tray", {"new", "remove", "set_icon", "set_menu", "set_tooltip", "set_visible"}},
    {"core:webview", {"close", "position", "print", "set_zoom", "size"}},
    {"core:window",
     {"activity_name",
      "available_monitors",
      "close",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "hide",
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
      "maximize",
      "minimize",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "scene_identifier",
      "set_always_on_top",
      "set_focus",
      "set_size",
      "set_title",
      "show",
      "start_dragging",
      "theme",
      "title",
      "toggle_maximize",
      "unmaximize",
      "unminimize"}},
    {"dialog", {"message", "open", "save"}},
    {"fs",
     {"copy_file",
      "create",
      "exists",
      "fstat",
      "ftruncate",
      "lstat",
      "mkdir",
      "open",
      "read",
      "read_dir",
      "read_file",
      "read_text_file",
      "read_text_file_lines",
      "read_text_file_lines_next",
      "remove",
      "rename",
      "seek",
      "size",
      "stat",
      "truncate",
      "write",
      "write_file",
      "write_text_file"}},
    {"log", {"log"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
    {"process", {"exit", "restart"}},
    {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
      "reset", "save", "set", "values"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
}};

// The "core" manifest only bundles the default sets of the framework's own services.
constexpr std::array<std::string_view, 9> kCoreDefaultSets{
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

ServiceManifest manifest_of(const ServiceOperations& service) {
  ServiceManifest manifest;
  PermissionSet default_set{std::string(service.service) + ":default",
                            "Default permissions of " + std::string(service.service),
                            {}};
  for (std::string_view operation : service.operations) {
    const std::string op(operation);
    manifest.permissions.emplace(
        "allow-" + op,
        ServicePermission{"allow-" + op, "Allows the " + op + " operation.", {op}, {}});
    manifest.permissions.emplace(
        "deny-" + op,
        ServicePermission{"deny-" + op, "Denies the " + op + " operation.", {}, {op}});
    default_set.permissions.push_back("allow-" + op);
  }
  manifest.default_set = std::move(default_set);
  return manifest;
}

}  // namespace

ServiceManifests build_service_manifests() {
  ServiceManifests manifests;
  ServiceManifest core;
  core.default_set = PermissionSet{"core:default", "Default permissions of the framework", {}};
  for (std::string_view set : kCoreDefaultSets) core.default_set->permissions.emplace_back(set);
  manifests.emplace("core", std::move(core));
  for (const ServiceOperations& service : kServiceOperations) {
    manifests.emplace(std::string(service.service), manifest_of(service));
  }
  return manifests;
}

}  // namespace korvane::context
