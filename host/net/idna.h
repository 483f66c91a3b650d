// A domain to its ASCII form by UTS #46 as URLs in browsers use it: non-transitional, bidi and
// joiner rules checked; hyphen positions, STD3 letters and DNS lengths not.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::net {

// `domain` is valid UTF-8 and may hold any code point, U+0000 included (it passes through for
// the caller's forbidden code point check). Returns nothing when UTS #46 refuses the domain.
std::optional<std::string> idna_to_ascii(std::string_view domain);

}  // namespace korvane::net
