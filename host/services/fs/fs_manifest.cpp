/*
 * Lists the operation names the fs and log services answer, as fixed arrays wrapped into
 * ServiceOperations under each service's name.
 */
#include "host/services/fs/fs_manifest.h"

#include <array>

namespace korvane::services {
namespace {

// The array's size must equal the number of names listed, here 23; the names are kept in
// alphabetical order.
constexpr std::array<std::string_view, 23> kFsOperations{
    "copy_file",
    "create",
    "exists",
    "fstat",
    "ftruncate",
    "lstat",
    "mkdir",
    "open",
    "read",
    "read_dir",
    "read_file",
    "read_text_file",
    "read_text_file_lines",
    "read_text_file_lines_next",
    "remove",
    "rename",
    "seek",
    "size",
    "stat",
    "truncate",
    "write",
    "write_file",
    "write_text_file",
};
constexpr std::array<std::string_view, 1> kLogOperations{
    "log",
};

}  // namespace

context::ServiceOperations fs_operations() { return {"fs", kFsOperations}; }
context::ServiceOperations log_operations() { return {"log", kLogOperations}; }

}  // namespace korvane::services
