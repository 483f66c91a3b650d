/*
 * Hands out the built-in 32 x 32 RGBA icon by viewing the constant pixel array in place, without
 * copying it.
 */
#include "host/context/window_icon.h"

#include <korvane/window_icon_pixels.h>

namespace korvane::context {
namespace {

constexpr std::uint32_t kSide = 32;
// The build fails unless the array holds exactly 32 * 32 * 4 = 4,096 bytes.
static_assert(window_icon_rgba.size() == kSide * kSide * 4, "icons/32x32.png must be 32 x 32");

}  // namespace

IconImage default_window_icon() {
  return IconImage{std::span<const std::uint8_t>(window_icon_rgba), kSide, kSide};
}

}  // namespace korvane::context
