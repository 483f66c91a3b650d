#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace korvane::app {

// Reads one string argument of a host command. `arguments` is the JSON object the page passed, or
// nullptr when the page sent a raw byte payload instead. Failure is the whole text the page's call
// rejects with: "invalid args `<key>` for command `<command>`: <reason>".
std::expected<std::string, std::string> read_string_argument(std::string_view command,
                                                             std::string_view key,
                                                             const nlohmann::json* arguments);

}  // namespace korvane::app
