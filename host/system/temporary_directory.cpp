#include "host/system/temporary_directory.h"

#include <cstdlib>

namespace korvane::system {

std::string temporary_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

}  // namespace korvane::system
