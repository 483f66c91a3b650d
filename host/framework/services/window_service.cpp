// The "window" service: queries of a window and the title-bar actions the page may take. A call
// names its window with `label`; without one it means the window of the calling web view.

#include <gtk/gtk.h>

#include <cmath>

#include "host/framework/native.h"
#include "host/framework/services/framework_service_factories.h"
#include "host/framework/services/operation_service.h"

namespace korvane::services {
namespace {

// Every size and position the page receives goes through these two helpers, including those from
// monitor_json and cursor_position, so all replies use the same key names.
nlohmann::json position_json(std::int32_t x, std::int32_t y) { return {{"x", x}, {"y", y}}; }
nlohmann::json size_json(std::uint32_t width, std::uint32_t height) {
  return {{"width", width}, {"height", height}};
}

// A monitor as the page sees it: physical pixels, the scale GDK applies to it.
nlohmann::json monitor_json(GdkMonitor* monitor) {
  // GDK gives each rectangle in logical units, and each value is multiplied by the monitor's
  // integer scale. For example, a geometry of 1920x1080 at scale 2 is answered as 3840x2160.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  GdkRectangle work_area;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  // A monitor with no model string gets a JSON null name instead of an empty string.
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model != nullptr ? nlohmann::json(model) : nlohmann::json()},
      {"size", size_json(geometry.width * scale, geometry.height * scale)},
      {"position", position_json(geometry.x * scale, geometry.y * scale)},
      {"workArea",
       {{"position", position_json(work_area.x * scale, work_area.y * scale)},
        {"size", size_json(work_area.width * scale, work_area.height * scale)}}},
      {"scaleFactor", static_cast<double>(scale)},
  };
}

// An unrealized window has no GdkWindow, so every state flag reads false for it instead of
// failing.
bool window_state_has(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & flag) != 0;
}

// Dark wins if either the prefer-dark setting is on or the theme name ends in "-dark" or ":dark".
// For example, "Adwaita:dark" is dark, and "Adwaita" with the setting off is light. The theme name
// is a copy owned by the caller, hence the g_free.
bool theme_is_dark(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  const bool dark_name = theme_name != nullptr && (g_str_has_suffix(theme_name, "-dark") ||
                                                   g_str_has_suffix(theme_name, ":dark"));
  g_free(theme_name);
  return prefer_dark || dark_name;
}

// Nearly every operation goes through query, flag or action, which resolve the target window
// first. A body therefore only runs with a live window and its GtkWindow, and a failed lookup
// rejects before the body is reached.
class WindowService final : public OperationService {
 public:
  WindowService() : OperationService("window") {
    // The framework::Window accessors can fail, for example on a destroyed window, and their error
    // text is passed on to the page unchanged as the rejection.
    query("inner_size", [](const framework::Window& w, GtkWindow*) -> Answer {
      auto size = w.inner_size();
      if (!size) return std::unexpected(size.error());
      return size_json(size->width, size->height);
    });
    query("outer_size", [](const framework::Window& w, GtkWindow*) -> Answer {
      auto size = w.outer_size();
      if (!size) return std::unexpected(size.error());
      return size_json(size->width, size->height);
    });
    query("inner_position", [](const framework::Window& w, GtkWindow*) -> Answer {
      auto position = w.inner_position();
      if (!position) return std::unexpected(position.error());
      return position_json(position->x, position->y);
    });
    query("outer_position", [](const framework::Window& w, GtkWindow*) -> Answer {
      auto position = w.outer_position();
      if (!position) return std::unexpected(position.error());
      return position_json(position->x, position->y);
    });
    query("scale_factor", [](const framework::Window& w, GtkWindow*) -> Answer {
      auto factor = w.scale_factor();
      if (!factor) return std::unexpected(factor.error());
      return *factor;
    });
    query("title", [](const framework::Window& w, GtkWindow*) -> Answer {
      auto title = w.title();
      if (!title) return std::unexpected(title.error());
      return *title;
    });
    // Flags read the GtkWindow directly, and flag turns each result into a JSON boolean.
    flag("is_maximized", [](GtkWindow* w) { return gtk_window_is_maximized(w) != FALSE; });
    flag("is_minimized",
         [](GtkWindow* w) { return window_state_has(w, GDK_WINDOW_STATE_ICONIFIED); });
    flag("is_fullscreen",
         [](GtkWindow* w) { return window_state_has(w, GDK_WINDOW_STATE_FULLSCREEN); });
    flag("is_always_on_top",
         [](GtkWindow* w) { return window_state_has(w, GDK_WINDOW_STATE_ABOVE); });
    flag("is_focused", [](GtkWindow* w) { return gtk_window_is_active(w) != FALSE; });
    flag("is_decorated", [](GtkWindow* w) { return gtk_window_get_decorated(w) != FALSE; });
    flag("is_resizable", [](GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; });
    // GTK maximises any resizable window and lets every window be minimised.
    flag("is_maximizable", [](GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; });
    // This is constant because GTK offers no per-window setting for it.
    flag("is_minimizable", [](GtkWindow*) { return true; });
    flag("is_closable", [](GtkWindow* w) { return gtk_window_get_deletable(w) != FALSE; });
    flag("is_enabled",
         [](GtkWindow* w) { return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE; });
    flag("is_visible", [](GtkWindow* w) { return gtk_widget_is_visible(GTK_WIDGET(w)) != FALSE; });
    // The answer is the string "dark" or "light", never a rejection.
    query("theme", [](const framework::Window&, GtkWindow* w) -> Answer {
      return theme_is_dark(GTK_WIDGET(w)) ? "dark" : "light";
    });
    // Before the window is realized, or when GDK finds no monitor for it, the reply is JSON null
    // rather than a rejection.
    query("current_monitor", [](const framework::Window&, GtkWindow* w) -> Answer {
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
      if (gdk_window == nullptr) return nullptr;
      GdkMonitor* monitor =
          gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(w)), gdk_window);
      return monitor != nullptr ? monitor_json(monitor) : nlohmann::json();
    });
    // When the display names no primary monitor, the first monitor stands in. Null comes back only
    // when the display has no monitors at all.
    query("primary_monitor", [](const framework::Window&, GtkWindow* w) -> Answer {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
      GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
      if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
      }
      return monitor != nullptr ? monitor_json(monitor) : nlohmann::json();
    });
    // The monitors are in GDK index order, and a display without monitors gives an empty array.
    query("available_monitors", [](const framework::Window&, GtkWindow* w) -> Answer {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
      nlohmann::json monitors = nlohmann::json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      }
      return monitors;
    });
    // The pointer's logical screen position is scaled by the calling window's factor, not by the
    // factor of the monitor under the pointer.
    query("cursor_position", [](const framework::Window&, GtkWindow* w) -> Answer {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
      GdkSeat* seat = gdk_display_get_default_seat(display);
      GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
      if (pointer == nullptr) return std::unexpected("no pointer device");
      int x = 0;
      int y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      return position_json(x * scale, y * scale);
    });
    // This one is registered directly because it reads x and y before it resolves the window.
    add_operation("monitor_from_point",
                  [this](framework::Invocation& call) { monitor_from_point(call); });
    // No target window is resolved here. The reply is the label of every window app() knows, in
    // the order app().windows() yields them.
    add_operation("get_all_windows", [this](framework::Invocation& call) {
      nlohmann::json labels = nlohmann::json::array();
      for (const framework::Window& window : app().windows()) labels.push_back(window.label());
      call.responder.resolve(labels);
    });
    // These names always reject, with texts such as "activity_name is not available on this
    // platform".
    unsupported("activity_name");
    unsupported("scene_identifier");

    // On success an action resolves with no value, and a failure's text becomes the rejection.
    action("close", [](const framework::Window& w, GtkWindow*) { return w.close(); });
    action("minimize", [](const framework::Window& w, GtkWindow*) { return w.minimize(); });
    action("toggle_maximize",
           [](const framework::Window& w, GtkWindow*) { return w.toggle_maximize(); });
    // The title bar's double click: only a window the user may resize changes its size.
    action("internal_toggle_maximize",
           [](const framework::Window& w, GtkWindow* native) -> std::expected<void, std::string> {
             // For a window that is not resizable, the double click is accepted and does nothing;
             // it is not rejected.
             if (!gtk_window_get_resizable(native)) return {};
             return w.toggle_maximize();
           });
    action("start_dragging",
           [](const framework::Window& w, GtkWindow*) { return w.start_dragging(); });
  }

 private:
  using Answer = std::expected<nlohmann::json, std::string>;

  // The window the call names, alive and with its GTK window.
  std::expected<std::pair<framework::Window, GtkWindow*>, std::string> target(
      std::string_view operation, const framework::Invocation& call) const {
    // An explicit `label` argument overrides the caller's own window. A label of the wrong type
    // rejects with the argument reader's text.
    auto label = arguments(operation, call).optional_text("label");
    if (!label) return std::unexpected(label.error());
    const std::string& name = label->has_value() ? **label : call.window_label;
    std::optional<framework::Window> window = app().window(name);
    GtkWindow* native = window ? framework::native_window(*window) : nullptr;
    // An unknown label and a known window whose GtkWindow is already gone both give the same
    // "window not found".
    if (!window || native == nullptr) return std::unexpected("window not found");
    return std::pair{*window, native};
  }

  // The lambda captures `operation` by value because it outlives this call, and argument errors
  // need the name to build their messages.
  void query(std::string operation,
             std::function<Answer(const framework::Window&, GtkWindow*)> body) {
    add_operation(operation, [this, operation, body](framework::Invocation& call) {
      auto found = target(operation, call);
      if (!found) return call.responder.reject(found.error());
      answer(call, body(found->first, found->second));
    });
  }

  // This adapts a bool body to query, so the window lookup and the reply path are the same as for
  // every other query.
  void flag(std::string operation, std::function<bool(GtkWindow*)> body) {
    query(std::move(operation),
          [body](const framework::Window&, GtkWindow* native) -> Answer { return body(native); });
  }

  // This has the same shape as query, but the body returns expected<void>, and that result is what
  // gets handed to answer.
  void action(
      std::string operation,
      std::function<std::expected<void, std::string>(const framework::Window&, GtkWindow*)> body) {
    add_operation(operation, [this, operation, body](framework::Invocation& call) {
      auto found = target(operation, call);
      if (!found) return call.responder.reject(found.error());
      answer(call, body(found->first, found->second));
    });
  }

  // No window lookup is done, so the rejection arrives even when the label is bad.
  void unsupported(std::string operation) {
    add_operation(operation, [operation](framework::Invocation& call) {
      call.responder.reject(operation + " is not available on this platform");
    });
  }

  // x and y are read before the window lookup, so a bad coordinate is reported first. The first
  // monitor in index order that contains the point wins, and no match resolves null. Edges are
  // half-open: with a monitor at logical x 1920, width 1920 and scale 2, the covered range is
  // [3840, 7680). Point 4000 matches it, and point 7680 belongs to the next monitor.
  void monitor_from_point(framework::Invocation& call) {
    const auto args = arguments("monitor_from_point", call);
    auto x = args.number("x");
    if (!x) return call.responder.reject(x.error());
    auto y = args.number("y");
    if (!y) return call.responder.reject(y.error());
    auto found = target("monitor_from_point", call);
    if (!found) return call.responder.reject(found.error());
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(found->second));
    // The point is in physical pixels; each monitor's rectangle is scaled by its own factor.
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      const int scale = gdk_monitor_get_scale_factor(monitor);
      GdkRectangle g;
      gdk_monitor_get_geometry(monitor, &g);
      if (*x >= g.x * scale && *x < (g.x + g.width) * scale && *y >= g.y * scale &&
          *y < (g.y + g.height) * scale) {
        return call.responder.resolve(monitor_json(monitor));
      }
    }
    call.responder.resolve(nullptr);
  }
};

}  // namespace

// Each call builds a new service with all of its operations registered.
std::unique_ptr<framework::Service> make_window_service() {
  return std::make_unique<WindowService>();
}

}  // namespace korvane::services
