#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/context/embedded_file_index.h"

namespace korvane::context::testing {

std::vector<std::uint8_t> read_file(const std::filesystem::path& file);

// The window size a Brotli stream declares in its first bits, or -1 for an invalid header.
int brotli_window_bits(std::span<const std::uint8_t> stream);

// "'sha256-" + base64(SHA-256(bytes)) + "'", computed here with OpenSSL independently of the tool.
std::string sha256_hash_source(std::span<const std::uint8_t> bytes);

// Checks that the index holds exactly the files under `folder`, each loading back byte for byte,
// and that its tables follow the build rules: one displacement pair per five entries rounded up,
// one script hash per ".js" file, every stored path in its own slot, 22-bit windows throughout,
// and each entry's recorded plain size that of its file.
void expect_index_holds_folder(const EmbeddedFileIndex& index, const std::filesystem::path& folder);

}  // namespace korvane::context::testing
