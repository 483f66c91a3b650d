#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "src/main/installer_steps.h"

namespace korvane::app::installer {
namespace {

// Written in pieces: one write of a hundred megabytes into the page cache is slower, and its
// time varies more, than the same bytes a megabyte at a time.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

std::unexpected<std::string> system_error(int error_number) {
  return std::unexpected(system_error_text(error_number));
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), kWriteChunk));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

WrittenInstaller::WrittenInstaller(WrittenInstaller&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

WrittenInstaller::~WrittenInstaller() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<WrittenInstaller, std::string> write_installer_file(
    const std::string& path, std::span<const std::uint8_t> body) {
  // The name in a shared temporary directory is predictable: never follow a symbolic link that
  // someone else put there, or we would overwrite (and make executable) whatever it points at.
  // An existing regular file of ours is still truncated and written over.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return system_error(errno);

  int failure = 0;
  struct stat attributes {};
  int readable = -1;
  if (!write_all(fd, body)) {
    failure = errno;
  } else if (::fstat(fd, &attributes) != 0 || ::fchmod(fd, 0755) != 0) {
    // Through the descriptor, so the bits land on the file we wrote, whatever happens to the
    // name meanwhile; an exact mode, so neither the umask nor an older file's bits remain.
    failure = errno;
  } else {
    // The program is started from a descriptor of this very file, never by its name, which
    // anyone who may write in the directory can rename something else onto. Opening the
    // descriptor's own entry in /proc reaches the file itself, and read-only: a descriptor
    // open for writing would make the system refuse to execute the file.
    const std::string same_file = "/proc/self/fd/" + std::to_string(fd);
    readable = ::open(same_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (readable < 0) failure = errno;
  }
  WrittenInstaller installer(readable);
  if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure != 0) return system_error(failure);
  return installer;
}

}  // namespace korvane::app::installer
