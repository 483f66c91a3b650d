#pragma once
// The path a file-system call names: the page's path, joined to a base directory when the call
// gives one, and the scope decision on it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "host/context/path_scope.h"
#include "host/framework/services/base_directories.h"

namespace korvane::services::fs {

// Without a base directory the path must be absolute. With one, the path is taken below it and
// may not leave it (no absolute path, no ".." above it).
std::expected<std::string, std::string> resolve_call_path(
    std::string_view path, std::optional<std::int64_t> base_directory,
    const DirectorySources& sources);

// A path that passed the scope: as the call named it, which messages show, and as the scope
// judged it, which the file work acts on.
struct CheckedPath {
  std::string named;
  // Absolute, without "." or "..", and without a link among the folders that existed when it was
  // judged; when the operation follows a final link, the last name was no link either.
  std::string judged;
  // Named with a trailing "/" (or a last "." or ".."): only a directory will do, as for the
  // system's own calls.
  bool directory_only = false;
};

// Refuses with "forbidden path: <path>" unless the scope admits the path as the operation uses
// its last component.
std::expected<CheckedPath, std::string> check_scope(const context::PathScope& scope,
                                                    const std::string& path,
                                                    context::FinalLink final_link);

}  // namespace korvane::services::fs
