#pragma once
// The store service's page API script, for the context's script list.

#include <string_view>

namespace korvane::services {

// Adds `window.__KORVANE__.store`: load(path, options) and getStore(path) giving a Store with
// get, set, has, delete, clear, reset, keys, values, entries, length, save, reload and close.
// Does nothing when the bridge global is missing.
std::string_view store_page_api_script();

}  // namespace korvane::services
