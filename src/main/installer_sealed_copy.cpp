#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "src/main/installer_steps.h"

// Older C library headers do not know the flag (Linux 6.3).
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

namespace korvane::app::installer {
namespace {

// The copy fills a huge page at a time, and the buffer's memory is given back in whole huge
// pages, the unit in which a large body may be backed.
constexpr std::size_t kCopyPiece = std::size_t{2} << 20;

// The most of a name the system keeps for an in-memory file.
constexpr std::size_t kNameLimit = 249;

constexpr unsigned kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// A new in-memory file open for writing, or -1 with errno set.
int create_memory_file(std::string_view name) {
  const std::string shown(name.substr(0, std::min(name.size(), kNameLimit)));
  constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  // Where the system makes in-memory files non-executable unless asked, MFD_EXEC asks; a system
  // that does not know the flag refuses it as invalid, and its in-memory files are executable.
  const int fd = ::memfd_create(shown.c_str(), kFlags | MFD_EXEC);
  if (fd >= 0 || errno != EINVAL) return fd;
  return ::memfd_create(shown.c_str(), kFlags);
}

// Refusals of a system that keeps programs from running out of memory (vm.memfd_noexec set to
// 2 refuses MFD_EXEC with EACCES) or that has no in-memory files for us at all.
bool refuses_programs_in_memory(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == ENOSYS;
}

// Writes `body` to `fd` and gives back the buffer's memory behind what has been written, so
// that the buffer and the copy are not both held whole even for a moment. The bytes given back
// read as zeros afterwards; nothing reads them.
bool copy_giving_back(int fd, std::vector<std::uint8_t>& body) {
  const auto start = reinterpret_cast<std::uintptr_t>(body.data());
  std::uintptr_t given_back = (start + kCopyPiece - 1) & ~std::uintptr_t{kCopyPiece - 1};
  for (std::size_t offset = 0; offset < body.size(); offset += kCopyPiece) {
    const std::size_t length = std::min(kCopyPiece, body.size() - offset);
    if (!write_whole(fd, std::span(body).subspan(offset, length))) return false;
    const std::uintptr_t copied = (start + offset + length) & ~std::uintptr_t{kCopyPiece - 1};
    if (copied > given_back) {
      ::madvise(reinterpret_cast<void*>(given_back), copied - given_back, MADV_DONTNEED);
      given_back = copied;
    }
  }
  return true;
}

}  // namespace

std::expected<std::optional<InstallerDescriptor>, std::string> seal_installer_copy(
    std::string_view name, std::vector<std::uint8_t>& body) {
  const int fd = create_memory_file(name);
  if (fd < 0) {
    if (refuses_programs_in_memory(errno)) return std::nullopt;
    return std::unexpected(system_error_text(errno));
  }
  const InstallerDescriptor writable(fd);  // closes on return
  if (!copy_giving_back(fd, body) || ::fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  // The copy takes the buffer's place.
  std::vector<std::uint8_t>().swap(body);
  // What is handed on is read-only.
  auto sealed = InstallerDescriptor::read_only_of(fd);
  if (!sealed) return std::unexpected(system_error_text(sealed.error()));
  return std::optional(std::move(*sealed));
}

}  // namespace korvane::app::installer
