/*
 * Decodes UTF-8 one character at a time, refusing overlong forms, surrogates, values above
 * U+10FFFF and cut-off sequences. The last character is found by stepping back to its lead byte
 * and decoding forward from there, and whole-text validation walks the text character by
 * character.
 */
#include "src/main/installer_steps.h"

namespace korvane::app::installer {

std::optional<Utf8Character> first_utf8_character(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return Utf8Character{lead, 1};
  std::size_t size = 0;
  char32_t value = 0;
  char32_t smallest = 0;  // below it the sequence is an overlong form
  if ((lead & 0xE0) == 0xC0) {
    size = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < size) return std::nullopt;
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Example: C3 A9 starts from 0x03, then (0x03 << 6) | 0x29 = 0xE9 over two bytes; C0 80
    // decodes to 0, which is below 0x80 and is refused as overlong.
    value = (value << 6) | (next & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return Utf8Character{value, size};
}

std::optional<Utf8Character> last_utf8_character(std::string_view text) {
  // The lead byte is the last byte that is no continuation byte.
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) != 0x80) {
      const auto character = first_utf8_character(text.substr(text.size() - back));
      // A lead byte that decodes to fewer bytes than follow it, as in C3 A9 A9, is refused.
      if (character && character->size == back) return character;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    const auto character = first_utf8_character(text);
    if (!character) return false;
    // Empty text counts as valid; one bad sequence anywhere makes the whole text invalid.
    text.remove_prefix(character->size);
  }
  return true;
}

}  // namespace korvane::app::installer
