/*
 * Verifies minisign signatures with libsodium. It checks the key id and the algorithm policy
 * first. It then checks the Ed25519 signature over the data, or over its BLAKE2b digest. Last it
 * checks the global signature over the signature bytes and the trusted comment. Each failure maps
 * to one MinisignError, in that order.
 */
#include "host/crypto/minisign_verify.h"

#include <sodium.h>

#include <array>
#include <vector>

namespace korvane::crypto {
namespace {

bool ed25519_holds(const std::array<std::uint8_t, 64>& signature,
                   std::span<const std::uint8_t> message, const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.ed25519_key.data()) == 0;
}

}  // namespace

std::expected<void, MinisignError> verify_minisign(const MinisignPublicKey& key,
                                                   const MinisignSignature& signature,
                                                   std::span<const std::uint8_t> data,
                                                   LegacySignatures legacy) {
  // A key-id mismatch is reported before the algorithm policy or any cryptography runs.
  if (signature.key_id != key.key_id) return std::unexpected(MinisignError::unexpected_key_id);
  if (signature.algorithm == MinisignAlgorithm::legacy && legacy == LegacySignatures::refused) {
    return std::unexpected(MinisignError::unexpected_algorithm);
  }
  // Safe to call from any thread and any number of times.
  if (sodium_init() < 0) return std::unexpected(MinisignError::verification_failed);

  bool file_signature_holds = false;
  if (signature.algorithm == MinisignAlgorithm::prehashed) {
    // crypto_generichash_BYTES_MAX is 64 bytes, the BLAKE2b-512 digest the prehashed form signs;
    // the hash is unkeyed.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    file_signature_holds = ed25519_holds(signature.signature, digest, key);
  } else {
    file_signature_holds = ed25519_holds(signature.signature, data, key);
  }
  // The global signature is checked only once the file signature holds.
  if (!file_signature_holds) return std::unexpected(MinisignError::verification_failed);

  // The global message is the 64 signature bytes followed directly by the trusted-comment bytes,
  // with no separator. A changed comment fails here even when the file signature holds.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (!ed25519_holds(signature.global_signature, global_message, key)) {
    return std::unexpected(MinisignError::verification_failed);
  }
  return {};
}

}  // namespace korvane::crypto
