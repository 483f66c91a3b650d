#include "src/main/installer_steps.h"

namespace korvane::app::installer {
namespace {

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view trim_white_space(std::string_view signature) {
  // Bytes that are no well-formed character count as text, not as white space.
  for (auto c = first_utf8_character(signature); c && is_white_space(c->code_point);
       c = first_utf8_character(signature)) {
    signature.remove_prefix(c->size);
  }
  for (auto c = last_utf8_character(signature); c && is_white_space(c->code_point);
       c = last_utf8_character(signature)) {
    signature.remove_suffix(c->size);
  }
  return signature;
}

}  // namespace korvane::app::installer
