#pragma once
// Makes a window with its one web view from the configuration's window settings.

#include <expected>
#include <memory>
#include <string>

#include "host/context/config_window_settings.h"
#include "host/framework/application_state.h"

namespace korvane::framework::detail {

std::expected<std::shared_ptr<WindowState>, std::string> create_window(
    ApplicationState& app, const context::WindowSettings& settings);

// Calls the window's listeners with one event (main thread).
void emit_window_event(WindowState& window, const WindowEvent& event);

}  // namespace korvane::framework::detail
