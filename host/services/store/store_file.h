#pragma once
// A store's file: one JSON object. Saving replaces the file atomically, so a crash or a full disk
// leaves either the old contents or the new ones, never a half-written file.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace korvane::services::store {

// The object in the file; nothing when the file does not exist. A file that is not a JSON
// object, or nests deeper than JSON from outside may (host/json), is an error (and is left as it
// is).
std::expected<std::optional<nlohmann::json>, std::string> read_store_file(const std::string& path);

// Writes `entries` to a new file beside `path` (see save_temporary.h), flushes it to the disk
// and renames it over `path`. Missing parent directories are created.
std::expected<void, std::string> save_store_file(const std::string& path,
                                                 const nlohmann::json& entries);

}  // namespace korvane::services::store
