/*
 * Maps each BaseDirectory to a path by XDG rules, reading the environment and files only through a
 * DirectorySources, so resolution can run on inputs other than the process's own.
 * process_directory_sources fills those from getenv, whole-file reads, the user's passwd entry and
 * the directory of the running executable. resolve_base_directory then picks, per kind, the home
 * directory, an XDG variable or its fallback below home, an entry of user-dirs.dirs, or the
 * executable's directory, appending the identifier for the app_ kinds. Failures come back as the
 * text "unknown path".
 */
#include "host/framework/services/base_directories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/system/temporary_directory.h"

namespace korvane::services {
namespace {

std::string home_directory(const DirectorySources& sources) {
  // HOME counts only when set and non-empty; otherwise the passwd home, which may itself be empty.
  if (auto home = sources.environment("HOME"); home && !home->empty()) return *home;
  return sources.home_fallback;
}

// An XDG variable counts only when it holds an absolute path.
std::string xdg_directory(const DirectorySources& sources, std::string_view variable,
                          std::string_view fallback_below_home) {
  // Relative values are ignored: XDG_CACHE_HOME=cache with HOME=/home/u gives /home/u/.cache.
  if (auto value = sources.environment(variable);
      value && !value->empty() && value->front() == '/') {
    return *value;
  }
  return home_directory(sources) + "/" + std::string(fallback_below_home);
}

// Reads `NAME="$HOME/Folder"` or `NAME="/abs/path"` from the user directories file.
std::optional<std::string> user_directory(const DirectorySources& sources, std::string_view name) {
  // By default <home>/.config/user-dirs.dirs; an unreadable file means no entry.
  const std::string file = xdg_directory(sources, "XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs";
  const std::optional<std::string> text = sources.read_file(file);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  std::optional<std::string> found;
  // Every matching line is examined and the last valid one wins.
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    // Blank lines and lines starting with '#' after leading blanks are skipped.
    if (start == std::string::npos || line[start] == '#') continue;
    std::string_view entry(line);
    entry.remove_prefix(start);
    // The name must be followed directly by '=', so a longer name that begins with it does not
    // match.
    if (!entry.starts_with(name) || entry.size() <= name.size() || entry[name.size()] != '=') {
      continue;
    }
    entry.remove_prefix(name.size() + 1);
    // The value must open with a double quote; anything after the closing quote is ignored.
    if (entry.size() < 2 || entry.front() != '"') continue;
    const std::size_t close = entry.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string_view value = entry.substr(1, close - 1);
    std::string path;
    // $HOME is expanded only as a prefix: with home /home/u, "$HOME/Music" becomes /home/u/Music;
    // values that are neither this nor absolute are skipped.
    if (value.starts_with("$HOME")) {
      path = home_directory(sources) + std::string(value.substr(5));
    } else if (value.starts_with("/")) {
      path = std::string(value);
    } else {
      continue;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A user directory set to the home directory itself means "disabled".
    found = path == home_directory(sources) ? std::optional<std::string>() : path;
  }
  // Nothing when the file is missing, has no valid entry, or the last valid entry is the home
  // directory.
  return found;
}

std::expected<std::string, std::string> known_user_directory(const DirectorySources& sources,
                                                             std::string_view name) {
  // Unlike the desktop, these kinds have no fallback below home.
  if (auto path = user_directory(sources, name)) return *path;
  return std::unexpected("unknown path");
}

std::string below(std::string base, std::string_view child) {
  return base + "/" + std::string(child);
}

}  // namespace

std::optional<BaseDirectory> base_directory_from_number(std::int64_t number) {
  // Numbers outside the range from audio to templates give nothing; inside it the number is cast
  // straight to the enum.
  if (number < static_cast<std::int64_t>(BaseDirectory::audio) ||
      number > static_cast<std::int64_t>(BaseDirectory::templates)) {
    return std::nullopt;
  }
  return static_cast<BaseDirectory>(number);
}

DirectorySources process_directory_sources(std::string identifier) {
  DirectorySources sources;
  // Reads the live environment on each call, not a snapshot.
  sources.environment = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  sources.read_file = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // This home is used when HOME is unset or empty.
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    sources.home_fallback = entry->pw_dir;
  }
  std::error_code error;
  // For /opt/app/bin/prog the resource directory is /opt/app/bin; on failure it stays empty and
  // resource resolves to "unknown path".
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) sources.resource_directory = executable.parent_path().string();
  sources.identifier = std::move(identifier);
  return sources;
}

std::expected<std::string, std::string> resolve_base_directory(BaseDirectory directory,
                                                               const DirectorySources& sources) {
  switch (directory) {
    case BaseDirectory::home: {
      std::string home = home_directory(sources);
      // Neither HOME nor the passwd entry gave a home.
      if (home.empty()) return std::unexpected("unknown path");
      return home;
    }
    case BaseDirectory::cache:
      return xdg_directory(sources, "XDG_CACHE_HOME", ".cache");
    case BaseDirectory::config:
      return xdg_directory(sources, "XDG_CONFIG_HOME", ".config");
    // Both kinds resolve to the same directory.
    case BaseDirectory::data:
    case BaseDirectory::local_data:
      return xdg_directory(sources, "XDG_DATA_HOME", ".local/share");
    case BaseDirectory::font:
      return below(xdg_directory(sources, "XDG_DATA_HOME", ".local/share"), "fonts");
    case BaseDirectory::executable:
      return xdg_directory(sources, "XDG_BIN_HOME", ".local/bin");
    case BaseDirectory::runtime: {
      // No fallback: an unset, empty or relative variable fails.
      auto value = sources.environment("XDG_RUNTIME_DIR");
      if (!value || value->empty() || value->front() != '/') return std::unexpected("unknown path");
      return *value;
    }
    case BaseDirectory::temp: {
      const auto value = sources.environment("TMPDIR");
      // Passes null when TMPDIR is unset, leaving the choice to temporary_directory_named_by.
      return system::temporary_directory_named_by(value ? value->c_str() : nullptr);
    }
    case BaseDirectory::resource:
      if (sources.resource_directory.empty()) return std::unexpected("unknown path");
      return sources.resource_directory;
    case BaseDirectory::desktop:
      // Falls back to <home>/Desktop when no entry names it or the entry is home itself.
      if (auto path = user_directory(sources, "XDG_DESKTOP_DIR")) return *path;
      return below(home_directory(sources), "Desktop");
    case BaseDirectory::audio:
      return known_user_directory(sources, "XDG_MUSIC_DIR");
    case BaseDirectory::document:
      return known_user_directory(sources, "XDG_DOCUMENTS_DIR");
    case BaseDirectory::download:
      return known_user_directory(sources, "XDG_DOWNLOAD_DIR");
    case BaseDirectory::picture:
      return known_user_directory(sources, "XDG_PICTURES_DIR");
    case BaseDirectory::public_share:
      return known_user_directory(sources, "XDG_PUBLICSHARE_DIR");
    case BaseDirectory::video:
      return known_user_directory(sources, "XDG_VIDEOS_DIR");
    case BaseDirectory::templates:
      return known_user_directory(sources, "XDG_TEMPLATES_DIR");
    case BaseDirectory::app_config:
      // Config /home/u/.config and identifier app.id give /home/u/.config/app.id.
      return below(xdg_directory(sources, "XDG_CONFIG_HOME", ".config"), sources.identifier);
    case BaseDirectory::app_data:
    case BaseDirectory::app_local_data:
      return below(xdg_directory(sources, "XDG_DATA_HOME", ".local/share"), sources.identifier);
    case BaseDirectory::app_cache:
      return below(xdg_directory(sources, "XDG_CACHE_HOME", ".cache"), sources.identifier);
    case BaseDirectory::app_log:
      // Logs go under the app data directory, for example /home/u/.local/share/app.id/logs.
      return below(
          below(xdg_directory(sources, "XDG_DATA_HOME", ".local/share"), sources.identifier),
          "logs");
  }
  // Reached only for a value that matches none of the cases above.
  return std::unexpected("unknown path");
}

}  // namespace korvane::services
