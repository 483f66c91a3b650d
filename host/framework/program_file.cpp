#include "host/framework/program_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace korvane::framework::detail {
namespace {

constexpr const char* kRunningImage = "/proc/self/exe";

std::string read_running_image_link() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink(kRunningImage, buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

// stat() of /proc/self/exe reaches the image itself even after its name is gone.
bool names_running_image(const std::string& path) {
  struct stat named {};
  struct stat running {};
  if (stat(path.c_str(), &named) != 0 || stat(kRunningImage, &running) != 0) return false;
  return named.st_dev == running.st_dev && named.st_ino == running.st_ino;
}

// Only a path that is absolute and still names the running image counts: once the file is replaced
// or deleted, the link's text (with the kernel's " (deleted)" mark) names some other file or none.
std::string resolve_program_file() {
  const std::string link = read_running_image_link();
  if (link.empty() || link.front() != '/' || !names_running_image(link)) return {};
  return link;
}

// Taken during static initialisation: the package tool may replace the file by rename at any
// moment after start-up, and the link then names the old, deleted image.
const std::string kProgramFile = resolve_program_file();

}  // namespace

const std::string& program_file() { return kProgramFile; }

}  // namespace korvane::framework::detail
