#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "host/framework/window.h"

namespace korvane::app {

using ScaleFactorQuery = std::function<std::expected<double, std::string>()>;
using InnerSizeQuery = std::function<std::expected<framework::PhysicalSize, std::string>()>;

// The zoom the main window's page gets after one of its events, or nothing for events that do not
// change it. A resize brings its width and the scale is queried; a scale-factor change brings its
// factor and the width is queried (the size it carries is not used). A failed query is not an
// error here: the page then gets 0.9.
std::optional<double> zoom_after_event(const framework::WindowEvent& event,
                                       const ScaleFactorQuery& scale_factor,
                                       const InnerSizeQuery& inner_size);

}  // namespace korvane::app
