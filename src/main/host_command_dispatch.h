#pragma once

#include <string_view>

#include "host/framework/invocation.h"

namespace korvane::app {

// The key of this build's entry in the update manifest; a constant, not read from the system.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

// The one command handler of the application: the three host commands, nothing else.
// get_platform_key is answered here and now; the two network commands are moved, unread, into
// detached tasks on the shared runtime, which read their arguments and answer from there.
// Returns false (leaving the call unanswered) for every other name.
bool dispatch_host_command(framework::Invocation& call);

}  // namespace korvane::app
