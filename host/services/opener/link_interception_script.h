#pragma once
// The opener's link interception, added to every page of the web view when switched on.

#include <string_view>

namespace korvane::services {

std::string_view link_interception_script();

}  // namespace korvane::services
