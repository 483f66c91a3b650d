#pragma once
// How the page scheme finishes a request: with a body, or with "not found". Main thread only.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::framework::detail {

// Answers with `bytes` as the body; the engine releases them once it has read the stream.
void finish_with_bytes(WebKitURISchemeRequest* request, std::vector<std::uint8_t> bytes,
                       const std::string& type, const std::string& type_header, bool cacheable);

// Answers with a reply envelope of the bridge (JSON text), never cached.
void finish_with_envelope(WebKitURISchemeRequest* request, std::string_view envelope);

// Fails the request: "<what> <its path>".
void finish_not_found(WebKitURISchemeRequest* request, const char* what);

}  // namespace korvane::framework::detail
