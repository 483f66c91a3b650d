#include "host/services/store/store_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "host/services/store/side_file_names.h"
#include "host/system/os_error.h"

namespace korvane::services::store {
namespace {

// Between tries while another instance holds the lock: short at first, as a save is quick.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{25};

std::string failure(const std::string& store_path, const std::string& reason) {
  return "cannot lock store file " + store_path + ": " + reason;
}

}  // namespace

StoreLock::StoreLock(StoreLock&& other) noexcept : descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

StoreLock::~StoreLock() {
  if (descriptor_ >= 0) ::close(descriptor_);  // lets go of the lock
}

std::expected<StoreLock, std::string> lock_store_file(const std::string& store_path,
                                                      std::chrono::milliseconds wait) {
  const std::string path = lock_file_path(store_path);
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
  if (made) return std::unexpected(failure(store_path, system::os_error_text(made.value())));

  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = kFirstPause;
  for (;;) {
    const int descriptor =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (descriptor < 0) return std::unexpected(failure(store_path, system::os_error_text(errno)));
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(descriptor);
      return std::unexpected(failure(store_path, path + " is not a regular file"));
    }
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      const auto now = std::chrono::steady_clock::now();
      if (error != EWOULDBLOCK || now >= deadline) {
        ::close(descriptor);
        return std::unexpected(failure(store_path, error == EWOULDBLOCK
                                                       ? "another instance keeps it locked"
                                                       : system::os_error_text(error)));
      }
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, kLongestPause);
    }
    // No store may have the lock file's name, so nothing of ours replaces it; were it replaced
    // all the same, this lock would be on a file the others no longer find: take it anew on the
    // file the name gives now.
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      return StoreLock(descriptor);
    }
    ::close(descriptor);
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(failure(store_path, path + " keeps being replaced"));
    }
  }
}

}  // namespace korvane::services::store
