#pragma once
// Where a store's file lives: below the application's data directory, never outside it.

#include <expected>
#include <string>
#include <string_view>

namespace korvane::services::store {

// `path` is relative to `data_directory`, or absolute inside it. A path that leaves the data
// directory ("..", an absolute path elsewhere), names the directory itself or holds a NUL is
// refused, and so is a path with a file or folder name of the store's own side files (a save's
// temporary, a lock: see side_file_names.h). The answer is normalised, so one file always has one
// name.
std::expected<std::string, std::string> store_file_path(std::string_view path,
                                                        std::string_view data_directory);

}  // namespace korvane::services::store
