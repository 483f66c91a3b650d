#pragma once
// Path helpers of the "path" service: plain text work on POSIX paths, no file system access but
// the current directory that `resolve_path` starts from.

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace korvane::services {

// Drops empty and "." components, folds ".." into its parent (a ".." above the root is dropped,
// one at the start of a relative path is kept); the empty path normalises to ".".
std::string normalize_path(std::string_view path);

// Joins the parts with "/" and normalises; an absolute part does not restart the path.
std::string join_paths(std::span<const std::string> parts);

// Resolves the parts right to left into an absolute path, starting at `current_directory`.
std::string resolve_paths(std::span<const std::string> parts, std::string_view current_directory);

bool is_absolute_path(std::string_view path);

std::expected<std::string, std::string> parent_of_path(std::string_view path);

// The last component; `suffix`, when given and not the whole name, is cut from its end.
std::expected<std::string, std::string> base_name_of_path(std::string_view path,
                                                          std::string_view suffix = {});

// The extension of the last component without its dot.
std::expected<std::string, std::string> extension_of_path(std::string_view path);

}  // namespace korvane::services
