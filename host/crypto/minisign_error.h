// The ways a minisign key, signature or verification can fail, each with its fixed description.
#pragma once

#include <string_view>

namespace korvane::crypto {

enum class MinisignError {
  invalid_encoding,       // not the minisign layout: lines, embedded base64, lengths
  unsupported_algorithm,  // the algorithm field names no minisign algorithm
  unexpected_key_id,      // the signature was made with another key
  unexpected_algorithm,   // a legacy signature where only prehashed ones are accepted
  verification_failed,    // the signature or the global signature does not match
};

std::string_view describe(MinisignError error);

}  // namespace korvane::crypto
