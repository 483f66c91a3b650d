#pragma once
// The directory for temporary files.

#include <string>

namespace korvane::system {

// The directory a value of TMPDIR names (null: TMPDIR is not set): the value, unchanged, when it
// is not empty; otherwise "/tmp". An empty TMPDIR names no directory, so like an unset one it
// means "/tmp", never the working or the root directory.
std::string temporary_directory_named_by(const char* tmpdir);

// The one this process's environment names.
std::string temporary_directory();

}  // namespace korvane::system
