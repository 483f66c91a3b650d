// Checking bytes against a minisign signature.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "host/crypto/minisign_error.h"
#include "host/crypto/minisign_format.h"

namespace korvane::crypto {

enum class LegacySignatures { allowed, refused };

// Succeeds when the key ids match, the algorithm is acceptable, the Ed25519 signature holds
// over the data (or its BLAKE2b-512 digest for prehashed signatures) and the global signature
// holds over the signature bytes followed by the trusted comment.
std::expected<void, MinisignError> verify_minisign(const MinisignPublicKey& key,
                                                   const MinisignSignature& signature,
                                                   std::span<const std::uint8_t> data,
                                                   LegacySignatures legacy);

}  // namespace korvane::crypto
