#pragma once
// Page API scripts of this folder, for the context's script list. Each does nothing when the
// bridge global `window.__KORVANE__` is missing, else adds its one member to it.

#include <string_view>

namespace korvane::services {

// Adds `window.__KORVANE__.fs`: open, create (FileHandle: write, truncate, close), readFile,
// readTextFile, readTextFileLines, writeFile, writeTextFile, exists, mkdir, readDir, remove,
// rename, copyFile, truncate, BaseDirectory.
std::string_view fs_page_api_script();

// Adds `window.__KORVANE__.log`: trace, debug, info, warn, error. No logging service runs and the
// grant admits no logging operation, so these calls are refused by the access check.
std::string_view log_page_api_script();

}  // namespace korvane::services
