/*
 * Joins the temporary directory and the sanitized name, adding a slash only when the directory
 * does not already end with one.
 */
#include "host/system/temporary_directory.h"
#include "src/main/installer_steps.h"

namespace korvane::app::installer {

std::string installer_path(std::string_view safe_name) {
  std::string path = system::temporary_directory();
  if (!path.ends_with('/')) path += '/';
  path += safe_name;
  return path;
}

}  // namespace korvane::app::installer
