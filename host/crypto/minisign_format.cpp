/*
 * Parses minisign public-key and signature text into fixed-size arrays. Both parsers split the
 * text into an exact number of lines and decode the base64 lines, whose decoded length must match
 * exactly. They then read the two-byte algorithm tag before copying the key id and the key or
 * signature bytes out by offset. The first line, the untrusted comment, is never read.
 */
#include "host/crypto/minisign_format.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "host/crypto/base64.h"

namespace korvane::crypto {
namespace {

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
constexpr std::size_t kAlgorithmSize = 2;
constexpr std::size_t kKeyIdSize = 8;

// Splits into exactly `count` lines, or nothing when the text has another number of lines.
std::optional<std::vector<std::string_view>> split_lines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> lines;
  // A final LF ends the last line without adding an empty one: "a\nb\n" and "a\nb" both give two
  // lines, and "a\n\nb" gives three with an empty middle. Empty text gives zero lines.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only one CR directly before the LF is stripped; a CR elsewhere stays in the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (lines.size() != count) return std::nullopt;
  return lines;
}

// Decodes one embedded base64 field that must hold exactly `size` bytes.
std::expected<std::vector<std::uint8_t>, MinisignError> decode_field(std::string_view line,
                                                                     std::size_t size) {
  auto bytes = decode_base64(line);
  // Bad base64 and a wrong decoded length both become invalid_encoding, and the decoder's text is
  // dropped.
  if (!bytes || bytes->size() != size) return std::unexpected(MinisignError::invalid_encoding);
  return std::move(*bytes);
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::span<const std::uint8_t> from) {
  // Copies exactly N bytes. The exact field sizes checked by decode_field make every span passed
  // here at least N long.
  std::copy_n(from.begin(), N, out.begin());
}

bool algorithm_is(std::span<const std::uint8_t> bytes, std::string_view name) {
  // Compares the first two bytes case-sensitively, so "ED" and "Ed" are distinct tags.
  return bytes[0] == static_cast<std::uint8_t>(name[0]) &&
         bytes[1] == static_cast<std::uint8_t>(name[1]);
}

}  // namespace

std::expected<MinisignPublicKey, MinisignError> parse_minisign_public_key(std::string_view text) {
  const auto lines = split_lines(text, 2);
  if (!lines) return std::unexpected(MinisignError::invalid_encoding);

  // 2 tag bytes + 8 key-id bytes + 32 key bytes = 42 bytes.
  const auto bytes = decode_field((*lines)[1], kAlgorithmSize + kKeyIdSize + 32);
  if (!bytes) return std::unexpected(bytes.error());
  const std::span<const std::uint8_t> view(*bytes);
  // Keys accept only "Ed"; an "ED" key is unsupported_algorithm.
  if (!algorithm_is(view, "Ed")) return std::unexpected(MinisignError::unsupported_algorithm);

  MinisignPublicKey key;
  copy_into(key.key_id, view.subspan(kAlgorithmSize));
  copy_into(key.ed25519_key, view.subspan(kAlgorithmSize + kKeyIdSize));
  return key;
}

std::expected<MinisignSignature, MinisignError> parse_minisign_signature(std::string_view text) {
  const auto lines = split_lines(text, 4);
  if (!lines) return std::unexpected(MinisignError::invalid_encoding);

  // 2 + 8 + 64 = 74 bytes.
  const auto signature_bytes = decode_field((*lines)[1], kAlgorithmSize + kKeyIdSize + 64);
  if (!signature_bytes) return std::unexpected(signature_bytes.error());
  const std::string_view comment_line = (*lines)[2];
  // The prefix must match exactly, including its trailing space; the rest of the line is kept
  // verbatim as the trusted comment.
  if (!comment_line.starts_with(kTrustedCommentPrefix)) {
    return std::unexpected(MinisignError::invalid_encoding);
  }
  const auto global_bytes = decode_field((*lines)[3], 64);
  if (!global_bytes) return std::unexpected(global_bytes.error());

  const std::span<const std::uint8_t> view(*signature_bytes);
  MinisignSignature signature;
  // All fields are decoded before this check, so any layout fault is reported ahead of an unknown
  // algorithm tag.
  if (algorithm_is(view, "ED")) {
    signature.algorithm = MinisignAlgorithm::prehashed;
  } else if (algorithm_is(view, "Ed")) {
    signature.algorithm = MinisignAlgorithm::legacy;
  } else {
    return std::unexpected(MinisignError::unsupported_algorithm);
  }
  copy_into(signature.key_id, view.subspan(kAlgorithmSize));
  copy_into(signature.signature, view.subspan(kAlgorithmSize + kKeyIdSize));
  signature.trusted_comment = std::string(comment_line.substr(kTrustedCommentPrefix.size()));
  copy_into(signature.global_signature, std::span<const std::uint8_t>(*global_bytes));
  return signature;
}

}  // namespace korvane::crypto
