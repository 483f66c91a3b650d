#pragma once
// The framework's own URI scheme, which serves the embedded front end; its pages are local.

#include <string>
#include <string_view>

namespace korvane::framework {

inline constexpr std::string_view page_scheme = "korvane";
inline constexpr std::string_view page_origin = "korvane://localhost";

// The address of a path inside the embedded front end ("index.html" ->
// korvane://localhost/index.html).
std::string page_url(std::string_view app_path);

}  // namespace korvane::framework
