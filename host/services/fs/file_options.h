#pragma once
// The option objects of the file-system calls, read from the page's JSON with the texts the page
// sees when one is wrong.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace korvane::services::fs {

// How open/create reach a file. With no option set a file is opened for reading only.
struct OpenOptions {
  bool read = false;
  bool write = false;
  bool append = false;
  bool truncate = false;
  bool create = false;
  bool create_new = false;
  std::optional<std::uint32_t> mode;  // permission bits of a file this call creates
};

// How write_file/write_text_file write a whole file: by default it is created or replaced.
struct WriteOptions {
  bool append = false;
  bool create = true;
  bool create_new = false;
  std::optional<std::uint32_t> mode;
};

struct MakeDirectoryOptions {
  bool recursive = false;
  std::optional<std::uint32_t> mode;
};

// `options` is the call's options object or null. Unknown members are ignored; a member of the
// wrong type is an error.
std::expected<OpenOptions, std::string> read_open_options(const nlohmann::json& options);
std::expected<WriteOptions, std::string> read_write_options(const nlohmann::json& options);
std::expected<MakeDirectoryOptions, std::string> read_make_directory_options(
    const nlohmann::json& options);
// The "recursive" flag of remove.
std::expected<bool, std::string> read_recursive_flag(const nlohmann::json& options);

// The base directory number under `key` ("baseDir", "fromPathBaseDir", ...), if given.
std::expected<std::optional<std::int64_t>, std::string> read_base_directory_number(
    const nlohmann::json& options, std::string_view key);

// The open(2) flags for `options`; fails on a combination that opens nothing or creates a file
// it may not write.
std::expected<int, std::string> open_flags(const OpenOptions& options);
int write_flags(const WriteOptions& options);

}  // namespace korvane::services::fs
