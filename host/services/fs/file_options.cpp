/*
 * Turns a call's JSON options object into option structs, and those structs into open(2) flags.
 * Each reader starts from its struct's defaults and overwrites only the members the object gives.
 * A null object, or a member that is null or absent, keeps the default; a non-object or a wrongly
 * typed member fails with the text the page sees. `member` alone makes that choice between absent
 * and error, and `read_flag`, `read_mode` and `read_base_directory_number` build on it.
 * `open_flags` refuses combinations that open nothing or create or truncate without writing, while
 * `write_flags` maps its options with no such check.
 */
#include "host/services/fs/file_options.h"

#include <fcntl.h>

namespace korvane::services::fs {
namespace {

// The member `key` of an options object; null when the object or the member is absent.
std::expected<const nlohmann::json*, std::string> member(const nlohmann::json& options,
                                                         std::string_view key) {
  // A null options object stands for "no options", so every member reads as absent rather than as
  // an error.
  if (options.is_null()) return nullptr;
  if (!options.is_object()) return std::unexpected(std::string("options must be an object"));
  const auto it = options.find(key);
  // An explicit null member counts as absent, so {"mode": null} keeps the default just as a
  // missing "mode" does.
  if (it == options.end() || it->is_null()) return nullptr;
  return &*it;
}

std::expected<void, std::string> read_flag(const nlohmann::json& options, std::string_view key,
                                           bool& into) {
  auto value = member(options, key);
  if (!value) return std::unexpected(value.error());
  // Absent leaves `into` untouched, so the caller's default survives, e.g. WriteOptions::create
  // stays true.
  if (*value == nullptr) return {};
  if (!(*value)->is_boolean()) {
    return std::unexpected("option `" + std::string(key) + "` must be a boolean");
  }
  into = (*value)->get<bool>();
  return {};
}

std::expected<void, std::string> read_mode(const nlohmann::json& options,
                                           std::optional<std::uint32_t>& into) {
  auto value = member(options, "mode");
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr) return {};
  const nlohmann::json& mode = **value;
  // Unsigned JSON numbers and non-negative signed ones pass; -1, 420.5 and "644" all fail here.
  if (!mode.is_number_unsigned() && !(mode.is_number_integer() && mode.get<std::int64_t>() >= 0)) {
    return std::unexpected(std::string("option `mode` must be a whole number"));
  }
  const auto bits = mode.get<std::uint64_t>();
  // Only permission bits (with set-id and sticky): a mode never changes the kind of a file.
  if (bits > 07777) return std::unexpected(std::string("option `mode` must be at most 0o7777"));
  into = static_cast<std::uint32_t>(bits);
  return {};
}

}  // namespace

std::expected<OpenOptions, std::string> read_open_options(const nlohmann::json& options) {
  OpenOptions read;
  // Each pair binds a JSON key to the member it sets; the first wrongly typed flag ends the loop
  // with its error, and later keys are not read.
  for (auto [key, flag] : {std::pair<std::string_view, bool*>{"read", &read.read},
                           {"write", &read.write},
                           {"append", &read.append},
                           {"truncate", &read.truncate},
                           {"create", &read.create},
                           {"createNew", &read.create_new}}) {
    if (auto done = read_flag(options, key, *flag); !done) return std::unexpected(done.error());
  }
  if (auto done = read_mode(options, read.mode); !done) return std::unexpected(done.error());
  // Only when every flag is false does read become true; "mode" does not count, and an explicit
  // {"write": false} also ends up reading.
  if (!read.read && !read.write && !read.append && !read.truncate && !read.create &&
      !read.create_new) {
    read.read = true;
  }
  return read;
}

std::expected<WriteOptions, std::string> read_write_options(const nlohmann::json& options) {
  WriteOptions read;
  for (auto [key, flag] : {std::pair<std::string_view, bool*>{"append", &read.append},
                           {"create", &read.create},
                           {"createNew", &read.create_new}}) {
    if (auto done = read_flag(options, key, *flag); !done) return std::unexpected(done.error());
  }
  if (auto done = read_mode(options, read.mode); !done) return std::unexpected(done.error());
  return read;
}

std::expected<MakeDirectoryOptions, std::string> read_make_directory_options(
    const nlohmann::json& options) {
  MakeDirectoryOptions read;
  if (auto done = read_flag(options, "recursive", read.recursive); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = read_mode(options, read.mode); !done) return std::unexpected(done.error());
  return read;
}

std::expected<bool, std::string> read_recursive_flag(const nlohmann::json& options) {
  bool recursive = false;
  if (auto done = read_flag(options, "recursive", recursive); !done) {
    return std::unexpected(done.error());
  }
  return recursive;
}

std::expected<std::optional<std::int64_t>, std::string> read_base_directory_number(
    const nlohmann::json& options, std::string_view key) {
  auto value = member(options, key);
  if (!value) return std::unexpected(value.error());
  // An empty optional means "not given", which the caller can tell apart from a wrongly typed
  // value.
  if (*value == nullptr) return std::optional<std::int64_t>();
  // Only integer JSON numbers are accepted; 1.0 or "1" is refused.
  if (!(*value)->is_number_integer()) {
    return std::unexpected("option `" + std::string(key) + "` must be a base directory number");
  }
  return (*value)->get<std::int64_t>();
}

std::expected<int, std::string> open_flags(const OpenOptions& options) {
  // Append counts as writing, so {"append": true} alone opens write-only.
  const bool writes = options.write || options.append;
  if (!options.read && !writes) {
    return std::unexpected(std::string("invalid open options: neither read, write nor append"));
  }
  // Creating or truncating needs write access, e.g. {"read": true, "create": true} fails here.
  if ((options.truncate || options.create || options.create_new) && !writes) {
    return std::unexpected(
        std::string("invalid open options: truncate, create and createNew need write or append"));
  }
  if (options.truncate && options.append) {
    return std::unexpected(std::string("invalid open options: truncate and append together"));
  }
  // O_CLOEXEC on every descriptor keeps it from being inherited by a program this process
  // executes.
  int flags = O_CLOEXEC;
  if (options.read && writes) {
    flags |= O_RDWR;
  } else if (writes) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (options.append) flags |= O_APPEND;
  if (options.truncate) flags |= O_TRUNC;
  // create_new wins over create: O_EXCL makes the open fail when the entry already exists.
  if (options.create_new) {
    flags |= O_CREAT | O_EXCL;
  } else if (options.create) {
    flags |= O_CREAT;
  }
  return flags;
}

int write_flags(const WriteOptions& options) {
  // A whole-file write either appends or truncates, so with the defaults an existing file is
  // emptied and then written.
  int flags = O_CLOEXEC | O_WRONLY | (options.append ? O_APPEND : O_TRUNC);
  if (options.create_new) {
    flags |= O_CREAT | O_EXCL;
  } else if (options.create) {
    flags |= O_CREAT;
  }
  return flags;
}

}  // namespace korvane::services::fs
