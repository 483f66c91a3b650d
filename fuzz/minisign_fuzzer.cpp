// The updater reads its verifying key and every installer's signature as base64 of a minisign
// file. The base64 reader accepts only canonical text, so what it decodes encodes back to the
// same text, and the bridge's own base64 reader agrees with it. A key or signature that parses
// writes back to a text that parses to the same fields.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/crypto/base64.h"
#include "host/crypto/minisign_format.h"
#include "host/crypto/minisign_verify.h"
#include "host/framework/bridge_base64.h"

namespace {

using namespace korvane;

[[noreturn]] void fail(const char* property) {
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

template <std::size_t N>
std::string bytes_text(std::string_view prefix, const std::array<std::uint8_t, N>& a) {
  std::string out(prefix);
  out.append(reinterpret_cast<const char*>(a.data()), a.size());
  return out;
}

std::string encode(std::string_view bytes) {
  return framework::encode_base64(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void check_base64(std::string_view text) {
  const auto decoded = crypto::decode_base64(text);
  const auto bridge_decoded = framework::decode_base64(text);
  if (decoded.has_value() != bridge_decoded.has_value()) {
    fail("both base64 readers accept the same texts");
  }
  if (!decoded) return;
  if (*decoded != *bridge_decoded) fail("both base64 readers decode to the same bytes");
  if (framework::encode_base64(*decoded) != text) fail("decoded base64 encodes back to its text");
}

void check_key(std::string_view text) {
  const auto key = crypto::parse_minisign_public_key(text);
  if (!key) return;
  const std::string written =
      "untrusted comment: k\n" +
      encode(bytes_text("Ed", key->key_id) + bytes_text("", key->ed25519_key)) + "\n";
  const auto again = crypto::parse_minisign_public_key(written);
  if (!again || again->key_id != key->key_id || again->ed25519_key != key->ed25519_key) {
    fail("a parsed key writes back to the same key");
  }
}

void check_signature(std::string_view text) {
  const auto signature = crypto::parse_minisign_signature(text);
  if (!signature) return;
  if (signature->trusted_comment.find('\n') != std::string::npos) {
    fail("the trusted comment is one line");
  }
  const std::string_view algorithm =
      signature->algorithm == crypto::MinisignAlgorithm::prehashed ? "ED" : "Ed";
  // Lines end in CR LF, so that a comment ending in CR keeps it (one CR goes with the LF).
  const std::string written =
      "untrusted comment: s\r\n" +
      encode(bytes_text(algorithm, signature->key_id) + bytes_text("", signature->signature)) +
      "\r\ntrusted comment: " + signature->trusted_comment + "\r\n" +
      encode(bytes_text("", signature->global_signature)) + "\r\n";
  const auto again = crypto::parse_minisign_signature(written);
  if (!again || again->algorithm != signature->algorithm || again->key_id != signature->key_id ||
      again->signature != signature->signature ||
      again->trusted_comment != signature->trusted_comment ||
      again->global_signature != signature->global_signature) {
    fail("a parsed signature writes back to the same signature");
  }
  // Checking it against some key and data must answer, whatever it holds.
  crypto::MinisignPublicKey key;
  key.key_id = signature->key_id;
  const std::array<std::uint8_t, 3> data{'k', 'o', 'r'};
  (void)crypto::verify_minisign(key, *signature, data, crypto::LegacySignatures::allowed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_base64(input);
  check_key(input);
  check_signature(input);
  // The settings hold base64 of the file: read it as the updater does.
  if (const auto file = crypto::decode_base64(input)) {
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    check_key(text);
    check_signature(text);
  }
  return 0;
}
