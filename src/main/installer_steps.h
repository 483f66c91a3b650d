// The steps of the installer command, each in a file of its own (installer_*.cpp).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::app::installer {

// The operating system's text for an error number, then " (os error N)".
std::string system_error_text(int error_number);

struct Utf8Character {
  char32_t code_point;
  std::size_t size;  // in bytes
};

// The character at the start (or the end) of `text`, when that is a well-formed UTF-8 sequence.
std::optional<Utf8Character> first_utf8_character(std::string_view text);
std::optional<Utf8Character> last_utf8_character(std::string_view text);
bool is_utf8(std::string_view text);

// `signature` without the Unicode White_Space characters at either end.
std::string_view trim_white_space(std::string_view signature);

// The temporary directory (TMPDIR unchanged when set, else "/tmp") joined with `safe_name`
// by exactly one "/".
std::string installer_path(std::string_view safe_name);

// Decodes the updater key and the signature and checks `body` against them, prehashed
// signatures only. Fails with the prefixed text the page is shown.
std::expected<void, std::string> verify_installer(std::span<const std::uint8_t> body,
                                                  std::string_view updater_public_key_base64,
                                                  std::string_view signature_base64);

// Creates or truncates the file without following a symbolic link, writes `body` whole and
// sets the mode to exactly 0755.
std::expected<void, std::string> write_installer_file(const std::string& path,
                                                      std::span<const std::uint8_t> body);

// Starts the program at `path` with no arguments, detached: never waited for, no zombie, and
// it keeps running when the host exits. Fails when the program cannot be executed.
std::expected<void, std::string> start_installer(const std::string& path);

}  // namespace korvane::app::installer
