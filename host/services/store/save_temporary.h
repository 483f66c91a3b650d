#pragma once
// The file a save writes before renaming it over the store's file: "<file>.saving-XXXXXX" beside
// it (six letters or digits), mode 0600. The save holds an exclusive lock on it from the moment
// it has its name until the descriptor is closed, so that a save in progress, in this program or
// another instance of it, can be told from one that a killed process left behind.

#include <cstddef>
#include <expected>
#include <string>

namespace korvane::services::store {

struct SaveTemporary {
  int descriptor = -1;  // open for writing, locked; the caller closes it
  std::string path;
};

// A new temporary beside `store_path`, locked. Fails with the system's error number.
std::expected<SaveTemporary, int> create_save_temporary(const std::string& store_path);

// Whether `name` (a bare file name) is a temporary that a save of the store file named
// `store_name` makes: exactly the store's name, ".saving-" and six letters or digits.
bool is_save_temporary_name(std::string_view name, std::string_view store_name);

// Removes the temporaries of `store_path` that no save is writing: regular files of this user
// with the exact name, not locked. Links, folders, other names and locked files stay. Answers
// how many were removed; a folder that cannot be read removes nothing.
std::size_t remove_abandoned_save_temporaries(const std::string& store_path);

}  // namespace korvane::services::store
