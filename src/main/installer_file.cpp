#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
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

}  // namespace

bool write_whole(int fd, std::span<const std::uint8_t> bytes) {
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

std::expected<InstallerDescriptor, std::string> write_installer_file(
    const std::string& path, std::span<const std::uint8_t> body) {
  // The name in a shared temporary directory is predictable: never follow a symbolic link that
  // someone else put there, or we would overwrite (and make executable) whatever it points at.
  // An existing regular file of ours is still truncated and written over.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return system_error(errno);

  int failure = 0;
  struct stat attributes {};
  std::optional<InstallerDescriptor> readable;
  if (!write_whole(fd, body)) {
    failure = errno;
  } else if (::fstat(fd, &attributes) != 0 || ::fchmod(fd, 0755) != 0) {
    // Through the descriptor, so the bits land on the file we wrote, whatever happens to the
    // name meanwhile; an exact mode, so neither the umask nor an older file's bits remain.
    failure = errno;
  } else if (auto opened = InstallerDescriptor::read_only_of(fd); !opened) {
    // Anyone who may write in the directory can rename something else onto the name: what is
    // checked and, at need, started later is this very file.
    failure = opened.error();
  } else {
    readable.emplace(std::move(*opened));
  }
  if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure != 0) return system_error(failure);
  return std::move(*readable);
}

}  // namespace korvane::app::installer
