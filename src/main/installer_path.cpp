#include <cstdlib>

#include "src/main/installer_steps.h"

namespace korvane::app::installer {

std::string installer_path(std::string_view safe_name) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string path = tmpdir != nullptr ? tmpdir : "/tmp";
  if (!path.ends_with('/')) path += '/';
  path += safe_name;
  return path;
}

}  // namespace korvane::app::installer
