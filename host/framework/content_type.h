#pragma once
// The content type the page server answers for an embedded file.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvane::framework {

// From the path's extension first; for an unknown extension, from the leading bytes; text that
// is valid UTF-8 is "text/plain", anything else "application/octet-stream".
std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace korvane::framework
