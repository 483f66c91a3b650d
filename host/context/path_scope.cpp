#include "host/context/path_scope.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "host/context/wildcard_match.h"
#include "host/system/temporary_directory.h"

namespace korvane::context {
namespace {

constexpr std::string_view kRoot = "/";
constexpr std::string_view kTempVariable = "$TEMP";

// Splits by "/", dropping empty and "." components; an absolute path starts with the root
// component "/".
std::vector<std::string_view> split_components(std::string_view text) {
  std::vector<std::string_view> components;
  if (text.starts_with('/')) components.push_back(kRoot);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") components.push_back(part);
    start = end + 1;
  }
  return components;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length;
    std::uint32_t code;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2;
      code = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      code = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      code = byte & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
                          (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool is_hidden(std::string_view component) { return component.starts_with('.'); }

// One component against one glob component: "?" one character, "*" any run, letters without
// regard to ASCII case; a hidden name needs a literal leading ".".
bool component_glob_matches(std::string_view pattern, std::string_view name) {
  if (is_hidden(name) && !pattern.starts_with('.')) return false;
  return wildcard_matches(pattern, name, {.ignore_ascii_case = true});
}

bool component_matches(const PathPattern::Component& pattern, std::string_view name) {
  // The root and a path variable's components name real directories: compared exactly.
  if (pattern.literal || name == kRoot) return pattern.literal && pattern.text == name;
  return component_glob_matches(pattern.text, name);
}

// The path with the leading part that exists made canonical and the part that does not exist yet
// kept by its own names. A ".." in that part would cancel a folder that is not there: the check
// would judge a path that a recursive mkdir, creating every folder on the way, never stays on.
// Such a path matches nothing, and so does an existing part that cannot be made canonical (a
// dangling link on the way, which a write would follow to wherever it leads).
std::optional<std::filesystem::path> resolve_existing_part(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::path existing;
  std::vector<fs::path> missing;
  for (const fs::path& part : path) {
    if (part.empty() || part == ".") continue;
    if (!missing.empty()) {
      if (part == "..") return std::nullopt;
      missing.push_back(part);
      continue;
    }
    const fs::path next = existing / part;
    struct stat info {};
    if (::lstat(next.c_str(), &info) == 0) {
      existing = next;
    } else if (errno == ENOENT || errno == ENOTDIR) {
      if (part == "..") return std::nullopt;
      missing.push_back(part);
    } else {
      return std::nullopt;
    }
  }
  std::error_code error;
  fs::path tested = fs::canonical(existing, error);
  if (error) return std::nullopt;
  for (const fs::path& part : missing) tested /= part;
  return tested;
}

// The folder resolved and the last name kept as it is: what rename, unlink and mkdir act on.
std::optional<std::filesystem::path> resolve_entry(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::vector<fs::path> parts;
  for (const fs::path& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  if (parts.size() < 2) return resolve_existing_part(path);  // the root has no folder
  const fs::path& name = parts.back();
  if (name == "." || name == "..") return std::nullopt;
  fs::path folder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder /= parts[i];
  auto resolved = resolve_existing_part(folder);
  if (!resolved) return std::nullopt;
  return *resolved / name;
}

}  // namespace

PathVariables path_variables_from_environment() {
  const std::filesystem::path temp = system::temporary_directory();
  // Paths under test are made canonical, so the directory they are compared with must be too.
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(temp, error);
  return PathVariables{error ? temp : canonical};
}

std::expected<PathPattern, std::string> PathPattern::compile(std::string_view pattern,
                                                             const PathVariables& variables) {
  PathPattern compiled;
  std::string_view rest = pattern;
  if (pattern.starts_with('$')) {
    const std::size_t end = pattern.find('/');
    const std::string_view variable = pattern.substr(0, end);
    if (variable != kTempVariable) {
      return std::unexpected(std::string("invalid path pattern \"") + std::string(pattern) +
                             "\": unknown variable " + std::string(variable));
    }
    const std::string temp = variables.temp_dir.string();
    for (std::string_view part : split_components(temp)) {
      compiled.components_.push_back(Component{std::string(part), true, false});
    }
    rest = end == std::string_view::npos ? std::string_view{} : pattern.substr(end);
  } else if (pattern.starts_with('/')) {
    compiled.components_.push_back(Component{std::string(kRoot), true, false});
  }
  for (std::string_view part : split_components(rest)) {
    if (part == kRoot) continue;
    const bool recursive = part == "**";
    if (!recursive && part.find("**") != std::string_view::npos) {
      return std::unexpected(std::string("invalid path pattern \"") + std::string(pattern) +
                             "\": recursive wildcards must form a single path component");
    }
    compiled.components_.push_back(Component{std::string(part), false, recursive});
  }
  return compiled;
}

bool PathPattern::matches(const std::filesystem::path& path) const {
  const std::string text = path.string();
  if (text.empty() || !is_valid_utf8(text)) return false;
  const std::vector<std::string_view> names = split_components(text);
  const std::size_t m = components_.size(), n = names.size();

  // matched[i][j]: components_[i..] match names[j..]. Filled from the end.
  std::vector<std::vector<char>> matched(m + 1, std::vector<char>(n + 1, 0));
  matched[m][n] = 1;
  for (std::size_t i = m; i-- > 0;) {
    const Component& component = components_[i];
    for (std::size_t j = n + 1; j-- > 0;) {
      if (!component.recursive) {
        matched[i][j] = j < n && component_matches(component, names[j]) && matched[i + 1][j + 1];
        continue;
      }
      const bool takes_one = j < n && !is_hidden(names[j]);
      if (i == m - 1 && i > 0) {
        // A trailing "**" after a directory stands for what is below it, not the directory.
        bool all_visible = j < n;
        for (std::size_t k = j; k < n && all_visible; ++k) all_visible = !is_hidden(names[k]);
        matched[i][j] = all_visible;
      } else {
        matched[i][j] = matched[i + 1][j] || (takes_one && matched[i][j + 1]);
      }
    }
  }
  return matched[0][0] != 0;
}

std::expected<PathScope, std::string> read_path_scope(
    const std::vector<const ScopeRecord*>& records, const PathVariables& variables) {
  PathScope scope;
  const auto read = [&variables](
                        const std::vector<ScopeDatum>& data,
                        std::vector<PathScopeEntry>& into) -> std::expected<void, std::string> {
    for (const ScopeDatum& datum : data) {
      if (datum.is_object() && datum.contains("url") && !datum.contains("path")) continue;
      const auto path = datum.is_object() ? datum.find("path") : datum.end();
      if (!datum.is_object() || path == datum.end() || !path->is_string()) {
        return std::unexpected(std::string("unreadable path scope entry ") + datum.dump());
      }
      auto pattern = PathPattern::compile(path->get<std::string>(), variables);
      if (!pattern) return std::unexpected(pattern.error());
      auto program = read_program_rule(datum);
      if (!program) {
        return std::unexpected(std::string("unreadable program rule in scope entry ") +
                               datum.dump());
      }
      into.push_back(PathScopeEntry{std::move(*pattern), std::move(*program)});
    }
    return {};
  };
  for (const ScopeRecord* record : records) {
    if (auto read_allow = read(record->allow, scope.allow); !read_allow) {
      return std::unexpected(read_allow.error());
    }
    if (auto read_deny = read(record->deny, scope.deny); !read_deny) {
      return std::unexpected(read_deny.error());
    }
  }
  return scope;
}

std::optional<std::filesystem::path> path_under_scope(const std::filesystem::path& path,
                                                      FinalLink final_link) {
  namespace fs = std::filesystem;
  if (!is_valid_utf8(path.string())) return std::nullopt;
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return std::nullopt;
  if (final_link == FinalLink::kept) return resolve_entry(absolute);
  if (fs::is_symlink(fs::symlink_status(absolute, error))) {
    const fs::path target = fs::read_symlink(absolute, error);
    if (error) return std::nullopt;
    absolute = target.is_absolute() ? target : absolute.parent_path() / target;
  }
  return resolve_existing_part(absolute);
}

bool path_scope_admits(const PathScope& scope, const std::filesystem::path& judged,
                       std::optional<std::string_view> program) {
  for (const auto& entry : scope.deny) {
    if (entry.pattern.matches(judged)) return false;
  }
  for (const auto& entry : scope.allow) {
    if (entry.pattern.matches(judged) && entry.program.admits(program)) return true;
  }
  return false;
}

bool path_scope_allows(const PathScope& scope, const std::filesystem::path& path,
                       std::optional<std::string_view> program, FinalLink final_link) {
  const std::optional<std::filesystem::path> judged = path_under_scope(path, final_link);
  return judged && path_scope_admits(scope, *judged, program);
}

}  // namespace korvane::context
