#include "host/services/fs/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/system/os_error.h"

namespace korvane::services::fs {
namespace {

constexpr mode_t default_file_mode = 0666;
constexpr mode_t default_directory_mode = 0777;

std::string failure(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + system::os_error_text(error);
}

// Closes the descriptor when it goes out of scope unless released.
class DescriptorGuard {
 public:
  explicit DescriptorGuard(int descriptor) : descriptor_(descriptor) {}
  ~DescriptorGuard() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

int open_retrying(const std::string& path, int flags, mode_t mode) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// 0 on success, else the error number.
int write_all(int descriptor, std::span<const std::uint8_t> data) {
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t count = ::write(descriptor, data.data() + written, data.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(count);
  }
  return 0;
}

// Reads to the end; 0 on success, else the error number.
int read_all(int descriptor, Bytes& into) {
  struct stat info {};
  if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    into.reserve(static_cast<std::size_t>(info.st_size));
  }
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (count == 0) return 0;
    into.insert(into.end(), chunk, chunk + count);
  }
}

int close_checked(DescriptorGuard& guard) { return ::close(guard.release()) == 0 ? 0 : errno; }

}  // namespace

OpenFile::~OpenFile() { ::close(descriptor_); }

std::expected<std::uint64_t, std::string> OpenFile::write(std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (const int error = write_all(descriptor_, data); error != 0) {
    return std::unexpected("cannot write to the file: " + system::os_error_text(error));
  }
  return data.size();
}

std::expected<void, std::string> OpenFile::truncate(std::uint64_t length) {
  std::lock_guard lock(mutex_);
  if (length > static_cast<std::uint64_t>(INT64_MAX) ||
      ::ftruncate(descriptor_, static_cast<off_t>(length)) != 0) {
    const int error = length > static_cast<std::uint64_t>(INT64_MAX) ? EINVAL : errno;
    return std::unexpected("cannot truncate the file: " + system::os_error_text(error));
  }
  return {};
}

LineReader::~LineReader() { ::close(descriptor_); }

std::expected<std::optional<std::string>, std::string> LineReader::next() {
  std::lock_guard lock(mutex_);
  for (;;) {
    const std::size_t newline = buffer_.find('\n', start_);
    if (newline != std::string::npos || (at_end_ && start_ < buffer_.size())) {
      const std::size_t end = newline == std::string::npos ? buffer_.size() : newline;
      std::string line = buffer_.substr(start_, end - start_);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      start_ = newline == std::string::npos ? buffer_.size() : newline + 1;
      return line;
    }
    if (at_end_) return std::optional<std::string>();
    // Keep only the unread part before reading more.
    buffer_.erase(0, start_);
    start_ = 0;
    char chunk[16 * 1024];
    const ssize_t count = ::read(descriptor_, chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("cannot read the next line: " + system::os_error_text(errno));
    }
    if (count == 0) {
      at_end_ = true;
    } else {
      buffer_.append(chunk, static_cast<std::size_t>(count));
    }
  }
}

std::expected<Bytes, std::string> read_whole_file(const std::string& path) {
  DescriptorGuard file(open_retrying(path, O_RDONLY | O_CLOEXEC, 0));
  if (file.get() < 0) return std::unexpected(failure("cannot open", path, errno));
  Bytes content;
  if (const int error = read_all(file.get(), content); error != 0) {
    return std::unexpected(failure("cannot read", path, error));
  }
  return content;
}

std::expected<void, std::string> write_whole_file(const std::string& path,
                                                  std::span<const std::uint8_t> data,
                                                  const WriteOptions& options) {
  DescriptorGuard file(
      open_retrying(path, write_flags(options), options.mode.value_or(default_file_mode)));
  if (file.get() < 0) return std::unexpected(failure("cannot open", path, errno));
  if (const int error = write_all(file.get(), data); error != 0) {
    return std::unexpected(failure("cannot write", path, error));
  }
  // A failing close can be the first report of a failed write (a full disk on some file systems).
  if (const int error = close_checked(file); error != 0) {
    return std::unexpected(failure("cannot write", path, error));
  }
  return {};
}

std::expected<std::unique_ptr<OpenFile>, std::string> open_file(const std::string& path,
                                                                const OpenOptions& options) {
  auto flags = open_flags(options);
  if (!flags) return std::unexpected(flags.error());
  const int descriptor = open_retrying(path, *flags, options.mode.value_or(default_file_mode));
  if (descriptor < 0) return std::unexpected(failure("cannot open", path, errno));
  return std::make_unique<OpenFile>(descriptor);
}

std::expected<std::unique_ptr<LineReader>, std::string> open_line_reader(const std::string& path) {
  const int descriptor = open_retrying(path, O_RDONLY | O_CLOEXEC, 0);
  if (descriptor < 0) return std::unexpected(failure("cannot open", path, errno));
  return std::make_unique<LineReader>(descriptor);
}

std::expected<void, std::string> truncate_file(const std::string& path, std::uint64_t length) {
  if (length > static_cast<std::uint64_t>(INT64_MAX)) {
    return std::unexpected(failure("cannot truncate", path, EINVAL));
  }
  if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0) {
    return std::unexpected(failure("cannot truncate", path, errno));
  }
  return {};
}

std::expected<bool, std::string> path_exists(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return std::unexpected(failure("cannot check", path, errno));
}

std::expected<void, std::string> make_directory(const std::string& path,
                                                const MakeDirectoryOptions& options) {
  const mode_t mode = options.mode.value_or(default_directory_mode);
  if (!options.recursive) {
    if (::mkdir(path.c_str(), mode) != 0) {
      return std::unexpected(failure("cannot create directory", path, errno));
    }
    return {};
  }
  // Each missing level in turn, so that each gets the mode; levels that exist are left alone.
  std::filesystem::path whole(path);
  std::filesystem::path built;
  for (const auto& component : whole) {
    built /= component;
    if (component == "/" || component.empty()) continue;
    if (::mkdir(built.c_str(), mode) == 0) continue;
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(built.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    return std::unexpected(failure("cannot create directory", built.string(), error));
  }
  return {};
}

std::expected<std::vector<DirectoryEntry>, std::string> list_directory(const std::string& path) {
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return std::unexpected(failure("cannot read directory", path, errno));
  std::vector<DirectoryEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(directory);
    if (found == nullptr) break;
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry{.name = name};
    struct stat info {};
    if (::fstatat(::dirfd(directory), found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.is_directory = S_ISDIR(info.st_mode);
      entry.is_file = S_ISREG(info.st_mode);
      entry.is_symlink = S_ISLNK(info.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  const int error = errno;
  ::closedir(directory);
  if (error != 0) return std::unexpected(failure("cannot read directory", path, error));
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

std::expected<void, std::string> remove_path(const std::string& path, bool recursive) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return std::unexpected(failure("cannot remove", path, errno));
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(failure("cannot remove", path, errno));
    return {};
  }
  if (!recursive) {
    if (::rmdir(path.c_str()) != 0) return std::unexpected(failure("cannot remove", path, errno));
    return {};
  }
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) return std::unexpected(failure("cannot remove", path, error.value()));
  return {};
}

std::expected<void, std::string> rename_path(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return std::unexpected(failure("cannot rename", from, errno) + " (to " + to + ")");
  }
  return {};
}

std::expected<void, std::string> copy_file(const std::string& from, const std::string& to) {
  DescriptorGuard source(open_retrying(from, O_RDONLY | O_CLOEXEC, 0));
  if (source.get() < 0) return std::unexpected(failure("cannot open", from, errno));
  struct stat source_info {};
  if (::fstat(source.get(), &source_info) != 0) {
    return std::unexpected(failure("cannot read", from, errno));
  }
  if (S_ISDIR(source_info.st_mode)) return std::unexpected(failure("cannot copy", from, EISDIR));
  // Opening the target for writing truncates it: copying a file onto itself would empty it.
  struct stat target_info {};
  if (::stat(to.c_str(), &target_info) == 0 && target_info.st_dev == source_info.st_dev &&
      target_info.st_ino == source_info.st_ino) {
    return std::unexpected("cannot copy " + from + " onto itself");
  }
  DescriptorGuard target(
      open_retrying(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, source_info.st_mode & 07777));
  if (target.get() < 0) return std::unexpected(failure("cannot open", to, errno));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(source.get(), chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure("cannot read", from, errno));
    }
    if (count == 0) break;
    if (const int error = write_all(target.get(), {chunk, static_cast<std::size_t>(count)});
        error != 0) {
      return std::unexpected(failure("cannot write", to, error));
    }
  }
  ::fchmod(target.get(), source_info.st_mode & 07777);
  if (const int error = close_checked(target); error != 0) {
    return std::unexpected(failure("cannot write", to, error));
  }
  return {};
}

}  // namespace korvane::services::fs
