/*
 * Chooses the directory for temporary files from TMPDIR, falling back to /tmp whenever the
 * variable is unset or empty.
 */
#include "host/system/temporary_directory.h"

#include <cstdlib>

namespace korvane::system {

std::string temporary_directory_named_by(const char* tmpdir) {
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

std::string temporary_directory() { return temporary_directory_named_by(std::getenv("TMPDIR")); }

}  // namespace korvane::system
