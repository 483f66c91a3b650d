#pragma once
// The operating system's text for an error number, as the page and the logs see it:
// "<description> (os error <n>)".

#include <string>

namespace korvane::system {

// Safe on any thread (unlike strerror, whose buffer is shared).
std::string os_error_text(int error_number);

}  // namespace korvane::system
