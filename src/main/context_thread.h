#pragma once

#include <optional>

#include "host/context/app_context.h"

namespace korvane::app {

inline constexpr const char* kContextThreadName = "context-builder";

// Runs app_context on a thread of its own with an explicit 8 MiB stack and waits for it. Empty
// when the build failed; the thread has then written its own report to the standard error
// stream. Failing to create the thread at all is a fatal start-up error.
std::optional<context::AppContext> make_context_on_thread(context::EmbeddedFileIndex index);

}  // namespace korvane::app
