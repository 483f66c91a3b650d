/*
 * Splits and rebuilds slash-separated paths as plain strings. split_components and last_component
 * feed the public helpers, and join_paths and resolve_paths both build one string and pass it to
 * normalize_path, so every joined or resolved result gets the same "." and ".." folding. Failures
 * come back as unexpected messages that name the input path.
 */
#include "host/framework/services/path_operations.h"

#include <vector>

namespace korvane::services {
namespace {

std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // Running until start passes the size keeps the piece after the last slash; empty pieces from
  // leading, doubled or trailing slashes are skipped, so "/a//b/" gives "a" and "b".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

// The last component of a path written without trailing separators.
std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string normalize_path(std::string_view path) {
  const bool absolute = is_absolute_path(path);
  std::vector<std::string_view> kept;
  for (std::string_view component : split_components(path)) {
    if (component == ".") continue;
    if (component == "..") {
      // A ".." removes the previous real component; when there is none, a relative path keeps it
      // and an absolute path drops it, so "a/../../b" becomes "../b" and "/../x" becomes "/x".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(component);
      }
      continue;
    }
    kept.push_back(component);
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += '/';
    result += kept[i];
  }
  // A relative path that folds away entirely, such as "a/..", becomes "."; an absolute result is
  // never empty because it starts with "/".
  if (result.empty()) result = ".";
  return result;
}

std::string join_paths(std::span<const std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // Empty parts add no separator; a later absolute part is only glued on, so "a" and "/b" join
    // to "a//b", which normalises to "a/b".
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string resolve_paths(std::span<const std::string> parts, std::string_view current_directory) {
  std::string resolved;
  // Parts are taken from the right and prepended until one is absolute, so "/x", "y", "/z", "w"
  // resolve to "/z/w".
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    if (is_absolute_path(*it)) return normalize_path(resolved);
  }
  std::string from_current(current_directory);
  if (!resolved.empty()) from_current += "/" + resolved;
  // With no absolute part the current directory is prefixed; if both are empty the result is "/".
  return normalize_path(from_current.empty() ? "/" : from_current);
}

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::expected<std::string, std::string> parent_of_path(std::string_view path) {
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::size_t slash = trimmed.rfind('/');
  // Fails for an empty path, the root, and a single relative name such as "a"; "a/b/" is trimmed
  // to "a/b", and its parent is "a".
  if (trimmed.empty() || trimmed == "/" || slash == std::string_view::npos) {
    return std::unexpected("Couldn't get the parent directory of " + std::string(path));
  }
  std::string_view parent = trimmed.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  // A parent that is only the leading slash, as in "/a", comes back as "/"; "a//b" gives "a/",
  // trimmed to "a".
  return std::string(parent.empty() ? "/" : parent);
}

std::expected<std::string, std::string> base_name_of_path(std::string_view path,
                                                          std::string_view suffix) {
  std::string_view name = last_component(path);
  if (name.empty() || name == "/" || name == "..") {
    return std::unexpected("Couldn't get the base name of " + std::string(path));
  }
  // The suffix is cut only when it is shorter than the name, so "a.txt" with ".txt" gives "a" but
  // ".txt" stays ".txt".
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::expected<std::string, std::string> extension_of_path(std::string_view path) {
  const std::string_view name = last_component(path);
  const std::size_t dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size() || name == "..") {
    return std::unexpected("Couldn't get the extension of " + std::string(path));
  }
  return std::string(name.substr(dot + 1));
}

}  // namespace korvane::services
