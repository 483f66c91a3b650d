#include "host/context/window_icon.h"

#include <array>
#include <cstddef>

namespace korvane::context {
namespace {

constexpr int kSide = 32;
constexpr int kSamples = 4;  // per axis, so the edges come out smooth rather than stepped

struct Point {
  double x;
  double y;
};

// Squared distance from p to the segment a-b; squared so that it needs no square root and can be
// evaluated while compiling.
constexpr double distance_squared_to_segment(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double ex = p.x - (a.x + t * dx);
  const double ey = p.y - (a.y + t * dy);
  return ex * ex + ey * ey;
}

// The badge: a rounded square inset by one pixel, so that the corners and the rim are transparent.
constexpr bool inside_badge(Point p) {
  constexpr double lo = 1.0, hi = 31.0, radius = 7.0;
  if (p.x < lo || p.x > hi || p.y < lo || p.y > hi) return false;
  const double cx = p.x < lo + radius ? lo + radius : (p.x > hi - radius ? hi - radius : p.x);
  const double cy = p.y < lo + radius ? lo + radius : (p.y > hi - radius ? hi - radius : p.y);
  return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= radius * radius;
}

// The letter K drawn as three strokes.
constexpr bool inside_letter(Point p) {
  constexpr double half_width_squared = 2.1 * 2.1;
  return distance_squared_to_segment(p, {11, 8}, {11, 24}) <= half_width_squared ||
         distance_squared_to_segment(p, {12, 17}, {21, 8}) <= half_width_squared ||
         distance_squared_to_segment(p, {14.5, 14.5}, {22, 24}) <= half_width_squared;
}

constexpr std::array<std::uint8_t, kSide * kSide * 4> draw_icon() {
  std::array<std::uint8_t, kSide * kSide * 4> rgba{};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      int badge = 0;
      int letter = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Point p{x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples};
          if (inside_badge(p)) {
            ++badge;
            if (inside_letter(p)) ++letter;
          }
        }
      }
      const int total = kSamples * kSamples;
      // Teal badge, shading a little darker towards the bottom; the letter is near-white.
      const int shade = 16 * y / kSide;
      const int r = (0x12 * (badge - letter) + 0xF4 * letter) / (badge ? badge : 1);
      const int g = ((0x8C - shade) * (badge - letter) + 0xFA * letter) / (badge ? badge : 1);
      const int b = ((0x86 - shade) * (badge - letter) + 0xF6 * letter) / (badge ? badge : 1);
      const std::size_t at = static_cast<std::size_t>((y * kSide + x) * 4);
      rgba[at + 0] = static_cast<std::uint8_t>(r);
      rgba[at + 1] = static_cast<std::uint8_t>(g);
      rgba[at + 2] = static_cast<std::uint8_t>(b);
      rgba[at + 3] = static_cast<std::uint8_t>(255 * badge / total);
    }
  }
  return rgba;
}

constexpr auto kIconPixels = draw_icon();
static_assert(kIconPixels.size() == 4096);

}  // namespace

IconImage default_window_icon() {
  return IconImage{std::span<const std::uint8_t>(kIconPixels), kSide, kSide};
}

}  // namespace korvane::context
