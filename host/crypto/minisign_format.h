// The text formats of minisign public-key and signature files.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "host/crypto/minisign_error.h"

namespace korvane::crypto {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> ed25519_key{};
};

enum class MinisignAlgorithm {
  prehashed,  // "ED": Ed25519 over the BLAKE2b-512 digest of the file
  legacy,     // "Ed": Ed25519 over the file itself
};

struct MinisignSignature {
  MinisignAlgorithm algorithm = MinisignAlgorithm::prehashed;
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Two lines: an untrusted comment, then base64 of "Ed", the key id and the Ed25519 key. Lines
// end with LF, optionally preceded by CR; the last LF may be missing.
std::expected<MinisignPublicKey, MinisignError> parse_minisign_public_key(std::string_view text);

// Four lines: untrusted comment; base64 of the algorithm, key id and signature; "trusted
// comment: " and its text; base64 of the global signature. Line endings as for keys.
std::expected<MinisignSignature, MinisignError> parse_minisign_signature(std::string_view text);

}  // namespace korvane::crypto
