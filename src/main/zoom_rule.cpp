#include "src/main/zoom_rule.h"

namespace korvane::app {

double zoom_for_window(std::uint32_t physical_width, double scale_factor) {
  constexpr std::uint32_t kWideWindow = 1920;
  if (physical_width < kWideWindow) return 0.9;
  // NaN compares false, so it falls through to 0.9.
  if (scale_factor > 1.0) return 1.0;
  return 0.9;
}

}  // namespace korvane::app
