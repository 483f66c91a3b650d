/*
 * Walks a judged absolute path from the root one folder at a time, using O_PATH and O_NOFOLLOW
 * descriptors so that no link is followed on the way. The final entry is then named or opened
 * relative to the last folder. locate gives the holding folder and the entry's names, and
 * open_located builds on it to open the entry itself.
 */
#include "host/services/fs/entry_location.h"

#include <fcntl.h>

#include <cerrno>

namespace korvane::services::fs {
namespace {

// Retries while openat is interrupted by a signal. Any other failure is returned as its errno
// value.
std::expected<Descriptor, int> open_at(int folder, const char* name, int flags, mode_t mode) {
  int descriptor;
  do {
    descriptor = ::openat(folder, name, flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return std::unexpected(errno);
  return Descriptor(descriptor);
}

constexpr int folder_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

// Empty pieces are skipped: "/a//b/" gives {"a", "b"}, and "/" gives no names.
std::vector<std::string> names_below_root(const std::string& path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::expected<Descriptor, int> open_root_folder() {
  return open_at(AT_FDCWD, "/", folder_flags, 0);
}

std::expected<Descriptor, int> open_folder_in(int parent, const std::string& name) {
  return open_at(parent, name.c_str(), folder_flags, 0);
}

std::expected<EntryLocation, int> locate(const CheckedPath& path) {
  const std::vector<std::string> names = names_below_root(path.judged);
  auto folder = open_root_folder();
  if (!folder) return std::unexpected(folder.error());
  // The root itself is reported as "." inside the root folder.
  if (names.empty()) return EntryLocation{std::move(*folder), ".", "."};
  // Every name except the last is opened as a folder inside the one before it. A link among them
  // is refused instead of followed.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    auto next = open_folder_in(folder->get(), names[i]);
    if (!next) return std::unexpected(next.error());
    folder = std::move(next);
  }
  const std::string& name = names.back();
  // Only name_as_named carries the trailing "/" of a directory-only path.
  return EntryLocation{std::move(*folder), name, path.directory_only ? name + "/" : name};
}

std::expected<Descriptor, int> open_located(const CheckedPath& path, int flags, mode_t mode) {
  auto location = locate(path);
  if (!location) return std::unexpected(location.error());
  // For a directory-only path such as "/x/", the create flags are dropped and O_DIRECTORY is
  // added. An existing directory is opened, and nothing is ever created there.
  if (path.directory_only) flags = (flags & ~(O_CREAT | O_EXCL)) | O_DIRECTORY;
  // A trailing "/" would make the system follow a link despite O_NOFOLLOW: the bare name is used.
  auto opened = open_at(location->folder.get(), location->name.c_str(),
                        flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, mode);
  if (!opened) return opened;
  // O_NONBLOCK is needed only for the open itself, so that a FIFO does not wait. Clearing it
  // afterwards makes reads and writes block. If that fails, the errno is returned and the holder
  // closes the descriptor.
  const int status = ::fcntl(opened->get(), F_GETFL);
  if (status < 0 || ::fcntl(opened->get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    return std::unexpected(errno);
  }
  return opened;
}

}  // namespace korvane::services::fs
