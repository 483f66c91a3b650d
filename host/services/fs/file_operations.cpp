/*
 * Carries out the file service's work on paths that already passed the scope. Most operations
 * reach their entry through locate or open_located, act through descriptors, and report failures
 * as "<what> <path>: <system text>". OpenFile and LineReader keep a descriptor for later calls,
 * and each call locks a mutex so concurrent calls do not interleave. Removal recurses through
 * directory descriptors without following links. Recursive directory creation walks down from the
 * root and creates each missing level.
 */
#include "host/services/fs/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/services/fs/descriptor.h"
#include "host/services/fs/entry_location.h"
#include "host/system/os_error.h"

namespace korvane::services::fs {
namespace {

// These modes are asked of the system, and the process umask still clears bits from them.
constexpr mode_t default_file_mode = 0666;
constexpr mode_t default_directory_mode = 0777;

std::string failure(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + system::os_error_text(error);
}

// 0 on success, else the error number.
int write_all(int descriptor, std::span<const std::uint8_t> data) {
  // Loops over short writes and interrupted writes until every byte is out, or a real error stops
  // it.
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

// Reads to the end, `reported_size` bytes or more or fewer; 0 on success, else the error number.
int read_all(int descriptor, off_t reported_size, Bytes& into) {
  // The size is only a reservation hint. Files reporting 0, as /proc files do, are still read
  // until read returns 0.
  if (reported_size > 0) into.reserve(static_cast<std::size_t>(reported_size));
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

// The holder is emptied first, so the descriptor is never closed a second time whatever close
// answers.
int close_checked(Descriptor& descriptor) { return ::close(descriptor.release()) == 0 ? 0 : errno; }

std::string_view kind_of_file(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a file of another kind";
}

// Reading to the end is for regular files: a device, a FIFO or a socket may never end, and the
// whole content is held in memory. The files of /proc are regular, whatever size they report.
// Answers the file's status.
std::expected<struct stat, std::string> regular_file_status(int descriptor, std::string_view what,
                                                            const std::string& path) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return std::unexpected(failure(what, path, errno));
  if (S_ISREG(info.st_mode)) return info;
  // A directory is reported as EISDIR, so the text reads like the system's own message.
  if (S_ISDIR(info.st_mode)) return std::unexpected(failure(what, path, EISDIR));
  return std::unexpected(std::string(what) + " " + path + ": not a regular file but " +
                         std::string(kind_of_file(info.st_mode)));
}

// Declared ahead because empty_directory and remove_entry call each other.
int remove_entry(int folder, const std::string& name, const std::string& name_as_named,
                 bool recursive);

// Removes what the directory `name` of `folder` holds, through a descriptor of that directory:
// a rename meanwhile cannot lead the removal out of it. 0 on success, else the error number.
int empty_directory(int folder, const std::string& name) {
  // Opened readable rather than O_PATH because fdopendir needs to read it. O_NOFOLLOW refuses a
  // directory that has become a link.
  const int descriptor =
      ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return errno;
  DIR* directory = ::fdopendir(descriptor);
  if (directory == nullptr) {
    const int error = errno;
    ::close(descriptor);
    return error;
  }
  int error = 0;
  for (;;) {
    // errno is cleared so that a null result can be told apart: end of directory when errno is 0,
    // a read error otherwise.
    errno = 0;
    const dirent* found = ::readdir(directory);
    if (found == nullptr) {
      error = errno;
      break;
    }
    const std::string child = found->d_name;
    if (child == "." || child == "..") continue;
    // Children are named relative to this directory's descriptor, have no trailing "/", and are
    // always removed recursively.
    error = remove_entry(::dirfd(directory), child, child, true);
    if (error == ENOENT) error = 0;  // gone meanwhile
    if (error != 0) break;
  }
  ::closedir(directory);
  return error;
}

// Removes the entry `name` of `folder` without following a link, at any depth: a link goes
// itself, a directory after what it holds when `recursive`. `name_as_named` is the name for the
// removing call (with the caller's trailing "/"). 0 on success, else the error number.
int remove_entry(int folder, const std::string& name, const std::string& name_as_named,
                 bool recursive) {
  struct stat info {};
  // AT_SYMLINK_NOFOLLOW makes a link to a directory count as a link, so it is unlinked itself and
  // never descended into.
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) {
    // With a trailing "/" in name_as_named, unlinkat refuses a non-directory instead of removing
    // it.
    return ::unlinkat(folder, name_as_named.c_str(), 0) == 0 ? 0 : errno;
  }
  if (recursive) {
    if (const int error = empty_directory(folder, name); error != 0) return error;
  }
  // Without `recursive`, the system refuses a directory that still holds entries.
  return ::unlinkat(folder, name_as_named.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

// OpenFile holds a raw descriptor number and closes it once, here.
OpenFile::~OpenFile() { ::close(descriptor_); }

// On success every byte was written, so the full size is answered. On failure some bytes may
// already be in the file.
std::expected<std::uint64_t, std::string> OpenFile::write(std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (const int error = write_all(descriptor_, data); error != 0) {
    return std::unexpected("cannot write to the file: " + system::os_error_text(error));
  }
  return data.size();
}

std::expected<void, std::string> OpenFile::truncate(std::uint64_t length) {
  std::lock_guard lock(mutex_);
  // off_t is signed, so a length above INT64_MAX, such as 2^63, is refused with EINVAL instead of
  // being cast.
  if (length > static_cast<std::uint64_t>(INT64_MAX) ||
      ::ftruncate(descriptor_, static_cast<off_t>(length)) != 0) {
    const int error = length > static_cast<std::uint64_t>(INT64_MAX) ? EINVAL : errno;
    return std::unexpected("cannot truncate the file: " + system::os_error_text(error));
  }
  return {};
}

LineReader::~LineReader() { ::close(descriptor_); }

// Returns each line without its '\n' and without one trailing '\r'. At the end of the file, a last
// unterminated piece is returned, then no line. For example, "a\r\nb" gives "a", "b", then
// nothing. A file ending in "\n" gives no extra empty line.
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
    // A read of 0 bytes marks the end. The loop then runs once more so the remaining text is
    // returned before no line is.
    if (count == 0) {
      at_end_ = true;
    } else {
      buffer_.append(chunk, static_cast<std::size_t>(count));
    }
  }
}

std::expected<Bytes, std::string> read_whole_file(const CheckedPath& path) {
  // Only regular files are read whole, as checked just below.
  auto file = open_located(path, O_RDONLY);
  if (!file) return std::unexpected(failure("cannot open", path.named, file.error()));
  const auto status = regular_file_status(file->get(), "cannot read", path.named);
  if (!status) return std::unexpected(status.error());
  Bytes content;
  if (const int error = read_all(file->get(), status->st_size, content); error != 0) {
    return std::unexpected(failure("cannot read", path.named, error));
  }
  return content;
}

std::expected<void, std::string> write_whole_file(const CheckedPath& path,
                                                  std::span<const std::uint8_t> data,
                                                  const WriteOptions& options) {
  // write_flags turns the options into open flags, and the mode matters only when the file is
  // created.
  auto file = open_located(path, write_flags(options), options.mode.value_or(default_file_mode));
  if (!file) return std::unexpected(failure("cannot open", path.named, file.error()));
  if (const int error = write_all(file->get(), data); error != 0) {
    return std::unexpected(failure("cannot write", path.named, error));
  }
  // A failing close can be the first report of a failed write (a full disk on some file systems).
  if (const int error = close_checked(*file); error != 0) {
    return std::unexpected(failure("cannot write", path.named, error));
  }
  return {};
}

std::expected<std::unique_ptr<OpenFile>, std::string> open_file(const CheckedPath& path,
                                                                const OpenOptions& options) {
  auto flags = open_flags(options);
  // open_flags may refuse a combination of options before anything is opened.
  if (!flags) return std::unexpected(flags.error());
  auto file = open_located(path, *flags, options.mode.value_or(default_file_mode));
  if (!file) return std::unexpected(failure("cannot open", path.named, file.error()));
  // OpenFile takes the descriptor over and closes it in its destructor.
  return std::make_unique<OpenFile>(file->release());
}

std::expected<std::unique_ptr<LineReader>, std::string> open_line_reader(const CheckedPath& path) {
  auto file = open_located(path, O_RDONLY);
  if (!file) return std::unexpected(failure("cannot open", path.named, file.error()));
  if (auto status = regular_file_status(file->get(), "cannot read", path.named); !status) {
    return std::unexpected(status.error());
  }
  return std::make_unique<LineReader>(file->release());
}

std::expected<void, std::string> truncate_file(const CheckedPath& path, std::uint64_t length) {
  // The length is checked before opening, so no file is touched for an out-of-range length.
  if (length > static_cast<std::uint64_t>(INT64_MAX)) {
    return std::unexpected(failure("cannot truncate", path.named, EINVAL));
  }
  auto file = open_located(path, O_WRONLY);
  if (!file) return std::unexpected(failure("cannot truncate", path.named, file.error()));
  // What truncate(2) refuses: only a regular file has a length to set.
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) {
    return std::unexpected(failure("cannot truncate", path.named, errno));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(failure("cannot truncate", path.named, EINVAL));
  }
  if (::ftruncate(file->get(), static_cast<off_t>(length)) != 0) {
    return std::unexpected(failure("cannot truncate", path.named, errno));
  }
  return {};
}

std::expected<bool, std::string> path_exists(const CheckedPath& path) {
  // ENOTDIR counts as missing: "/file.txt/x" is simply not there. Other errors, such as ELOOP from
  // a folder that became a link, are reported.
  const auto missing = [](int error) { return error == ENOENT || error == ENOTDIR; };
  auto location = locate(path);
  if (!location) {
    if (missing(location.error())) return false;
    return std::unexpected(failure("cannot check", path.named, location.error()));
  }
  struct stat info {};
  if (::fstatat(location->folder.get(), location->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (missing(errno)) return false;
    return std::unexpected(failure("cannot check", path.named, errno));
  }
  // A directory-only path exists only as a directory. "/x/" answers false when x is a file, and
  // also when x is a link, since the entry is not followed.
  return !path.directory_only || S_ISDIR(info.st_mode);
}

std::expected<void, std::string> make_directory(const CheckedPath& path,
                                                const MakeDirectoryOptions& options) {
  const mode_t mode = options.mode.value_or(default_directory_mode);
  const auto refused = [&path](int error) {
    return std::unexpected(failure("cannot create directory", path.named, error));
  };
  // name_as_named keeps the caller's trailing "/", which mkdirat accepts.
  if (!options.recursive) {
    auto location = locate(path);
    if (!location) return refused(location.error());
    if (::mkdirat(location->folder.get(), location->name_as_named.c_str(), mode) != 0) {
      return refused(errno);
    }
    return {};
  }
  // Each missing level in turn, so that each gets the mode; levels that exist are left alone.
  const std::vector<std::string> names = names_below_root(path.judged);
  auto folder = open_root_folder();
  if (!folder) return refused(folder.error());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const char* name = names[i].c_str();
    if (i + 1 == names.size()) {
      // The last level is never entered: a directory there, or a link to one, is left as it is.
      if (::mkdirat(folder->get(), name, mode) == 0) return {};
      const int error = errno;
      struct stat info {};
      // EEXIST is accepted only when the entry, followed through links, is a directory. An
      // existing file is refused.
      if (error == EEXIST && ::fstatat(folder->get(), name, &info, 0) == 0 &&
          S_ISDIR(info.st_mode)) {
        return {};
      }
      return refused(error);
    }
    auto next = open_folder_in(folder->get(), names[i]);
    // A missing level is created and then opened again. EEXIST is tolerated when another creator
    // made it meanwhile, and reopening through open_folder_in still refuses a link.
    if (!next && next.error() == ENOENT) {
      if (::mkdirat(folder->get(), name, mode) != 0 && errno != EEXIST) return refused(errno);
      next = open_folder_in(folder->get(), names[i]);
    }
    if (!next) return refused(next.error());
    folder = std::move(next);
  }
  // Reached only when there are no names, which is the root path.
  return {};  // the root
}

std::expected<std::vector<DirectoryEntry>, std::string> list_directory(const CheckedPath& path) {
  auto opened = open_located(path, O_RDONLY | O_DIRECTORY);
  if (!opened) return std::unexpected(failure("cannot read directory", path.named, opened.error()));
  // fdopendir takes over the descriptor only on success, so it is released after that. On failure,
  // `opened` still closes it.
  DIR* directory = ::fdopendir(opened->get());
  if (directory == nullptr) {
    return std::unexpected(failure("cannot read directory", path.named, errno));
  }
  opened->release();
  std::vector<DirectoryEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(directory);
    if (found == nullptr) break;
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry{.name = name};
    struct stat info {};
    // If fstatat fails, the entry keeps the flags it was built with. A link is reported as a link
    // and never followed.
    if (::fstatat(::dirfd(directory), found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.is_directory = S_ISDIR(info.st_mode);
      entry.is_file = S_ISREG(info.st_mode);
      entry.is_symlink = S_ISLNK(info.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  // errno is cleared before each readdir, so this is readdir's own value and not one left by
  // fstatat.
  const int error = errno;
  ::closedir(directory);
  if (error != 0) return std::unexpected(failure("cannot read directory", path.named, error));
  // Sorted by byte order of the names, because readdir returns them in no set order.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

std::expected<void, std::string> remove_path(const CheckedPath& path, bool recursive) {
  auto location = locate(path);
  if (!location) return std::unexpected(failure("cannot remove", path.named, location.error()));
  // Uses the bare name for the stat and name_as_named for the unlink, so a trailing "/" still
  // demands a directory.
  if (const int error =
          remove_entry(location->folder.get(), location->name, location->name_as_named, recursive);
      error != 0) {
    return std::unexpected(failure("cannot remove", path.named, error));
  }
  return {};
}

std::expected<void, std::string> rename_path(const CheckedPath& from, const CheckedPath& to) {
  const auto refused = [&](int error) {
    // For example: "cannot rename /a: <system text> (to /b)".
    return std::unexpected(failure("cannot rename", from.named, error) + " (to " + to.named + ")");
  };
  auto source = locate(from);
  if (!source) return refused(source.error());
  auto target = locate(to);
  if (!target) return refused(target.error());
  // Both names are taken relative to their folder descriptors, and a trailing "/" on either makes
  // renameat demand a directory.
  if (::renameat(source->folder.get(), source->name_as_named.c_str(), target->folder.get(),
                 target->name_as_named.c_str()) != 0) {
    return refused(errno);
  }
  return {};
}

std::expected<void, std::string> copy_file(const CheckedPath& from, const CheckedPath& to) {
  auto source = open_located(from, O_RDONLY);
  if (!source) return std::unexpected(failure("cannot open", from.named, source.error()));
  const auto source_status = regular_file_status(source->get(), "cannot copy", from.named);
  if (!source_status) return std::unexpected(source_status.error());
  const struct stat& source_info = *source_status;
  // The target is emptied only once it is known not to be the source itself.
  auto target = open_located(to, O_WRONLY | O_CREAT, source_info.st_mode & 07777);
  if (!target) return std::unexpected(failure("cannot open", to.named, target.error()));
  struct stat target_info {};
  if (::fstat(target->get(), &target_info) != 0) {
    return std::unexpected(failure("cannot write", to.named, errno));
  }
  // Same device and inode means the same file, reached through the same path or a hard link.
  // Truncating it would destroy the source.
  if (target_info.st_dev == source_info.st_dev && target_info.st_ino == source_info.st_ino) {
    return std::unexpected("cannot copy " + from.named + " onto itself");
  }
  // Only a regular target is emptied first. Other kinds of target just receive the bytes.
  if (S_ISREG(target_info.st_mode) && ::ftruncate(target->get(), 0) != 0) {
    return std::unexpected(failure("cannot write", to.named, errno));
  }
  // The source is copied in 64 KiB chunks, retrying interrupted reads, until read returns 0.
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(source->get(), chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure("cannot read", from.named, errno));
    }
    if (count == 0) break;
    if (const int error = write_all(target->get(), {chunk, static_cast<std::size_t>(count)});
        error != 0) {
      return std::unexpected(failure("cannot write", to.named, error));
    }
  }
  ::fchmod(target->get(), source_info.st_mode & 07777);
  if (const int error = close_checked(*target); error != 0) {
    return std::unexpected(failure("cannot write", to.named, error));
  }
  return {};
}

}  // namespace korvane::services::fs
