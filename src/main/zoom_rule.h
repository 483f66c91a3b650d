#pragma once

#include <cstdint>

namespace korvane::app {

// The page is shown at 100 % only on a wide window (at least 1920 physical pixels of content)
// on a dense display (scale factor above 1.0); everywhere else at 90 %. A scale factor that is not
// a number counts as not above 1.0.
double zoom_for_window(std::uint32_t physical_width, double scale_factor);

}  // namespace korvane::app
