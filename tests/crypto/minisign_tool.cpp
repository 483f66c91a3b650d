/*
 * Test helpers that drive the minisign command-line program. Each MinisignKeyPair makes its own
 * temporary directory, generates a key pair without a password there, signs data by writing it to
 * a numbered file and reading back the signature file beside it, and removes the directory when
 * destroyed. Commands run through the shell with all output discarded, and a non-zero status
 * throws. encode_base64 gives standard padded base64 for building test inputs.
 */
#include "tests/crypto/minisign_tool.h"

#include <stdlib.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvane::testing {
namespace {

// Single quotes keep spaces and other shell characters in the path literal.
std::string shell_quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

void run(const std::string& command) {
  // stdin from /dev/null: minisign must never wait for a password here.
  const std::string full = command + " </dev/null >/dev/null 2>&1";
  if (std::system(full.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Each three-byte group becomes four characters of six bits each from the top: "foo", bytes 0x66
  // 0x6f 0x6f, gives v = 0x666f6f and "Zm9v".
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  // One leftover byte gives two characters and "==", two give three and "=", so "f" becomes
  // "Zg==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

MinisignKeyPair::MinisignKeyPair() {
  std::string pattern = std::string("/tmp/korvane-minisign-XXXXXX");
  // mkdtemp fills in the XXXXXX in place and creates the directory for its owner only.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  run("minisign -G -W -p " + shell_quoted(dir_ / "k.pub") + " -s " + shell_quoted(dir_ / "k.sec"));
}

MinisignKeyPair::~MinisignKeyPair() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string MinisignKeyPair::public_key_file() const { return read_file(dir_ / "k.pub"); }

std::string MinisignKeyPair::sign(std::string_view contents, bool legacy,
                                  std::string_view trusted_comment) const {
  // Shared by all pairs so that every signed file name in the process is new; being atomic keeps
  // names distinct across threads.
  static std::atomic<int> counter{0};
  const auto file = dir_ / ("file-" + std::to_string(counter++));
  write_file(file, contents);
  std::string command =
      "minisign -S -s " + shell_quoted(dir_ / "k.sec") + " -m " + shell_quoted(file);
  if (legacy) command += " -l";
  // Without -t the program writes its own trusted comment.
  if (!trusted_comment.empty()) command += " -t " + shell_quoted(std::string(trusted_comment));
  run(command);
  // The signature is read from the data file's name with ".minisig" appended.
  return read_file(file.string() + ".minisig");
}

}  // namespace korvane::testing
