// A compiled installer for the tests. It appends one line to the file that KORVANE_MARK_FILE
// names: "verified", followed by " fd N" for every descriptor it was started with beyond the
// standard streams, and, when KORVANE_MARK_ORIGIN is set, by " argv0 NAME exe FILE": the name
// it was started under and the file the system runs it from.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int, char** argv) {
  const char* mark_file = std::getenv("KORVANE_MARK_FILE");
  if (mark_file == nullptr) return 2;
  std::string line = "verified";
  if (DIR* descriptors = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(descriptors)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd > 2 && fd != dirfd(descriptors)) line += " fd " + std::string(entry->d_name);
    }
    closedir(descriptors);
  }
  if (std::getenv("KORVANE_MARK_ORIGIN") != nullptr) {
    std::error_code ignored;
    line += " argv0 " + std::string(argv[0]) + " exe " +
            std::filesystem::read_symlink("/proc/self/exe", ignored).string();
  }
  line += '\n';
  const int out = open(mark_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (out < 0) return 3;
  const bool written = write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(out);
  return written ? 0 : 4;
}
