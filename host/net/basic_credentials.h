// The value of a Basic "authorization" or "proxy-authorization" header.
#pragma once

#include <string>
#include <string_view>

namespace korvane::net {

// "Basic " and the base64 of "user:password" (the password may be empty).
std::string basic_credentials(std::string_view user, std::string_view password);

}  // namespace korvane::net
