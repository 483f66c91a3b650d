#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "src/main/installer_steps.h"

namespace korvane::app::installer {

InstallerDescriptor::InstallerDescriptor(InstallerDescriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

InstallerDescriptor::~InstallerDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<InstallerDescriptor, int> InstallerDescriptor::read_only_of(int descriptor) {
  // Opening the descriptor's entry in /proc reaches the file itself, even one that has no name.
  // Read-only: while a descriptor open for writing remains, the system refuses to execute it.
  const std::string same_file = "/proc/self/fd/" + std::to_string(descriptor);
  const int readable = ::open(same_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (readable < 0) return std::unexpected(errno);
  return InstallerDescriptor(readable);
}

}  // namespace korvane::app::installer
