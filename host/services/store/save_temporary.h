#pragma once
// The file a save writes before renaming it over the store's file: ".<file>.saving-XXXXXX" beside
// it (six letters or digits, see side_file_names.h), mode 0600. The save holds an exclusive lock
// on it from the moment it has its name until the descriptor is closed, so that a save in
// progress, in this program or another instance of it, can be told from one that a killed process
// left behind.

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

// Removes the temporaries of `store_path` that no save is writing: regular files of this user
// with the exact name, not locked. Links, folders, other names and locked files stay. Answers
// how many were removed; a folder that cannot be read removes nothing.
std::size_t remove_abandoned_save_temporaries(const std::string& store_path);

}  // namespace korvane::services::store
