#pragma once

#include <source_location>
#include <string_view>

namespace korvane::app {

// Start-up faults cannot be recovered from: writes "<message>: <detail>" with the source position
// to the standard error stream and ends the process with status 101.
[[noreturn]] void fatal_error(std::string_view message, std::string_view detail,
                              std::source_location where = std::source_location::current());

// The source position as the report shows it: the path from "src/" on, then line and column.
std::string_view source_path_for_report(std::string_view file_name);

}  // namespace korvane::app
