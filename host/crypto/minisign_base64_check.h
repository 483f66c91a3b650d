// Checking bytes against a minisign signature where both the public-key file and the signature
// file come as base64 of their text, as the update manifest and the build's updater key have
// them: decode, require UTF-8 text, parse, verify.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "host/crypto/minisign_error.h"
#include "host/crypto/minisign_verify.h"

namespace korvane::crypto {

enum class MinisignCheckStep {
  public_key,    // the key text: decoding or parsing
  signature,     // the signature text: decoding or parsing
  verification,  // the bytes against the signature
};

// The decoded bytes of a key or signature are no UTF-8 text.
struct NotUtf8Text {};

struct MinisignCheckFault {
  MinisignCheckStep step;
  // The base64 decoder's description, text that is no UTF-8, or the verifier's fault.
  std::variant<std::string, NotUtf8Text, MinisignError> cause;
};

// Neither text is trimmed: surrounding white space is a base64 fault.
std::expected<void, MinisignCheckFault> check_minisign_base64(std::string_view public_key_base64,
                                                              std::string_view signature_base64,
                                                              std::span<const std::uint8_t> data,
                                                              LegacySignatures legacy);

// The one line a caller reports: "bad updater pubkey: ", "bad signature blob: " or "signature
// verification failed: " by the step, then the cause's description; text that is no UTF-8 is
// "decoded text is not valid UTF-8".
std::string describe(const MinisignCheckFault& fault);

}  // namespace korvane::crypto
