/*
 * Holds, as constant tables, the operation names of each framework service under its "core:" name,
 * and the default sets the core manifest bundles. framework_service_operations pairs each name
 * table with its service name in the nine-entry services table, and core_default_sets lists one
 * "core:<service>:default" name per service in that table. Both functions return spans over static
 * storage, so the views stay valid for the whole run. The menu and event tables name exactly the
 * operations those services register.
 */
#include "host/framework/services/framework_manifests.h"

#include <array>

namespace korvane::framework {
namespace {

// Each array's declared size has to match the number of names it lists; listing one name more than
// the size does not compile.
constexpr std::array<std::string_view, 8> kAppOperations{
    "bundle_type",       "identifier",        "name",
    "register_listener", "remove_listener",   "supports_multiple_windows",
    "version",           "framework_version",
};
// The same four names the event service registers as operations.
constexpr std::array<std::string_view, 4> kEventOperations{
    "emit",
    "emit_to",
    "listen",
    "unlisten",
};
// The image service is built by make_service_without_operations, so no operation handler is added
// for these names.
constexpr std::array<std::string_view, 5> kImageOperations{
    "from_bytes", "from_path", "new", "rgba", "size",
};
// All 22 of these are registered by the menu service, including the three application-wide setters
// it answers with null.
constexpr std::array<std::string_view, 22> kMenuOperations{
    "append",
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
    "text",
};
constexpr std::array<std::string_view, 8> kPathOperations{
    "basename", "dirname",   "extname", "is_absolute",
    "join",     "normalize", "resolve", "resolve_directory",
};
// Like image, the resources service is built without operations.
constexpr std::array<std::string_view, 1> kResourcesOperations{
    "close",
};
constexpr std::array<std::string_view, 6> kTrayOperations{
    "new", "remove", "set_icon", "set_menu", "set_tooltip", "set_visible",
};
// The webview service is also built without operations; these names only fill its manifest.
constexpr std::array<std::string_view, 5> kWebviewOperations{
    "close", "position", "print", "set_zoom", "size",
};
constexpr std::array<std::string_view, 41> kWindowOperations{
    "activity_name",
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
    "unminimize",
};

// The tray is part of the framework's permission catalogue although this program shows no tray.
constexpr std::array<context::ServiceOperations, 9> kFrameworkServices{{
    context::ServiceOperations{"core:app", kAppOperations},
    context::ServiceOperations{"core:event", kEventOperations},
    context::ServiceOperations{"core:image", kImageOperations},
    context::ServiceOperations{"core:menu", kMenuOperations},
    context::ServiceOperations{"core:path", kPathOperations},
    context::ServiceOperations{"core:resources", kResourcesOperations},
    context::ServiceOperations{"core:tray", kTrayOperations},
    context::ServiceOperations{"core:webview", kWebviewOperations},
    context::ServiceOperations{"core:window", kWindowOperations},
}};

// One set for each of the nine services, in a different order from the services table; each name
// is the service's name followed by ":default".
constexpr std::array<std::string_view, 9> kCoreDefaultSets{
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

}  // namespace

// The span views the static array itself, so nothing is copied and callers may keep it.
std::span<const context::ServiceOperations> framework_service_operations() {
  return kFrameworkServices;
}

std::span<const std::string_view> core_default_sets() { return kCoreDefaultSets; }

}  // namespace korvane::framework
