#include "src/main/download_and_run_installer.h"

namespace korvane::app {

std::string sanitize_installer_file_name(std::string_view name) {
  // Every byte of a multi-byte UTF-8 character is 0x80 or above, so filtering bytes drops
  // whole non-ASCII characters, exactly as walking the characters would.
  std::string safe;
  for (const char c : name) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_';
    if (kept) safe += c;
  }
  return safe;
}

}  // namespace korvane::app
