#include "host/services/fs/call_path.h"

#include <filesystem>

#include "host/framework/services/path_operations.h"

namespace korvane::services::fs {

std::expected<std::string, std::string> resolve_call_path(
    std::string_view path, std::optional<std::int64_t> base_directory,
    const DirectorySources& sources) {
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
  if (!directory) return std::unexpected("unknown directory " + std::to_string(*base_directory));
  auto base = resolve_base_directory(*directory, sources);
  if (!base) return std::unexpected(base.error());
  const std::string joined = normalize_path(path);
  if (is_absolute_path(joined) || joined == ".." || joined.starts_with("../")) {
    return std::unexpected("path must stay inside the base directory: " + std::string(path));
  }
  return joined == "." ? *base : *base + "/" + joined;
}

std::expected<void, std::string> check_scope(const context::PathScope& scope,
                                             const std::string& path) {
  if (!context::path_scope_allows(scope, std::filesystem::path(path))) {
    return std::unexpected("forbidden path: " + path);
  }
  return {};
}

}  // namespace korvane::services::fs
