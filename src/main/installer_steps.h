// The steps of the installer command, each in a file of its own (installer_*.cpp).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::app::installer {

// The operating system's text for an error number, then " (os error N)".
std::string system_error_text(int error_number);

// `signature` without the Unicode White_Space characters at either end.
std::string_view trim_white_space(std::string_view signature);

// The temporary directory (TMPDIR unchanged when set, else "/tmp") joined with `safe_name`
// by exactly one "/".
std::string installer_path(std::string_view safe_name);

// A descriptor of an installer's bytes, closed with this object: of the file as it was written,
// or of its sealed copy in memory; those the steps hand on are read-only. It stands for the file
// itself, not for a name: whatever is renamed onto the name afterwards, this is still the file it
// was opened on.
class InstallerDescriptor {
 public:
  explicit InstallerDescriptor(int descriptor) : descriptor_(descriptor) {}
  InstallerDescriptor(InstallerDescriptor&& other) noexcept;
  InstallerDescriptor& operator=(InstallerDescriptor&&) = delete;
  ~InstallerDescriptor();
  int descriptor() const { return descriptor_; }

  // A read-only descriptor of the very file that `descriptor` is open on, through the
  // descriptor's own entry in /proc, whatever its name now stands for. Fails with the error
  // number.
  static std::expected<InstallerDescriptor, int> read_only_of(int descriptor);

 private:
  int descriptor_;
};

// Writes all of `bytes` to `fd`, a megabyte at a time. On failure errno tells why.
bool write_whole(int fd, std::span<const std::uint8_t> bytes);

// Creates or truncates the file without following a symbolic link, writes `body` whole and
// sets the mode to exactly 0755. No descriptor that may write to the file stays open.
std::expected<InstallerDescriptor, std::string> write_installer_file(
    const std::string& path, std::span<const std::uint8_t> body);

// Copies `body` into a file of its own in memory, named `name` where the system shows it, and
// seals it: from then on nobody, this process included, can change, grow or shrink it. The
// buffer's memory is given back as the copy fills, so the two are never held whole at once, and
// the emptied buffer is released. No value, and `body` untouched, where the system does not let
// programs run from memory.
std::expected<std::optional<InstallerDescriptor>, std::string> seal_installer_copy(
    std::string_view name, std::vector<std::uint8_t>& body);

// Copies `body` into a file in `folder` that has no name and can never be given one, so that
// nothing that goes by names (the page's file access among them) reaches it; the copy for a
// system that runs no program from memory. Only the read-only descriptor stays open. No value
// where the folder's file system has no such files.
std::expected<std::optional<InstallerDescriptor>, std::string> write_unnamed_installer_copy(
    const std::string& folder, std::span<const std::uint8_t> body);

// Starts the installer as a program named `path`, with no arguments, detached: never waited for,
// no zombie, and it keeps running when the host exits. It runs from `copy` where there is one
// and the system lets it, else from `written`. Fails, as starting the file at `path` would, when
// the system refuses to execute the written file (a temporary directory mounted noexec, for
// one) or the installer itself.
std::expected<void, std::string> start_installer(const std::string& path,
                                                 const InstallerDescriptor& written,
                                                 const std::optional<InstallerDescriptor>& copy);

}  // namespace korvane::app::installer
