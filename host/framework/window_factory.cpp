/*
 * Builds a GTK toplevel window holding one WebKit view from the window settings, records its
 * WindowState in the application's list, and turns GTK signals into WindowEvent values for the
 * window's listeners. Each signal connection carries its own heap WindowLink with a shared_ptr to
 * the state, which GLib frees when the connection goes, so a handler's state is always valid.
 * Handlers return early once state.window is null, and on_destroy sets it null after emitting
 * Destroyed, detaching views and listeners and removing the window from the list. Resize, move and
 * scale events are compared with the last values stored in the state, so repeats emit nothing.
 * Each committed load bumps the page's document counter and drops the reply bytes and call uploads
 * still waiting for that view.
 */
#include "host/framework/window_factory.h"

#include <korvane/build_settings.h>

#include <algorithm>
#include <cmath>

#include "host/framework/application_exit.h"
#include "host/framework/bridge.h"
#include "host/framework/call_uploads.h"
#include "host/framework/page_scheme.h"
#include "host/framework/reply_bytes.h"
#include "host/system/gobject_ref.h"

namespace korvane::framework::detail {
namespace {

// The signal handlers' data: the window's record, kept alive by the connection.
struct WindowLink {
  ApplicationState* app;
  // Shared ownership keeps the state alive as long as any connection exists, even after on_destroy
  // has erased it from app.windows.
  std::shared_ptr<WindowState> state;
};

// Destroy-notify for g_signal_connect_data: GLib calls it when the connection is released,
// deleting the link that connect allocated.
void free_link(gpointer data, GClosure*) { delete static_cast<WindowLink*>(data); }

template <class Handler>
void connect(gpointer instance, const char* signal, Handler handler, ApplicationState& app,
             const std::shared_ptr<WindowState>& state, bool after = false) {
  // Every connection gets its own WindowLink, so releasing one frees only that copy; with after
  // set, the handler runs after the signal's default handler.
  g_signal_connect_data(instance, signal, G_CALLBACK(handler), new WindowLink{&app, state},
                        free_link, after ? G_CONNECT_AFTER : static_cast<GConnectFlags>(0));
}

// A zero or negative logical size gives 0 instead of wrapping when cast to unsigned; 800 logical
// at scale 2 gives 1600.
std::uint32_t scaled(int logical, int scale) {
  return logical <= 0 ? 0u
                      : static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale);
}

// gtk_window_get_size reports logical pixels; these are multiplied by GTK's whole-number widget
// scale to give the physical size.
PhysicalSize inner_size_of(GtkWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return {scaled(width, scale), scaled(height, scale)};
}

bool same(const PhysicalSize& a, const PhysicalSize& b) {
  return a.width == b.width && a.height == b.height;
}

void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  WindowState& state = *link->state;
  if (!state.window) return;
  const PhysicalSize size = inner_size_of(state.window);
  // size-allocate fires on every layout pass; only a change of physical size is reported.
  if (same(size, state.last_inner_size)) return;
  state.last_inner_size = size;
  emit_window_event(state, window_event::Resized{size});
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  WindowState& state = *link->state;
  if (!state.window) return FALSE;
  const int scale = gtk_widget_get_scale_factor(widget);
  // Configure coordinates are logical and are scaled like sizes: x = 100 at scale 2 becomes 200.
  // FALSE lets GTK continue its own handling.
  const PhysicalPosition position{event->x * scale, event->y * scale};
  if (position.x != state.last_position.x || position.y != state.last_position.y) {
    state.last_position = position;
    emit_window_event(state, window_event::Moved{position});
  }
  return FALSE;
}

void on_scale_factor(GObject*, GParamSpec*, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  WindowState& state = *link->state;
  if (!state.window) return;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(state.window));
  if (scale == state.last_scale) return;
  state.last_scale = scale;
  const PhysicalSize size = inner_size_of(state.window);
  // Storing the new size here means a later size-allocate at the same physical size emits no extra
  // Resized.
  state.last_inner_size = size;
  emit_window_event(state, window_event::ScaleFactorChanged{static_cast<double>(scale), size});
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  emit_window_event(*link->state, window_event::CloseRequested{});
  // Listeners are told, but the FALSE return does not depend on them.
  return FALSE;  // the window closes
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  emit_window_event(*static_cast<WindowLink*>(data)->state, window_event::Focused{true});
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  emit_window_event(*static_cast<WindowLink*>(data)->state, window_event::Focused{false});
  return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  // The last press (button, root coordinates, time) is kept in the state for start_dragging, which
  // moves the window from that press.
  PointerPress& press = static_cast<WindowLink*>(data)->state->last_press;
  press.button = event->button;
  press.root_x = static_cast<gint>(event->x_root);
  press.root_y = static_cast<gint>(event->y_root);
  press.time = event->time;
  press.seen = true;
  return FALSE;  // the page still gets the press
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  WindowState& state = *link->state;
  // A second destroy finds the window already null and does nothing.
  if (!state.window) return;
  // Destroyed is emitted before the listeners are cleared, so they still receive it; nothing after
  // this reaches them.
  emit_window_event(state, window_event::Destroyed{});
  state.window = nullptr;
  // The page links outlive the view, so they are detached here and web view operations see it
  // gone.
  for (const auto& page : state.webviews) page->view = nullptr;
  state.listeners.clear();
  ApplicationState& app = *link->app;
  // Removed by identity; the state itself lives on while signal links still hold it.
  std::erase_if(app.windows, [&](const auto& w) { return w.get() == &state; });
  // Closing the last window ends the application with code 0.
  if (app.windows.empty()) end_application(app, 0, false);
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) {
  emit_window_event(*static_cast<WindowLink*>(data)->state,
                    window_event::DragDrop{window_event::DragDrop::Step::over});
  return FALSE;
}

void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  emit_window_event(*static_cast<WindowLink*>(data)->state,
                    window_event::DragDrop{window_event::DragDrop::Step::leave});
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) {
  emit_window_event(*static_cast<WindowLink*>(data)->state,
                    window_event::DragDrop{window_event::DragDrop::Step::drop});
  return FALSE;
}

// App paths go through page_url; any other kind of URL is loaded as written.
std::string address_for(const context::WindowUrl& url) {
  if (url.kind == context::WindowUrl::Kind::app_path) return page_url(url.value);
  return url.value;
}

// What waits for the page of a view: answers it has not fetched, calls whose bytes it has not sent.
void drop_waiting_for(WebKitWebView* view) {
  drop_reply_bytes(view);
  drop_call_uploads(view);
}

// A new document in the view: what waited for the old one is no longer fetched or sent.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // The connection holds only a weak_ptr, so it does not keep the PageLink alive; when the link
  // has gone the counter is skipped but waiting work is still dropped.
  if (const auto page = static_cast<std::weak_ptr<PageLink>*>(data)->lock()) ++page->document;
  drop_waiting_for(view);
}

// Waiting work is also dropped when the view is destroyed without a new document.
void on_view_destroy(GtkWidget* view, gpointer) { drop_waiting_for(WEBKIT_WEB_VIEW(view)); }

WebKitWebView* make_web_view(ApplicationState& app, const std::shared_ptr<PageLink>& page,
                             const context::WindowSettings& settings) {
  auto manager =
      system::GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The bridge is installed into the content manager before the view is created with it.
  install_bridge(app, page, manager.get());
  auto web_settings = system::GObjectRef<WebKitSettings>::adopt(webkit_settings_new());
  // Developer extras are off unless the settings turn them on.
  webkit_settings_set_enable_developer_extras(web_settings.get(),
                                              settings.devtools.value_or(false));
  webkit_settings_set_enable_javascript(web_settings.get(), !settings.javascriptDisabled);
  // Off as shipped; the end-to-end test reads what the page logs (KORVANE_CONSOLE_TO_STDOUT).
  webkit_settings_set_enable_write_console_messages_to_stdout(web_settings.get(),
                                                              build_settings::console_to_stdout);
  if (settings.userAgent) {
    webkit_settings_set_user_agent(web_settings.get(), settings.userAgent->c_str());
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context,
                                            "user-content-manager", manager.get(), "settings",
                                            web_settings.get(), nullptr));
  // A heap weak_ptr is the handler's data; the lambda deletes it when the connection is released.
  g_signal_connect_data(
      view, "load-changed", G_CALLBACK(on_load_changed), new std::weak_ptr<PageLink>(page),
      [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<PageLink>*>(data); },
      static_cast<GConnectFlags>(0));
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), nullptr);
  if (settings.backgroundColor) {
    // Colour channels 0–255 become GDK's 0–1 range: 128 gives about 0.502.
    const GdkRGBA color{
        settings.backgroundColor->red / 255.0, settings.backgroundColor->green / 255.0,
        settings.backgroundColor->blue / 255.0, settings.backgroundColor->alpha / 255.0};
    webkit_web_view_set_background_color(view, &color);
  }
  return view;
}

void apply_icon(ApplicationState& app, GtkWindow* window) {
  const auto& icon = app.context.default_window_icon;
  if (!icon) return;
  const auto pixels = icon->pixels();
  // The icon must be RGBA, 4 bytes per pixel: 32×32 needs exactly 4096 bytes; any other size or a
  // zero width is skipped.
  if (pixels.size() != std::size_t{icon->width} * icon->height * 4 || icon->width == 0) return;
  // The pixels live as long as the context, that is as long as the process.
  auto pixbuf = system::GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
      static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr));
  gtk_window_set_icon(window, pixbuf.get());
}

// Rounds to the nearest whole logical pixel and never goes below 1: 799.6 gives 800, 0.4 gives 1.
int logical(double value) { return std::max(1, static_cast<int>(std::lround(value))); }

}  // namespace

void emit_window_event(WindowState& window, const WindowEvent& event) {
  // A listener may subscribe another: call the ones present now, by copy.
  std::vector<WindowListener> listeners;
  listeners.reserve(window.listeners.size());
  for (const auto& [id, listener] : window.listeners) listeners.push_back(listener);
  for (const auto& listener : listeners) {
    try {
      // Each listener is caught separately, so one that throws does not stop the rest.
      listener(event);
    } catch (...) {
      // A listener's failure must not unwind through GTK.
    }
  }
}

std::expected<std::shared_ptr<WindowState>, std::string> create_window(
    ApplicationState& app, const context::WindowSettings& settings) {
  // A duplicate label fails before any GTK object is created.
  for (const auto& existing : app.windows) {
    if (existing->label == settings.label) {
      return std::unexpected("a window labelled " + settings.label + " already exists");
    }
  }
  GtkWindow* parent = nullptr;
  if (settings.parent) {
    for (const auto& existing : app.windows) {
      if (existing->label == *settings.parent) parent = existing->window;
    }
    // An error when no window in app.windows has the requested parent label.
    if (!parent) return std::unexpected("parent window " + *settings.parent + " not found");
  }

  auto state = std::make_shared<WindowState>();
  state->label = settings.label;
  auto page = std::make_shared<PageLink>();
  page->label = settings.label;  // one web view, labelled like its window
  page->window_label = settings.label;
  // The page links back to the window's state; the state lists the page as its single web view.
  page->window = state;
  state->webviews.push_back(page);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  state->window = window;
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, logical(settings.width), logical(settings.height));
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_keep_above(window, settings.alwaysOnTop);
  gtk_window_set_keep_below(window, settings.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(window, settings.skipTaskbar);
  gtk_window_set_accept_focus(window, settings.focusable);
  gtk_window_set_focus_on_map(window, settings.focus);
  if (parent) gtk_window_set_transient_for(window, parent);
  // GTK takes min and max as pairs: an unset minimum becomes 1 and an unset maximum G_MAXINT16, so
  // minWidth 400 alone gives a minimum of 400×1.
  if (settings.minWidth || settings.minHeight || settings.maxWidth || settings.maxHeight) {
    GdkGeometry geometry{};
    int hints = 0;
    if (settings.minWidth || settings.minHeight) {
      geometry.min_width = settings.minWidth ? logical(*settings.minWidth) : 1;
      geometry.min_height = settings.minHeight ? logical(*settings.minHeight) : 1;
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (settings.maxWidth || settings.maxHeight) {
      geometry.max_width = settings.maxWidth ? logical(*settings.maxWidth) : G_MAXINT16;
      geometry.max_height = settings.maxHeight ? logical(*settings.maxHeight) : G_MAXINT16;
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  // An explicit position needs both x and y; with only one, centring (if asked) applies instead.
  if (settings.x && settings.y) {
    gtk_window_move(window, static_cast<int>(std::lround(*settings.x)),
                    static_cast<int>(std::lround(*settings.y)));
  } else if (settings.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  apply_icon(app, window);

  WebKitWebView* view = make_web_view(app, page, settings);
  page->view = view;
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // Connected after the default handler so the allocation is done before the size is read.
  connect(window, "size-allocate", on_size_allocate, app, state, true);
  connect(window, "configure-event", on_configure, app, state);
  connect(window, "notify::scale-factor", on_scale_factor, app, state);
  connect(window, "delete-event", on_delete, app, state);
  connect(window, "focus-in-event", on_focus_in, app, state);
  connect(window, "focus-out-event", on_focus_out, app, state);
  connect(window, "destroy", on_destroy, app, state);
  connect(view, "button-press-event", on_button_press, app, state);
  // Without dragDropEnabled no DragDrop events are emitted.
  if (settings.dragDropEnabled) {
    connect(view, "drag-motion", on_drag_motion, app, state);
    connect(view, "drag-leave", on_drag_leave, app, state);
    connect(view, "drag-drop", on_drag_drop, app, state);
  }

  // Seeds the scale so a notify that does not change it emits nothing.
  state->last_scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  // The window is registered before it is maximised, shown or loaded.
  app.windows.push_back(state);

  if (settings.maximized) gtk_window_maximize(window);
  if (settings.fullscreen) gtk_window_fullscreen(window);
  // The view is shown on its own, so a window kept hidden now shows its content when later shown.
  gtk_widget_show(GTK_WIDGET(view));
  if (settings.visible) gtk_widget_show(GTK_WIDGET(window));
  // Loading starts only after all handlers are connected, so the first commit reaches
  // on_load_changed.
  webkit_web_view_load_uri(view, address_for(settings.url).c_str());
  return state;
}

}  // namespace korvane::framework::detail
