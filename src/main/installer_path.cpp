#include <cstdlib>

#include "src/main/installer_steps.h"

namespace korvane::app::installer {

std::string installer_path(std::string_view safe_name) {
  // An empty TMPDIR names no directory: like an unset one it means "/tmp", as the file-system
  // scope reads $TEMP, rather than the root directory.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string path = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  if (!path.ends_with('/')) path += '/';
  path += safe_name;
  return path;
}

}  // namespace korvane::app::installer
