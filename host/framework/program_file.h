#pragma once
// The program file this process was started from, as the kernel named it at start-up.

#include <string>

namespace korvane::framework::detail {

// The absolute path of the program file, taken before main() runs (before an update can
// replace the file), or empty when the running image was no longer at that path by then.
const std::string& program_file();

}  // namespace korvane::framework::detail
