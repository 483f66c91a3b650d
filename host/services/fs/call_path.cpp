/*
 * Turns a page's path argument into the path the file work uses, and checks it against a path
 * scope. resolve_call_path either demands an absolute path or joins a normalized relative path to
 * a base directory chosen by number. check_scope then asks the scope about the judged path and
 * records whether the call named a directory by its trailing form. The resulting CheckedPath
 * carries both spellings: the named one for messages and the judged one for the work.
 */
#include "host/services/fs/call_path.h"

#include <filesystem>

#include "host/framework/services/path_operations.h"

namespace korvane::services::fs {

std::expected<std::string, std::string> resolve_call_path(
    std::string_view path, std::optional<std::int64_t> base_directory,
    const DirectorySources& sources) {
  // A NUL would cut the path short wherever it is handed to the system as a C string.
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string("path must not contain a NUL character"));
  }
  if (!base_directory) {
    if (!is_absolute_path(path)) {
      return std::unexpected("path must be absolute without a base directory: " +
                             std::string(path));
    }
    return std::string(path);
  }
  const auto directory = base_directory_from_number(*base_directory);
  // The number must map to a known base directory. Its resolution against `sources` may still
  // fail, and that error is passed on.
  if (!directory) return std::unexpected("unknown directory " + std::to_string(*base_directory));
  auto base = resolve_base_directory(*directory, sources);
  if (!base) return std::unexpected(base.error());
  const std::string joined = normalize_path(path);
  // The test applies to the normalized form, so a path is refused when that form is absolute or
  // begins by climbing out of the base.
  if (is_absolute_path(joined) || joined == ".." || joined.starts_with("../")) {
    return std::unexpected("path must stay inside the base directory: " + std::string(path));
  }
  // A path that normalizes to "." names the base itself, so nothing is appended to it.
  return joined == "." ? *base : *base + "/" + joined;
}

std::expected<CheckedPath, std::string> check_scope(const context::PathScope& scope,
                                                    const std::string& path,
                                                    context::FinalLink final_link) {
  // A path that path_under_scope cannot judge is refused the same way as one the scope does not
  // admit.
  const auto judged = context::path_under_scope(std::filesystem::path(path), final_link);
  if (!judged || !context::path_scope_admits(scope, *judged)) {
    return std::unexpected("forbidden path: " + path);
  }
  // A trailing "/", "/." or "/.." names a directory, as the system reads the path.
  const bool directory_only =
      (path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..")) &&
      path.find_first_not_of('/') != path.npos;
  // The non-slash test keeps a path made only of slashes, such as "/", from being marked
  // directory_only, while "/." and "a/" are marked.
  return CheckedPath{.named = path, .judged = judged->string(), .directory_only = directory_only};
}

}  // namespace korvane::services::fs
