#include "host/services/store/save_temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "host/services/store/side_file_names.h"

namespace korvane::services::store {
namespace {

// A cleaner can lock a new temporary in the moment before its save does and remove it; the save
// then starts over with a new name. A few rounds are plenty: this needs a cleaner each time.
constexpr int kCreateAttempts = 8;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::expected<SaveTemporary, int> create_save_temporary(const std::string& store_path) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    // mkostemp makes the file with a name of its own, mode 0600, never following a link.
    std::string path = save_temporary_template(store_path);
    const int descriptor = ::mkostemp(path.data(), O_CLOEXEC);
    if (descriptor < 0) return std::unexpected(errno);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      // A cleaner holds it and is about to remove it.
      ::close(descriptor);
      continue;
    }
    // Locked; the name must still be this file, or a cleaner removed it before the lock.
    struct stat opened {
    }, named{};
    if (::fstat(descriptor, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        same_file(opened, named)) {
      return SaveTemporary{descriptor, std::move(path)};
    }
    ::close(descriptor);
  }
  return std::unexpected(EAGAIN);
}

std::size_t remove_abandoned_save_temporaries(const std::string& store_path) {
  const std::filesystem::path store(store_path);
  const std::string store_name = store.filename().string();
  const std::string folder = store.parent_path().string();
  DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) return 0;
  const int folder_descriptor = ::dirfd(directory);
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(directory)) {
    const char* name = entry->d_name;
    if (!is_save_temporary_name(name, store_name)) continue;
    const int descriptor =
        ::openat(folder_descriptor, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat opened {
    }, named{};
    // A save that is still writing holds the lock; the name is checked again under the lock so
    // that only the file that was judged goes.
    if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) &&
        opened.st_uid == ::geteuid() && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder_descriptor, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(opened, named) && ::unlinkat(folder_descriptor, name, 0) == 0) {
      ++removed;
    }
    ::close(descriptor);
  }
  ::closedir(directory);
  return removed;
}

}  // namespace korvane::services::store
