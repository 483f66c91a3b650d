/*
 * Gives each MinisignError its fixed English description.
 */
#include "host/crypto/minisign_error.h"

namespace korvane::crypto {

std::string_view describe(MinisignError error) {
  switch (error) {
    case MinisignError::invalid_encoding:
      return "Invalid encoding in minisign data";
    case MinisignError::unsupported_algorithm:
      return "This signature algorithm is not supported by this implementation";
    case MinisignError::unexpected_key_id:
      return "The signature was created with a different key than the one provided";
    case MinisignError::unexpected_algorithm:
      return "Unexpected signature algorithm";
    case MinisignError::verification_failed:
      return "The signature verification failed";
  }
  // Reached only for a value outside the enumerators, for example one made by a cast; it reads as
  // a verification failure.
  return "The signature verification failed";
}

}  // namespace korvane::crypto
