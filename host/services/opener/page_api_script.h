#pragma once
// The opener's page API script, in the context's script list. It does nothing when the bridge
// global `window.__KORVANE__` is missing, else adds its one member to it.

#include <string_view>

namespace korvane::services {

// Adds `window.__KORVANE__.opener`: openUrl(url, with?), openPath(path, with?),
// revealItemInDir(path).
std::string_view opener_page_api_script();

}  // namespace korvane::services
