/*
 * Checks the JSON image a page sends, builds a ClipboardImage from it, and writes an image back as
 * JSON. read_clipboard_image checks that the value is an object, reads each side through
 * read_side, then requires rgba to hold exactly width * height * 4 byte values. Every failure
 * becomes one message from invalid that names the operation and key.
 */
#include "host/services/clipboard/clipboard_image.h"

namespace korvane::services {
namespace {

std::string invalid(std::string_view operation, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(operation) +
         "`: " + std::string(reason);
}

// Yields the side only when it is an integer from 1 to kMaxClipboardImageSide. A missing key, a
// float or a string all get the same "whole number" message.
std::expected<std::uint32_t, std::string> read_side(const nlohmann::json& image, const char* name) {
  const auto it = image.find(name);
  if (it == image.end() || !it->is_number_integer()) {
    return std::unexpected(std::string("`") + name + "` must be a whole number");
  }
  const auto value = it->get<std::int64_t>();
  if (value < 1 || value > kMaxClipboardImageSide) {
    return std::unexpected(std::string("`") + name + "` must be between 1 and " +
                           std::to_string(kMaxClipboardImageSide));
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::expected<ClipboardImage, std::string> read_clipboard_image(const nlohmann::json& value,
                                                                std::string_view operation,
                                                                std::string_view key) {
  if (!value.is_object()) {
    return std::unexpected(invalid(operation, key, "expected a map with width, height and rgba"));
  }
  ClipboardImage image;
  auto width = read_side(value, "width");
  if (!width) return std::unexpected(invalid(operation, key, width.error()));
  auto height = read_side(value, "height");
  if (!height) return std::unexpected(invalid(operation, key, height.error()));
  image.width = *width;
  image.height = *height;

  const auto rgba = value.find("rgba");
  if (rgba == value.end() || !rgba->is_array()) {
    return std::unexpected(invalid(operation, key, "`rgba` must be a list of bytes"));
  }
  // Width is widened to size_t before multiplying. With both sides at most 16384 the product tops
  // out at 1,073,741,824. Example: 2 x 3 needs 24 bytes.
  const std::size_t expected = std::size_t{image.width} * image.height * 4;
  // The length is compared before any element is read, so a list of the wrong size is refused
  // without copying anything.
  if (rgba->size() != expected) {
    return std::unexpected(invalid(operation, key,
                                   "`rgba` holds " + std::to_string(rgba->size()) +
                                       " bytes, width * height * 4 is " +
                                       std::to_string(expected)));
  }
  image.rgba.reserve(expected);
  // Each element must be an integer from 0 to 255. One float, negative value or larger number
  // rejects the whole image.
  for (const auto& byte : *rgba) {
    if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 ||
        byte.get<std::int64_t>() > 255) {
      return std::unexpected(invalid(operation, key, "`rgba` must be a list of bytes"));
    }
    image.rgba.push_back(static_cast<std::uint8_t>(byte.get<std::int64_t>()));
  }
  return image;
}

// Mirrors the shape read_clipboard_image accepts, with rgba written as a JSON array of numbers.
nlohmann::json clipboard_image_json(const ClipboardImage& image) {
  return {{"width", image.width}, {"height", image.height}, {"rgba", image.rgba}};
}

}  // namespace korvane::services
