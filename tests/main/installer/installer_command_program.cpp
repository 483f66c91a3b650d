// Runs the installer command once, as the page's call would, for tests that need it in a process
// of its own (a process-id namespace with settings of its own, for one). Exits 0 once the
// installer has been started, else 1 with the command's error text on standard error.
// Usage: installer_command_program <url> <file name> <signature, base64> <public key, base64>

#include <cstdio>

#include "src/main/download_and_run_installer.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <url> <file name> <signature> <public key>\n", argv[0]);
    return 2;
  }
  const auto result = korvane::app::download_and_run_installer(
      argv[1], argv[2], argv[3], korvane::app::InstallerSetup{.updater_public_key = argv[4]});
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  return 0;
}
