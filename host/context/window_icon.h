#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace korvane::context {

// Pixels of an icon, row after row from the top, four bytes a pixel (red, green, blue, alpha).
// Built-in artwork is referred to in place; an icon made at run time owns its bytes.
struct IconImage {
  std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  std::span<const std::uint8_t> pixels() const {
    if (const auto* constant = std::get_if<std::span<const std::uint8_t>>(&rgba)) return *constant;
    return std::get<std::vector<std::uint8_t>>(rgba);
  }
};

// The program's own 32 x 32 artwork (icons/32x32.png, the package's icon), partly transparent;
// 4,096 bytes of constant data.
IconImage default_window_icon();

}  // namespace korvane::context
