#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "src/main/installer_steps.h"

namespace korvane::app::installer {
namespace {

// How a file system, or a system older than files without a name, says it has none.
bool has_no_unnamed_files(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

}  // namespace

std::expected<std::optional<InstallerDescriptor>, std::string> write_unnamed_installer_copy(
    const std::string& folder, std::span<const std::uint8_t> body) {
  // O_EXCL: the file can never be given a name afterwards, not even through /proc.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) {
    if (has_no_unnamed_files(errno)) return std::nullopt;
    return std::unexpected(system_error_text(errno));
  }
  // Closes on return: the system runs no file that is still open for writing.
  const InstallerDescriptor writable(fd);
  // An exact mode, whatever the file-creation mask took away: this user alone may run it.
  if (!write_whole(fd, body) || ::fchmod(fd, 0700) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  auto readable = InstallerDescriptor::read_only_of(fd);
  if (!readable) return std::unexpected(system_error_text(readable.error()));
  return std::optional(std::move(*readable));
}

}  // namespace korvane::app::installer
