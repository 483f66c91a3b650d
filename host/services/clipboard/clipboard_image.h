#pragma once
// An image as the page and the clipboard exchange it: width and height in pixels and the pixels
// as RGBA bytes, row after row with no padding.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korvane::services {

struct ClipboardImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  bool operator==(const ClipboardImage&) const = default;
};

// The largest side accepted from the page; far beyond any screen, small enough that
// width * height * 4 cannot overflow and one image cannot take the process's memory.
inline constexpr std::uint32_t kMaxClipboardImageSide = 16384;

// Reads {"width", "height", "rgba"} where rgba is a list of byte values (0 to 255) whose length
// is width * height * 4. `operation` and `key` name the call in the error text.
std::expected<ClipboardImage, std::string> read_clipboard_image(const nlohmann::json& value,
                                                                std::string_view operation,
                                                                std::string_view key);

// {"width", "height", "rgba": [bytes]}.
nlohmann::json clipboard_image_json(const ClipboardImage& image);

}  // namespace korvane::services
