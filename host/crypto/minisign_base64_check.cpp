/*
 * Checks data against a minisign signature given as base64 of the key file and of the signature
 * file, and turns any failure into one report line. check_minisign_base64 works in a fixed order:
 * decode and parse the key, decode and parse the signature, then verify. It stops at the first
 * fault, which records both the step and the cause. describe maps the step to a prefix and appends
 * the cause's text.
 */
#include "host/crypto/minisign_base64_check.h"

#include "host/crypto/base64.h"
#include "host/crypto/minisign_format.h"
#include "host/crypto/utf8_text.h"

namespace korvane::crypto {
namespace {

// base64 text -> UTF-8 text, or why it is neither.
std::expected<std::string, std::variant<std::string, NotUtf8Text, MinisignError>> decode_text(
    std::string_view base64) {
  auto bytes = decode_base64(base64);
  // A base64 fault keeps the decoder's own text as the string cause.
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  // Bytes that are valid base64 but not UTF-8 are refused before any minisign parsing.
  if (!is_utf8(text)) return std::unexpected(NotUtf8Text{});
  return text;
}

std::unexpected<MinisignCheckFault> fault(
    MinisignCheckStep step, std::variant<std::string, NotUtf8Text, MinisignError> cause) {
  return std::unexpected(MinisignCheckFault{step, std::move(cause)});
}

}  // namespace

std::expected<void, MinisignCheckFault> check_minisign_base64(std::string_view public_key_base64,
                                                              std::string_view signature_base64,
                                                              std::span<const std::uint8_t> data,
                                                              LegacySignatures legacy) {
  const auto key_text = decode_text(public_key_base64);
  // Decoding and parsing faults of the key share the public_key step, so only the cause tells them
  // apart.
  if (!key_text) return fault(MinisignCheckStep::public_key, key_text.error());
  const auto key = parse_minisign_public_key(*key_text);
  if (!key) return fault(MinisignCheckStep::public_key, key.error());

  const auto signature_text = decode_text(signature_base64);
  if (!signature_text) return fault(MinisignCheckStep::signature, signature_text.error());
  const auto signature = parse_minisign_signature(*signature_text);
  if (!signature) return fault(MinisignCheckStep::signature, signature.error());

  // `legacy` decides whether an "Ed" signature is accepted; both key and signature are fully
  // parsed before this call.
  const auto verified = verify_minisign(*key, *signature, data, legacy);
  if (!verified) return fault(MinisignCheckStep::verification, verified.error());
  return {};
}

std::string describe(const MinisignCheckFault& fault) {
  std::string text;
  switch (fault.step) {
    case MinisignCheckStep::public_key:
      text = "bad updater pubkey: ";
      break;
    case MinisignCheckStep::signature:
      text = "bad signature blob: ";
      break;
    case MinisignCheckStep::verification:
      text = "signature verification failed: ";
      break;
  }
  // The variant has three alternatives, so the final else covers NotUtf8Text.
  if (const auto* base64_fault = std::get_if<std::string>(&fault.cause)) {
    text += *base64_fault;
  } else if (const auto* error = std::get_if<MinisignError>(&fault.cause)) {
    text += describe(*error);
  } else {
    text += "decoded text is not valid UTF-8";
  }
  return text;
}

}  // namespace korvane::crypto
