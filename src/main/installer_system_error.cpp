#include <cstring>

#include "src/main/installer_steps.h"

namespace korvane::app::installer {

std::string system_error_text(int error_number) {
  // strerror_r (GNU form) is safe on the runtime's worker threads, unlike strerror.
  char buffer[256];
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace korvane::app::installer
