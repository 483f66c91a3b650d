// Test helper: keys and signatures made by Debian's `minisign` program in a temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testing {

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view contents);
std::string encode_base64(std::string_view bytes);

// A key pair without password in a fresh folder that is removed with the object.
class MinisignKeyPair {
 public:
  MinisignKeyPair();
  ~MinisignKeyPair();
  MinisignKeyPair(const MinisignKeyPair&) = delete;
  MinisignKeyPair& operator=(const MinisignKeyPair&) = delete;

  // The text of the public-key file, and its base64 (the form of the updater key setting).
  std::string public_key_file() const;
  std::string public_key_base64() const { return encode_base64(public_key_file()); }

  // The text of the signature file of `contents`: prehashed, or legacy when `legacy` is set.
  std::string sign(std::string_view contents, bool legacy = false,
                   std::string_view trusted_comment = {}) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace korvane::testing
