// Whether bytes are well-formed UTF-8 text.
#pragma once

#include <string_view>

namespace korvane::crypto {

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool is_utf8(std::string_view text);

}  // namespace korvane::crypto
