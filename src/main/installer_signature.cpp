/*
 * Checks an installer's bytes against a minisign signature and the updater's public key, both
 * given as base64 of the text that the minisign parsers read. The key is decoded, checked as UTF-8
 * and parsed, then the signature goes through the same three stages, and only then is the body
 * verified. The first stage that fails ends the check. Each failure is one line: a prefix naming
 * the stage, followed by the lower layer's own description.
 */
#include <string>

#include "host/crypto/base64.h"
#include "host/crypto/minisign_format.h"
#include "host/crypto/minisign_verify.h"
#include "src/main/installer_steps.h"

namespace korvane::app::installer {
namespace {

constexpr std::string_view kNotUtf8 = "decoded text is not valid UTF-8";

// base64 text -> UTF-8 text, or the description of why it is neither.
std::expected<std::string, std::string> decode_text(std::string_view base64) {
  auto bytes = crypto::decode_base64(base64);
  // A bad base64 string is reported with the decoder's own description and never reaches the UTF-8
  // check.
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  if (!is_utf8(text)) return std::unexpected(std::string(kNotUtf8));
  return text;
}

std::string with_prefix(std::string_view prefix, std::string_view description) {
  return std::string(prefix) + std::string(description);
}

}  // namespace

std::expected<void, std::string> verify_installer(std::span<const std::uint8_t> body,
                                                  std::string_view updater_public_key_base64,
                                                  std::string_view signature_base64) {
  constexpr std::string_view kBadKey = "bad updater pubkey: ";
  constexpr std::string_view kBadSignature = "bad signature blob: ";
  constexpr std::string_view kNotVerified = "signature verification failed: ";

  const auto key_text = decode_text(updater_public_key_base64);
  if (!key_text) return std::unexpected(with_prefix(kBadKey, key_text.error()));
  const auto key = crypto::parse_minisign_public_key(*key_text);
  // Decode failures and parse failures of the key share one prefix, so only the description that
  // follows tells them apart.
  if (!key) return std::unexpected(with_prefix(kBadKey, crypto::describe(key.error())));

  const auto signature_text = decode_text(signature_base64);
  if (!signature_text) return std::unexpected(with_prefix(kBadSignature, signature_text.error()));
  const auto signature = crypto::parse_minisign_signature(*signature_text);
  if (!signature) {
    return std::unexpected(with_prefix(kBadSignature, crypto::describe(signature.error())));
  }

  // Legacy signatures are refused here, and both parsed values must already be valid before any
  // byte of the body is checked.
  const auto verified =
      crypto::verify_minisign(*key, *signature, body, crypto::LegacySignatures::refused);
  if (!verified)
    return std::unexpected(with_prefix(kNotVerified, crypto::describe(verified.error())));
  return {};
}

}  // namespace korvane::app::installer
