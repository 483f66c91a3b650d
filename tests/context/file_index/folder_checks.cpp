/*
 * Test helpers that check an embedded file index against a folder on disk, plus small independent
 * tools the check needs: a file reader, a Brotli header decoder and an OpenSSL-based "'sha256-…'"
 * hash source builder. expect_index_holds_folder first maps each regular file to a key made of "/"
 * plus its relative generic path. It then checks that every key loads back byte for byte and that
 * every stored entry is unique, on disk, uses a 22-bit window, has its file's size and sits in the
 * slot its perfect hash names. Last, it checks that the stored script hashes equal those of the
 * folder's .js files.
 */
#include "tests/context/file_index/folder_checks.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace korvane::context::testing {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Worked example: a first byte 0x0B has bit 0 set and the next three bits equal 5, giving 17 + 5 =
// 22. A clear bit 0 means 16. When those three bits are zero, the following three choose 17 for 0,
// an invalid header for 1, or 8 + m otherwise.
int brotli_window_bits(std::span<const std::uint8_t> stream) {
  if (stream.empty()) return -1;
  // The header is read least significant bit first (RFC 7932, section 9.1).
  const unsigned bits = stream[0] | (stream.size() > 1 ? stream[1] << 8 : 0);
  if ((bits & 1) == 0) return 16;
  const unsigned n = (bits >> 1) & 7;
  if (n != 0) return 17 + static_cast<int>(n);
  const unsigned m = (bits >> 4) & 7;
  if (m == 1) return -1;
  return m == 0 ? 17 : 8 + static_cast<int>(m);
}

// The 32-byte digest base64-encodes to 44 characters and EVP_EncodeBlock writes a terminating NUL
// after them, hence 45. With the 8-character prefix and the closing quote the result is 53
// characters long, the length checked for stored hashes.
std::string sha256_hash_source(std::span<const std::uint8_t> bytes) {
  unsigned char digest[32];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char encoded[45];
  EVP_EncodeBlock(encoded, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), 44) + "'";
}

void expect_index_holds_folder(const EmbeddedFileIndex& index, const fs::path& folder) {
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::map<std::string, fs::path> on_disk;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (item.is_regular_file()) {
      std::string key(1, '/');
      key += item.path().lexically_relative(folder).generic_string();
      on_disk.emplace(std::move(key), item.path());
    }
  }
  ASSERT_FALSE(on_disk.empty());

  // A multiset, so two .js files with equal contents must appear as two equal hashes in the index
  // as well.
  std::multiset<std::string> expected_hashes;
  for (const auto& [key, file] : on_disk) {
    const std::vector<std::uint8_t> plain = read_file(file);
    const auto loaded = index.load(FileKey(key));
    ASSERT_TRUE(loaded.has_value()) << key;
    EXPECT_TRUE(*loaded == plain) << key << ": " << loaded->size() << " bytes loaded, "
                                  << plain.size() << " on disk";
    if (key.ends_with(".js")) expected_hashes.insert(sha256_hash_source(plain));
  }

  const auto entries = index.entries();
  EXPECT_EQ(entries.size(), on_disk.size());
  std::set<std::string_view> seen;
  for (std::size_t slot = 0; slot < entries.size(); ++slot) {
    const EmbeddedFile& entry = entries[slot];
    EXPECT_TRUE(seen.insert(entry.path).second) << "stored twice: " << entry.path;
    EXPECT_TRUE(on_disk.contains(std::string(entry.path))) << "not in the folder: " << entry.path;
    EXPECT_EQ(brotli_window_bits(entry.stream), 22) << entry.path;
    if (const auto file = on_disk.find(std::string(entry.path)); file != on_disk.end()) {
      EXPECT_EQ(entry.plain_size, fs::file_size(file->second)) << "recorded size of " << entry.path;
    }

    const PerfectHashParts parts = perfect_hash_parts(index.files().hash_key, entry.path);
    const auto& pairs = index.files().displacements;
    const auto landed = perfect_hash_slot(parts, pairs[parts.g % pairs.size()],
                                          static_cast<std::uint32_t>(entries.size()));
    EXPECT_EQ(landed, slot) << entry.path;
    EXPECT_EQ(index.find(entry.path), &entry) << entry.path;
  }
  // One displacement pair per five entries, rounded up: 12 files give (12 + 4) / 5 = 3 pairs.
  EXPECT_EQ(index.files().displacements.size(), (on_disk.size() + 4) / 5);

  std::multiset<std::string> stored_hashes;
  for (const PolicyHash& hash : index.script_hashes()) {
    EXPECT_EQ(hash.kind, PolicyHashKind::script);
    EXPECT_EQ(hash.text.size(), 53u) << hash.text;
    stored_hashes.emplace(hash.text);
  }
  EXPECT_EQ(stored_hashes, expected_hashes);
  EXPECT_TRUE(index.page_hashes().slots.empty());
}

}  // namespace korvane::context::testing
