// The steps of the installer command, each in a file of its own (installer_*.cpp).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace korvane::app::installer {

// The operating system's text for an error number, then " (os error N)".
std::string system_error_text(int error_number);

// `signature` without the Unicode White_Space characters at either end.
std::string_view trim_white_space(std::string_view signature);

// The temporary directory (TMPDIR unchanged when set, else "/tmp") joined with `safe_name`
// by exactly one "/".
std::string installer_path(std::string_view safe_name);

// A read-only descriptor of the installer file as it was written, closed with this object. It
// stands for the file itself, not its name: whatever is renamed onto the name afterwards, this
// is still the file that holds the verified bytes.
class WrittenInstaller {
 public:
  explicit WrittenInstaller(int descriptor) : descriptor_(descriptor) {}
  WrittenInstaller(WrittenInstaller&& other) noexcept;
  WrittenInstaller& operator=(WrittenInstaller&&) = delete;
  ~WrittenInstaller();
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

// Creates or truncates the file without following a symbolic link, writes `body` whole and
// sets the mode to exactly 0755. No descriptor that may write to the file stays open.
std::expected<WrittenInstaller, std::string> write_installer_file(
    const std::string& path, std::span<const std::uint8_t> body);

// Starts `installer` as a program named `path`, with no arguments, detached: never waited for,
// no zombie, and it keeps running when the host exits. Fails when it cannot be executed.
std::expected<void, std::string> start_installer(const std::string& path,
                                                 const WrittenInstaller& installer);

}  // namespace korvane::app::installer
