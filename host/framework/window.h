#pragma once
// Handles to the framework's windows and web views. A handle is a shared reference: copies name the
// same object. Once the window is destroyed every operation answers an error and no listener is
// called again, so late callbacks never touch a destroyed view.
//
// Operations run on the main thread at once when called there; from another thread they are
// carried to the main loop and waited for.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

namespace korvane::framework {

namespace detail {
struct WindowState;
struct PageLink;
}  // namespace detail

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The events of one window, as its listeners receive them.
namespace window_event {
struct Resized {
  PhysicalSize inner_size;
};
struct Moved {
  PhysicalPosition position;
};
struct CloseRequested {};
struct Destroyed {};
struct Focused {
  bool focused;
};
struct ScaleFactorChanged {
  double scale_factor;
  PhysicalSize inner_size;
};
struct DragDrop {
  enum class Step { enter, over, drop, leave } step;
};
struct ThemeChanged {
  bool dark;
};
}  // namespace window_event

using WindowEvent =
    std::variant<window_event::Resized, window_event::Moved, window_event::CloseRequested,
                 window_event::Destroyed, window_event::Focused, window_event::ScaleFactorChanged,
                 window_event::DragDrop, window_event::ThemeChanged>;

using WindowListener = std::function<void(const WindowEvent&)>;

class Window {
 public:
  explicit Window(std::shared_ptr<detail::WindowState> state);

  const std::string& label() const;
  bool alive() const;

  // Content area in physical pixels: the logical size times the scale factor.
  std::expected<PhysicalSize, std::string> inner_size() const;
  std::expected<PhysicalSize, std::string> outer_size() const;
  std::expected<PhysicalPosition, std::string> inner_position() const;
  std::expected<PhysicalPosition, std::string> outer_position() const;
  // GDK's whole-number window scale (1.0, 2.0, ...).
  std::expected<double, std::string> scale_factor() const;
  std::expected<std::string, std::string> title() const;

  std::expected<void, std::string> close() const;
  std::expected<void, std::string> minimize() const;
  std::expected<void, std::string> toggle_maximize() const;
  // Starts a move of the frameless window with the pointer's last press in it.
  std::expected<void, std::string> start_dragging() const;

  // Subscribes a listener to this window's events, for the life of the window. Returns its id.
  std::uint64_t listen(WindowListener listener) const;

  std::shared_ptr<detail::WindowState> state() const { return state_; }

 private:
  std::shared_ptr<detail::WindowState> state_;
};

class WebView {
 public:
  explicit WebView(std::shared_ptr<detail::PageLink> page);

  const std::string& label() const;
  const std::string& window_label() const;
  Window window() const;

  // The web view's page zoom (WebKit's zoom level; 1.0 is 100 %).
  std::expected<void, std::string> set_zoom(double factor) const;
  std::expected<double, std::string> zoom() const;

  // Calls the page callback registered with transformCallback(id) with this payload. Any
  // thread; in order; dropped when the page that registered it has gone.
  void deliver(std::uint32_t callback_id, const nlohmann::json& payload) const;

  std::shared_ptr<detail::PageLink> page() const { return page_; }

 private:
  std::shared_ptr<detail::PageLink> page_;
};

// A web view together with the window that holds it (both bear the same label).
struct WebviewWindow {
  Window window;
  WebView webview;
};

}  // namespace korvane::framework
