#pragma once

#include <expected>
#include <string>

#include "host/framework/application.h"
#include "host/framework/window.h"

namespace korvane::app {

// The start-up hook: gives the page of window "main" its first zoom and keeps it fitted from then
// on. A missing window "main" or a zoom that cannot be set ends start-up; a failed size or scale
// query is handed back to the framework as the hook's error.
std::expected<void, std::string> setup_main_window(framework::Application& app);

// The main window's listener: sets the zoom again on every resize and scale-factor change and
// ignores every other event. Failures are dropped; the next event tries again.
void on_main_window_event(const framework::Window& window, const framework::WebView& webview,
                          const framework::WindowEvent& event);

}  // namespace korvane::app
