// A verified package put where only this process can name it. The package tool runs as another
// user and reads the file long after it was written (the administrator's password prompt waits
// in between), so nothing the page can name may lead to it meanwhile.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/services/updater/page_file_reach.h"

namespace korvane::updater {

class PrivatePackageFile {
 public:
  // Makes a folder of its own (mode 0700, a hidden name, so that no "**" scope admits it) in the
  // first of `places` where the page's reach ends, and writes the package into it. A place whose
  // folder or file the page could reach is given up; none left fails, naming the places tried.
  static std::expected<PrivatePackageFile, std::string> create(
      std::span<const std::uint8_t> package, const std::vector<std::filesystem::path>& places,
      const PageFileReach& page_reaches);

  PrivatePackageFile(PrivatePackageFile&& other) noexcept;
  PrivatePackageFile& operator=(PrivatePackageFile&&) = delete;
  PrivatePackageFile(const PrivatePackageFile&) = delete;
  ~PrivatePackageFile();  // removes the file and its folder

  // The name to hand the package tool: through this process's descriptor of the folder, so that
  // it reaches the file written here whatever happens to the names of the folders above it. It
  // ends in ".deb", as package managers want of a local package file.
  std::string tool_path() const;
  // Where the file lies, as the system names it now.
  std::filesystem::path file_path() const;

 private:
  PrivatePackageFile(std::filesystem::path folder, int folder_descriptor)
      : folder_(std::move(folder)), folder_descriptor_(folder_descriptor) {}

  std::filesystem::path folder_;
  int folder_descriptor_ = -1;
};

// Where such folders go, in order: the session's runtime folder (XDG_RUNTIME_DIR), then the
// user's cache folder (XDG_CACHE_HOME, else ~/.cache). The temporary folder is not among them:
// the page may rename it and its direct children.
std::vector<std::filesystem::path> private_package_places();

}  // namespace korvane::updater
