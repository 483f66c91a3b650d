/*
 * Places a downloaded package in a fresh private folder that the page's file grant cannot reach,
 * and removes it again when done. create tries each candidate place in turn: it makes a 0700
 * folder with a random suffix, holds a descriptor to it, checks the folder and then the written
 * file against the page's reach, and keeps the first place that passes. The object owns that
 * descriptor: tool_path names the file through it, and the destructor unlinks the file through it
 * before removing the folder by name.
 */
#include "host/services/updater/private_package_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "host/system/os_error.h"

namespace korvane::updater {
namespace {

// The ".deb" ending matters because the tool path ends in this name.
constexpr std::string_view kFileName = "korvane-update.deb";
// Hidden: a "**" scope never admits a path through it, and no scope of the page creates one.
constexpr std::string_view kFolderPattern = ".korvane-update-XXXXXX";

// Writes until every byte is out, since write may take fewer bytes than asked; a call interrupted
// by a signal is retried and any other error ends with its text.
std::expected<void, std::string> write_all(int descriptor, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system::os_error_text(errno));
    written += static_cast<std::size_t>(n);
  }
  return {};
}

// The file is created relative to the folder descriptor, so it lands in the folder made here even
// if names above it change; O_EXCL refuses an existing file and O_NOFOLLOW a symbolic link in its
// place.
std::expected<void, std::string> write_package(int folder, std::span<const std::uint8_t> bytes) {
  const int file = openat(folder, std::string(kFileName).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return std::unexpected(system::os_error_text(errno));
  auto written = write_all(file, bytes);
  // A write error is kept as the answer; a close error is reported only when the writes succeeded.
  if (close(file) != 0 && written) return std::unexpected(system::os_error_text(errno));
  return written;
}

// Unset or relative values give an empty string, which callers treat as absent.
std::string absolute_environment_path(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

// HOME, else the password database's entry of this user.
std::string home_folder() {
  if (auto home = absolute_environment_path("HOME"); !home.empty()) return home;
  passwd entry{};
  passwd* found = nullptr;
  // An entry larger than this buffer makes the call fail, and then no home folder is known.
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

std::expected<PrivatePackageFile, std::string> PrivatePackageFile::create(
    std::span<const std::uint8_t> package, const std::vector<std::filesystem::path>& places,
    const PageFileReach& page_reaches) {
  std::string tried;
  // Collects each refusal as "place: reason", joined by "; ", for the final error.
  const auto give_up = [&tried](const std::filesystem::path& place, const std::string& why) {
    tried += (tried.empty() ? "" : "; ") + place.string() + ": " + why;
  };
  for (const auto& place : places) {
    if (!place.is_absolute()) {
      give_up(place, "not an absolute path");
      continue;
    }
    // The cache folder may not exist yet; its parent (the home folder) does.
    mkdir(place.c_str(), 0700);
    // mkdtemp replaces the six X characters with random ones and creates the folder with mode
    // 0700, failing rather than reusing an existing name.
    std::string folder = (place / kFolderPattern).string();
    if (mkdtemp(folder.data()) == nullptr) {
      give_up(place, system::os_error_text(errno));
      continue;
    }
    const int descriptor = open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
      give_up(place, system::os_error_text(errno));
      // The folder is still empty here, so rmdir is enough to undo it.
      rmdir(folder.c_str());
      continue;
    }
    // From here the object owns the folder and descriptor, so every later continue removes the
    // folder, and any file written into it, through the destructor.
    PrivatePackageFile file(folder, descriptor);
    if (page_reaches(folder)) {
      give_up(place, "the page's file access reaches it");
      continue;
    }
    if (auto written = write_package(descriptor, package); !written) {
      give_up(place, written.error());
      continue;
    }
    // Checked again after writing, since a scope may admit the file's own path though not its
    // folder.
    if (page_reaches(file.file_path())) {
      give_up(place, "the page's file access reaches it");
      continue;
    }
    return file;
  }
  return std::unexpected("no place out of the page's reach for the update package (" +
                         (tried.empty() ? std::string("none configured") : tried) + ")");
}

PrivatePackageFile::PrivatePackageFile(PrivatePackageFile&& other) noexcept
    : folder_(std::move(other.folder_)), folder_descriptor_(other.folder_descriptor_) {
  other.folder_.clear();
  other.folder_descriptor_ = -1;
}

PrivatePackageFile::~PrivatePackageFile() {
  if (folder_descriptor_ < 0) return;
  // The file is unlinked through the descriptor, so it is the one written here that goes even if
  // the folder's name now leads elsewhere; the folder is then removed by name.
  unlinkat(folder_descriptor_, std::string(kFileName).c_str(), 0);
  close(folder_descriptor_);
  rmdir(folder_.c_str());
}

std::string PrivatePackageFile::tool_path() const {
  // For process 4242 and descriptor 7 this gives "/proc/4242/fd/7/korvane-update.deb".
  return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(folder_descriptor_) + "/" +
         std::string(kFileName);
}

std::filesystem::path PrivatePackageFile::file_path() const { return folder_ / kFileName; }

std::vector<std::filesystem::path> private_package_places() {
  std::vector<std::filesystem::path> places;
  if (auto runtime = absolute_environment_path("XDG_RUNTIME_DIR"); !runtime.empty()) {
    places.emplace_back(runtime);
  }
  if (auto cache = absolute_environment_path("XDG_CACHE_HOME"); !cache.empty()) {
    places.emplace_back(cache);
  } else {
    const std::string home = home_folder();
    // Used only when XDG_CACHE_HOME is unset or relative; with no home folder known the cache
    // place is left out and only the runtime folder may remain.
    if (!home.empty()) places.emplace_back(std::filesystem::path(home) / ".cache");
  }
  return places;
}

}  // namespace korvane::updater
