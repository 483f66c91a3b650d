#pragma once
// How deeply JSON text from outside may nest. The JSON reader is iterative, but copying,
// comparing and writing a JSON value recurse once per level: a document nested a million levels
// deep would overflow the stack of whichever thread touches it next. Such text is refused before
// it is read. No real page call, update manifest or store file comes near the limit; the deepest
// of them stay under ten levels. A store file holds values the page passed, each a level
// shallower than in the call that carried it, so whatever the store writes it reads back.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::json_text {

inline constexpr std::size_t max_nesting_depth = 512;

// True when the arrays and objects of `text` nest deeper than `max_nesting_depth`. Brackets inside
// strings do not count (escapes honoured). It checks nothing else: text that is no JSON at all is
// left to the reader.
bool nested_too_deep(std::string_view text);

// The refusal's wording, naming the limit: "JSON nested deeper than 512 levels".
std::string nested_too_deep_text();

}  // namespace korvane::json_text
