#pragma once
// Takes in one slice of a call's byte argument: the body of a request to the page scheme under
// call_upload_path, read in small pieces on the main loop. The request is answered with the
// address of the next slice, or, after the last, with the call's own answer. Main thread only.

#include <webkit2/webkit2.h>

#include <string_view>

#include "host/framework/call_uploads.h"

namespace korvane::framework::detail {

void receive_call_bytes(WebKitURISchemeRequest* request, std::string_view token);

}  // namespace korvane::framework::detail
