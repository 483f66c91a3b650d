#pragma once
// The names of the files a store keeps beside its own file, and the rule that keeps them apart
// from every store's file. Both are hidden (a leading "."), so that they stay out of listings and
// out of reach of file access that refuses hidden names:
// - a save's temporary: "." + store name + ".saving-" + six letters or digits;
// - the lock every instance takes while it saves: "." + store name + ".lock".
// A store path may not name a file or folder of either form (see store_location.h), so no store's
// own file is ever taken for a temporary and cleared away, or for a lock and replaced.

#include <string>
#include <string_view>

namespace korvane::services::store {

// The template mkostemp fills in: the temporary's path beside `store_path`, ending in "XXXXXX".
std::string save_temporary_template(const std::string& store_path);

// Whether `name` (a bare file name) is a temporary that a save of the store file named
// `store_name` makes.
bool is_save_temporary_name(std::string_view name, std::string_view store_name);

// The lock file beside `store_path`.
std::string lock_file_path(const std::string& store_path);

// Whether `name` (a bare file name) has the form of any store's temporary or lock.
bool is_side_file_name(std::string_view name);

}  // namespace korvane::services::store
