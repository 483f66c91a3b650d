#include "src/main/zoom_rule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane::app {
namespace {

struct ZoomCase {
  std::uint32_t width;
  double scale;
  double zoom;
};

TEST(ZoomForWindow, FullSizeOnlyOnWideDenseWindows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ZoomCase cases[] = {
      {1920, 1.0, 0.9},   // wide enough, but the factor is not above 1.0
      {1920, 1.25, 1.0},  //
      {1920, 2.0, 1.0},   //
      {1919, 2.0, 0.9},   // one pixel short
      {2000, 1.0, 0.9},   //
      {2560, 1.0, 0.9},   //
      {2560, 2.0, 1.0},   //
      {1600, 2.0, 0.9},   // 800 logical pixels at 2x
      {2400, 3.0, 1.0},   // 800 logical pixels at 3x
      {0, 2.0, 0.9},      //
      {std::numeric_limits<std::uint32_t>::max(), 2.0, 1.0},
      {1920, nan, 0.9},  // not a number is never above 1.0
      {4000, nan, 0.9},
      {1920, std::numeric_limits<double>::infinity(), 1.0},
      {1920, 1.0000001, 1.0},
      {1920, 0.5, 0.9},
  };
  for (const ZoomCase& c : cases) {
    EXPECT_EQ(zoom_for_window(c.width, c.scale), c.zoom) << c.width << " at " << c.scale;
  }
}

}  // namespace
}  // namespace korvane::app
