/*
 * Implements the Window and WebView handles over shared records, WindowState and PageLink. Each
 * read or change of GTK or WebKit runs through detail::call_on_main and first checks the record's
 * native pointer, because a handle can outlive the object it names. Sizes and positions are
 * reported in physical pixels, meaning the widget's logical values multiplied by its integer scale
 * factor. native_window and native_webview hand out the raw pointers without that liveness check.
 */
#include "host/framework/window.h"

#include <cmath>
#include <type_traits>

#include "host/framework/application_state.h"
#include "host/framework/bridge_protocol.h"
#include "host/framework/main_thread_wait.h"
#include "host/framework/native.h"
#include "host/framework/page_delivery.h"

namespace korvane::framework {
namespace {

constexpr char kWindowGone[] = "the window has been destroyed";
constexpr char kWebviewGone[] = "the web view has been destroyed";

// Zero or negative sizes become 0, which keeps them from wrapping to a huge unsigned value. For
// example, (800, 2) gives 1600 and (-5, 2) gives 0.
std::uint32_t physical(int logical, int scale) {
  return logical <= 0 ? 0u
                      : static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale);
}

template <class T>
using Answer = std::expected<T, std::string>;

// Runs `body` on the main loop with the window, or answers that it is gone: a handle may
// outlive its window.
template <class Body>
auto on_live_window(detail::WindowState& state, Body body) {
  using Result = std::invoke_result_t<Body, GtkWindow*>;
  return detail::call_on_main([&]() -> Result {
    // The null test and the body run inside the same main-loop call, so the window is not
    // destroyed between the check and its use.
    GtkWindow* window = state.window;
    if (!window) return std::unexpected(kWindowGone);
    return body(window);
  });
}

}  // namespace

Window::Window(std::shared_ptr<detail::WindowState> state) : state_(std::move(state)) {}

const std::string& Window::label() const { return state_->label; }

bool Window::alive() const {
  return detail::call_on_main([&] { return state_->window != nullptr; });
}

std::expected<PhysicalSize, std::string> Window::inner_size() const {
  return on_live_window(*state_, [&](GtkWindow* window) -> Answer<PhysicalSize> {
    int width = 0;
    int height = 0;
    // This is the window's logical client size, which does not include the decorations.
    gtk_window_get_size(window, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    return PhysicalSize{physical(width, scale), physical(height, scale)};
  });
}

std::expected<PhysicalSize, std::string> Window::outer_size() const {
  return on_live_window(*state_, [&](GtkWindow* window) -> Answer<PhysicalSize> {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    // An unrealized window has no frame to measure, so the outer size falls back to the inner
    // size.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk) {
      int width = 0;
      int height = 0;
      gtk_window_get_size(window, &width, &height);
      return PhysicalSize{physical(width, scale), physical(height, scale)};
    }
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return PhysicalSize{physical(frame.width, scale), physical(frame.height, scale)};
  });
}

std::expected<PhysicalPosition, std::string> Window::inner_position() const {
  return on_live_window(*state_, [&](GtkWindow* window) -> Answer<PhysicalPosition> {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    int x = 0;
    int y = 0;
    // The origin is in root coordinates once the window is realized, and comes from GTK's own
    // position before that. Positions may be negative, so they are multiplied directly instead of
    // going through physical.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
      gdk_window_get_origin(gdk, &x, &y);
    } else {
      gtk_window_get_position(window, &x, &y);
    }
    return PhysicalPosition{x * scale, y * scale};
  });
}

std::expected<PhysicalPosition, std::string> Window::outer_position() const {
  return on_live_window(*state_, [&](GtkWindow* window) -> Answer<PhysicalPosition> {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    int x = 0;
    int y = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
      GdkRectangle frame{};
      // The frame's corner includes the decorations, which sets it apart from inner_position.
      gdk_window_get_frame_extents(gdk, &frame);
      x = frame.x;
      y = frame.y;
    } else {
      gtk_window_get_position(window, &x, &y);
    }
    return PhysicalPosition{x * scale, y * scale};
  });
}

std::expected<double, std::string> Window::scale_factor() const {
  return on_live_window(*state_, [&](GtkWindow* window) -> Answer<double> {
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  });
}

std::expected<std::string, std::string> Window::title() const {
  return on_live_window(*state_, [&](GtkWindow* window) -> Answer<std::string> {
    // A window without a title answers "" instead of failing.
    const char* title = gtk_window_get_title(window);
    return std::string(title ? title : "");
  });
}

std::expected<void, std::string> Window::close() const {
  return on_live_window(*state_, [&](GtkWindow* window) -> Answer<void> {
    // This asks GTK to close the window as if the user had clicked close. Whether it is actually
    // destroyed is decided by the window's handlers.
    gtk_window_close(window);
    return {};
  });
}

std::expected<void, std::string> Window::minimize() const {
  return on_live_window(*state_, [&](GtkWindow* window) -> Answer<void> {
    gtk_window_iconify(window);
    return {};
  });
}

std::expected<void, std::string> Window::toggle_maximize() const {
  return on_live_window(*state_, [&](GtkWindow* window) -> Answer<void> {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    return {};
  });
}

std::expected<void, std::string> Window::start_dragging() const {
  return on_live_window(*state_, [&](GtkWindow* window) -> Answer<void> {
    // GTK needs the button, root position and timestamp of a real press to begin a move, so the
    // last recorded press is reused. Without one, the call fails instead of starting a move.
    const detail::PointerPress& press = state_->last_press;
    if (!press.seen) return std::unexpected("no pointer press to start the move from");
    gtk_window_begin_move_drag(window, static_cast<gint>(press.button), press.root_x, press.root_y,
                               press.time);
    return {};
  });
}

std::uint64_t Window::listen(WindowListener listener) const {
  return detail::call_on_main([&] {
    // Ids come from a per-window counter that only grows, so each listener on a window gets its
    // own id.
    const std::uint64_t id = state_->next_listener++;
    state_->listeners.emplace(id, std::move(listener));
    return id;
  });
}

WebView::WebView(std::shared_ptr<detail::PageLink> page) : page_(std::move(page)) {}

const std::string& WebView::label() const { return page_->label; }

const std::string& WebView::window_label() const { return page_->window_label; }

Window WebView::window() const {
  auto state = page_->window.lock();
  if (!state) {
    // The window record outlives its web views while any handle holds it; a lone web view
    // handle still answers with a dead window rather than a null one.
    state = std::make_shared<detail::WindowState>();
    state->label = page_->window_label;
  }
  return Window(std::move(state));
}

std::expected<void, std::string> WebView::set_zoom(double factor) const {
  return detail::call_on_main([&]() -> std::expected<void, std::string> {
    if (!page_->view) return std::unexpected(kWebviewGone);
    // NaN, infinities, zero and negative factors are refused, while a factor such as 1.5 is
    // applied as given.
    if (!std::isfinite(factor) || factor <= 0) return std::unexpected("invalid zoom factor");
    webkit_web_view_set_zoom_level(page_->view, factor);
    return {};
  });
}

std::expected<double, std::string> WebView::zoom() const {
  return detail::call_on_main([&]() -> std::expected<double, std::string> {
    if (!page_->view) return std::unexpected(kWebviewGone);
    return webkit_web_view_get_zoom_level(page_->view);
  });
}

// The payload is turned into text here and handed to deliver_to_page with the page record, without
// a call_on_main wrapper of its own.
void WebView::deliver(std::uint32_t callback_id, const nlohmann::json& payload) const {
  detail::deliver_to_page(page_, callback_id, to_json_text(payload));
}

// There is no liveness check here: the pointer is whatever the record holds at this moment, read
// on the caller's thread.
GtkWindow* native_window(const Window& window) { return window.state()->window; }

WebKitWebView* native_webview(const WebView& webview) { return webview.page()->view; }

}  // namespace korvane::framework
