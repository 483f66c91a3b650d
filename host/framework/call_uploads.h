#pragma once
// Admitted calls whose byte argument the page sends after them, as the bodies of requests to the
// page scheme: raw bytes, a slice of at most upload_slice_size a request, so the main loop never
// copies, parses or decodes the whole argument at once. Each slice goes to an address that only
// the calling page was given and that is taken once; the answer to the last slice is the call's
// answer. Main thread only.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/framework/invocation.h"

namespace korvane::framework::detail {

// The path under the page scheme where a call's next slice goes: the prefix, then the token.
inline constexpr std::string_view call_upload_path = "/__korvane_upload/";

// The bridge script sends arguments up to this size inline (base64 in the call message) and
// larger ones in slices of upload_slice_size; both are held in the script too.
inline constexpr std::size_t largest_inline_bytes = 64 * 1024;
inline constexpr std::size_t upload_slice_size = 1024 * 1024;

// An admitted call and the bytes of its argument that arrived so far (in its payload).
struct WaitingUpload {
  Invocation call;
  std::uint64_t size = 0;  // what the page announced
  // Takes the call on once all its bytes are there; its responder answers the last slice.
  std::move_only_function<void(Invocation& call)> go_on;

  RawBytes& bytes() { return std::get<RawBytes>(call.payload); }
};

// Keeps `upload` for the page of `view`; the address of its next slice, or nothing when no
// random token could be made.
std::optional<std::string> keep_call_upload(WebKitWebView* view, WaitingUpload upload);

// The upload under `token`, taken out, when `view` is the web view it was kept for.
std::optional<WaitingUpload> take_call_upload(WebKitWebView* view, std::string_view token);

// The page of `view` has gone: the calls that wait for its bytes go too, unanswered.
void drop_call_uploads(WebKitWebView* view);

}  // namespace korvane::framework::detail
