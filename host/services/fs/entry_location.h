#pragma once
// Reaching a path the scope judged without following any symbolic link: each folder from the root
// down is opened inside the one before it, and the entry is then used through that last folder's
// descriptor. The file work therefore acts on the path that was judged, even when the page renames
// entries in between: a folder that has become a link since fails (ELOOP or ENOTDIR) instead of
// leading somewhere else. Errors are errno values.

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

#include "host/services/fs/call_path.h"
#include "host/services/fs/descriptor.h"

namespace korvane::services::fs {

struct EntryLocation {
  Descriptor folder;  // opened for lookups only (O_PATH)
  std::string name;   // the entry's name in it: "." for the root itself
  // The name for the calls that act on the entry itself (mkdirat, renameat, unlinkat): with the
  // call's trailing "/", which those calls never follow, so that they refuse a non-directory.
  std::string name_as_named;
};

// The names of an absolute path below the root, in order.
std::vector<std::string> names_below_root(const std::string& path);

std::expected<Descriptor, int> open_root_folder();
// The folder `name` inside `parent`, refusing a link.
std::expected<Descriptor, int> open_folder_in(int parent, const std::string& name);

// The folder that holds the entry, and its name.
std::expected<EntryLocation, int> locate(const CheckedPath& path);

// The entry opened with `flags`, plus O_NOFOLLOW, O_NOCTTY and O_CLOEXEC. A FIFO is opened without
// waiting for the other end (a reader finds its end at once, a writer without a reader fails with
// ENXIO); the descriptor blocks as usual afterwards. A path named as a directory is opened as one
// and never created.
std::expected<Descriptor, int> open_located(const CheckedPath& path, int flags, mode_t mode = 0);

}  // namespace korvane::services::fs
