#pragma once

#include "host/context/embedded_file_index.h"

namespace korvane::context {

// The index over the front-end files embedded into this program. Defined in the source generated
// by the CMake function korvane_embed_frontend (tools/embed): link exactly one library made by it.
// Returns a small record that refers to constant tables; nothing is built or copied.
EmbeddedFileIndex embedded_frontend_index() noexcept;

}  // namespace korvane::context
