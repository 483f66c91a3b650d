// The updater's own HTTP GET (libcurl): the system's trust store, up to 10 redirects followed
// (never one from https to another scheme), a User-Agent naming the updater, no time limits.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace korvane::updater {

struct ReplyHead {
  int status = 0;
  std::optional<std::uint64_t> content_length;
};

// Calls `on_head` once with the final reply's head; when it answers false the body is not read
// and the call succeeds. `on_chunk` receives every piece of the body as it arrives.
std::expected<void, std::string> updater_get(
    const std::string& url, const std::string& accept, const std::string& trust_file,
    const std::function<bool(const ReplyHead&)>& on_head,
    const std::function<void(std::span<const std::uint8_t>)>& on_chunk);

}  // namespace korvane::updater
