// The status rule shared by the network host commands: a final status from 200 to 299 is a
// success; any other fails with "HTTP <code> <reason phrase>". Apply it before reading a body.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::net {

// The standard reason phrase of a status from 200 to 206 and of the codes of 300 and above that
// have one; nothing for any other code. The status line's own reason text is never used.
std::optional<std::string_view> reason_phrase(int status);

// The code, a blank and its reason phrase or "<unknown status code>", e.g. "404 Not Found".
std::string status_with_phrase(int status);

// Empty on 200..299; otherwise the failure text, e.g. "HTTP 404 Not Found" or
// "HTTP 599 <unknown status code>".
std::expected<void, std::string> check_status(int status);

}  // namespace korvane::net
