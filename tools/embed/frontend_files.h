#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane::embed {

// One file of the front end's build output, ready to be stored.
struct FrontendFile {
  std::string path;                  // "/" + the path relative to the folder, "/" between folders
  std::vector<std::uint8_t> stream;  // one Brotli stream of the whole content
  std::size_t plain_size = 0;        // the content's size before compression
  std::optional<std::string> policy_hash;  // "'sha256-…'" for ".js" files, else absent
};

// Walks the folder (hidden files included) in byte order of the stored paths, compresses each file
// on its own and hashes the scripts. Fails with a message naming the file that could not be read.
std::expected<std::vector<FrontendFile>, std::string> collect_frontend_files(
    const std::filesystem::path& folder);

}  // namespace korvane::embed
