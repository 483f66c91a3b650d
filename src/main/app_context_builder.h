#pragma once
// The program's context builder. It sits where the program is assembled because it gathers what
// the services bring (their manifests and page scripts) into the context record.

#include "host/context/app_context.h"

namespace korvane::context {

// Builds the whole record in one pass. A malformed built-in value (the development server address,
// the version text, a window-label pattern) cannot be recovered from: the build throws
// ContextBuildFailure, which ends the context thread without a result.
AppContext app_context(EmbeddedFileIndex index);

}  // namespace korvane::context
