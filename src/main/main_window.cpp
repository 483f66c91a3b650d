/*
 * Sets the page zoom of window "main" at start-up from the window's physical width and scale
 * factor. It then registers a listener that works out the zoom again through zoom_after_event on
 * later events.
 */
#include "src/main/main_window.h"

#include "src/main/fatal_error.h"
#include "src/main/window_event_zoom.h"
#include "src/main/zoom_rule.h"

namespace korvane::app {

std::expected<void, std::string> setup_main_window(framework::Application& app) {
  auto main = app.webview_window("main");
  if (!main) fatal_error("no web-view window \"main\" at start-up", "");

  const auto size = main->window.inner_size();
  if (!size) return std::unexpected(size.error());
  const auto scale = main->window.scale_factor();
  if (!scale) return std::unexpected(scale.error());

  // Example: a window 2560 physical pixels wide at scale 1.5 gives 1.0; a window 1280 wide gives
  // 0.9 at any scale.
  if (auto zoomed = main->webview.set_zoom(zoom_for_window(size->width, *scale)); !zoomed) {
    fatal_error("failed to set the zoom of the main window's page", zoomed.error());
  }

  // The lambda holds copies of the window and web view, so it does not refer to the local main
  // after setup returns.
  main->window.listen(
      [window = main->window, webview = main->webview](const framework::WindowEvent& event) {
        on_main_window_event(window, webview, event);
      });
  return {};
}

void on_main_window_event(const framework::Window& window, const framework::WebView& webview,
                          const framework::WindowEvent& event) {
  // The queries are passed as lambdas, so each one runs only for the event kind that needs it.
  const auto zoom = zoom_after_event(
      event, [&] { return window.scale_factor(); }, [&] { return window.inner_size(); });
  if (zoom) (void)webview.set_zoom(*zoom);
}

}  // namespace korvane::app
