#pragma once
// The page-to-host bridge of one web view: its scripts and its message handler.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "host/framework/responder.h"

namespace korvane::framework {
struct ApplicationState;
}

namespace korvane::framework::detail {

struct PageLink;

// Adds the bridge's scripts (internal object with the invoke key, the context's page API
// scripts, the services' page scripts) and its message handler to `manager`.
void install_bridge(ApplicationState& app, const std::shared_ptr<PageLink>& page,
                    WebKitUserContentManager* manager);

// Handles one call message from the page (main thread). Public for the framework's tests.
void dispatch_page_call(ApplicationState& app, const std::shared_ptr<PageLink>& page,
                        const std::string& message, Responder responder);

}  // namespace korvane::framework::detail
