// Runs the installer command once, as the page's call would, and reports on standard output the
// process's resident memory just before the call and its peak after it, in KiB: "<before> <peak>".
// Usage: installer_bench_program <url> <file name> <signature, base64> <public key, base64>
// The installer lands in TMPDIR and is started there.

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "src/main/download_and_run_installer.h"

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <url> <file name> <signature> <public key>\n", argv[0]);
    return 2;
  }
  const long before = status_kib("VmRSS");
  const auto result = korvane::app::download_and_run_installer(
      argv[1], argv[2], argv[3], korvane::app::InstallerSetup{.updater_public_key = argv[4]});
  const long peak = status_kib("VmHWM");
  if (!result) {
    std::fprintf(stderr, "installer command failed: %s\n", result.error().c_str());
    return 1;
  }
  std::printf("%ld %ld\n", before, peak);
  return 0;
}
