/*
 * Hands an error number to the host's os_error_text, for the installer steps' messages.
 */
#include <cstring>

#include "host/system/os_error.h"
#include "src/main/installer_steps.h"

namespace korvane::app::installer {

std::string system_error_text(int error_number) { return system::os_error_text(error_number); }

}  // namespace korvane::app::installer
