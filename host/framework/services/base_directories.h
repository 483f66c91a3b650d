#pragma once
// The per-user and application directories the "path" service resolves, by the XDG base
// directory and user directory rules. The numbers are those the page sends as `directory`.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::services {

enum class BaseDirectory : std::uint16_t {
  audio = 1,
  cache,
  config,
  data,
  local_data,
  document,
  download,
  picture,
  public_share,
  video,
  resource,
  temp,
  app_config,
  app_data,
  app_local_data,
  app_cache,
  app_log,
  desktop,
  executable,
  font,
  home,
  runtime,
  templates,
};

std::optional<BaseDirectory> base_directory_from_number(std::int64_t number);

// Where the resolver reads from; the service fills it from the process, tests from a table.
struct DirectorySources {
  std::function<std::optional<std::string>(std::string_view name)> environment;
  // The text of "user-dirs.dirs" in the configuration directory, if it exists.
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  std::string home_fallback;       // the password database's home when HOME is unset
  std::string resource_directory;  // the folder of the running executable
  std::string identifier;          // names the application's own directories
};

DirectorySources process_directory_sources(std::string identifier);

std::expected<std::string, std::string> resolve_base_directory(BaseDirectory directory,
                                                               const DirectorySources& sources);

}  // namespace korvane::services
