#include "host/system/os_error.h"

#include <cstring>

namespace korvane::system {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns either the buffer or a constant text of its own.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace korvane::system
