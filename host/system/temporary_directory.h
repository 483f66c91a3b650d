#pragma once
// The directory for temporary files.

#include <string>

namespace korvane::system {

// TMPDIR, unchanged, when it is set and not empty; otherwise "/tmp". An empty TMPDIR names no
// directory, so like an unset one it means "/tmp", never the working or the root directory.
std::string temporary_directory();

}  // namespace korvane::system
