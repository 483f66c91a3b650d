#pragma once
// The process service's page API script, in the context's script list. It does nothing when the
// bridge global `window.__KORVANE__` is missing, else adds its one member to it.

#include <string_view>

namespace korvane::services {

// Adds `window.__KORVANE__.process`: exit(code), relaunch().
std::string_view process_page_api_script();

}  // namespace korvane::services
