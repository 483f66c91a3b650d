/*
 * Turns a page's store path into one normalised absolute path below the data directory, or an
 * error text. An absolute path must start with the data directory plus "/"; both kinds are then
 * judged as a relative remainder, and each of its components is refused if it has a side file's
 * form.
 */
#include "host/services/store/store_location.h"

#include <algorithm>

#include "host/framework/services/path_operations.h"
#include "host/services/store/side_file_names.h"

namespace korvane::services::store {

std::expected<std::string, std::string> store_file_path(std::string_view path,
                                                        std::string_view data_directory) {
  const auto refused = [&] {
    return std::unexpected("store path must stay inside the data directory: " + std::string(path));
  };
  if (path.empty() || path.find('\0') != std::string_view::npos) return refused();
  const std::string base = normalize_path(data_directory);
  if (!is_absolute_path(base)) {
    return std::unexpected("the data directory is not absolute: " + std::string(data_directory));
  }
  std::string relative;
  if (is_absolute_path(path)) {
    const std::string whole = normalize_path(path);
    // A data directory of "/" keeps "/" as the prefix rather than "//". "/data" becomes "/data/",
    // so "/database/x" is not taken for a path inside it.
    const std::string prefix = base == "/" ? base : base + "/";
    if (!whole.starts_with(prefix)) return refused();
    relative = whole.substr(prefix.size());
  } else {
    relative = normalize_path(path);
  }
  if (relative.empty() || relative == "." || relative == ".." || relative.starts_with("../")) {
    return refused();
  }
  // Steps through the components between slashes: "a/.b.lock" checks "a", then ".b.lock", and is
  // refused.
  for (std::size_t start = 0; start < relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    if (is_side_file_name(std::string_view(relative).substr(start, end - start))) {
      return std::unexpected("store path names a file that stores keep for their saves: " +
                             std::string(path));
    }
    start = end + 1;
  }
  return base == "/" ? "/" + relative : base + "/" + relative;
}

}  // namespace korvane::services::store
