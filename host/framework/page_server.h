#pragma once
// Answers the web view's requests on the framework's scheme from the embedded file index.

#include <webkit2/webkit2.h>

#include "host/context/embedded_file_index.h"

namespace korvane::framework::detail {

// Registers the scheme on `web_context` and marks it secure and CORS-enabled, so its pages are
// secure contexts. Call before the first load. The index must outlive the context.
void register_page_scheme(WebKitWebContext* web_context, const context::EmbeddedFileIndex& index);

}  // namespace korvane::framework::detail
