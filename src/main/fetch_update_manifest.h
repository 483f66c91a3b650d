// Body of the host command that hands the page the update manifest's text, unparsed.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "host/net/http_client.h"

namespace korvane::app {

// Blocking: run it on a worker thread. Resolves with the body decoded as UTF-8 (ill-formed
// sequences replaced, byte-order mark kept) or fails with the one-line text the page is shown.
// Uses the product's trust set.
std::expected<std::string, std::string> fetch_update_manifest(std::string_view url);

// The same with client options (tests add their own CA here).
std::expected<std::string, std::string> fetch_update_manifest(std::string_view url,
                                                              const net::ClientOptions& options);

}  // namespace korvane::app
