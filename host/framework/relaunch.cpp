#include "host/framework/relaunch.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/framework/program_file.h"

namespace korvane::framework::detail {
namespace {

// The process's own arguments, as the kernel keeps them.
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::string current;
  for (char c : text) {
    if (c == '\0') {
      arguments.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) arguments.push_back(std::move(current));
  return arguments;
}

// Libraries leave descriptors open across exec (the engine's /dev/urandom, for one); each run
// would add its own. Marked rather than closed: other threads still use them until the exec.
void keep_descriptors_from_next_run() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  DIR* open_descriptors = opendir("/proc/self/fd");
  if (open_descriptors == nullptr) return;
  const int own = dirfd(open_descriptors);
  while (const dirent* entry = readdir(open_descriptors)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || end == entry->d_name || fd <= 2 || fd == own) continue;
    const int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  closedir(open_descriptors);
}

}  // namespace

void relaunch() {
  // Without a path from start-up (the file was already replaced then), the running image is
  // all there is to start.
  const std::string& program = program_file();
  const std::string file = program.empty() ? "/proc/self/exe" : program;
  std::vector<std::string> arguments = own_arguments();
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  keep_descriptors_from_next_run();
  execv(file.c_str(), argv.data());
}

}  // namespace korvane::framework::detail
