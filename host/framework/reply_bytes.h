#pragma once
// Byte answers of page calls wait here until their page fetches them from the page scheme. The
// bytes reach the page as the body of one response, which the engine streams and then releases:
// no base64 text and no script value in this process, where a value of the engine's script
// context would be kept until its collector happened to run, which after large reads it rarely
// did. Main thread only.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::framework::detail {

// The path under the page scheme where waiting bytes are fetched: the prefix, then the token.
inline constexpr std::string_view reply_bytes_path = "/__korvane_reply/";

// Keeps `bytes` for one fetch by the page of `view`; the address the page fetches them from, or
// nothing when no random token could be made.
std::optional<std::string> keep_reply_bytes(WebKitWebView* view, std::vector<std::uint8_t> bytes);

// The bytes under `token`, taken out, when `view` is the web view they were kept for.
std::optional<std::vector<std::uint8_t>> take_reply_bytes(WebKitWebView* view,
                                                          std::string_view token);

// The page of `view` has gone (a new load, or the view itself): the bytes it did not fetch go too.
void drop_reply_bytes(WebKitWebView* view);

}  // namespace korvane::framework::detail
