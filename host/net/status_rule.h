// The status rule shared by the network host commands: a final status from 200 to 299 is a
// success; any other fails with "HTTP <code> <reason phrase>". Apply it before reading a body.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::net {

// The standard reason phrase of a status of 300 and above, or nothing for codes without one.
// The status line's own reason text is never used.
std::optional<std::string_view> reason_phrase(int status);

// Empty on 200..299; otherwise the failure text, e.g. "HTTP 404 Not Found" or
// "HTTP 599 <unknown status code>".
std::expected<void, std::string> check_status(int status);

}  // namespace korvane::net
