#include <array>

#include "src/main/installer_steps.h"

namespace korvane::app::installer {
namespace {

// The characters with the Unicode White_Space property, UTF-8 encoded. Each encoding is a
// whole character wherever it stands, so matching these bytes at either end is trimming whole
// characters; bytes that are no well-formed character never match and stay as text.
constexpr std::array<std::string_view, 25> kWhiteSpace{
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
    "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
    "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f",
    "\xe3\x80\x80",
};

// The white-space character `text` starts (or ends) with, or an empty view.
std::string_view white_space_at(std::string_view text, bool at_end) {
  for (const std::string_view space : kWhiteSpace) {
    if (at_end ? text.ends_with(space) : text.starts_with(space)) return space;
  }
  return {};
}

}  // namespace

std::string_view trim_white_space(std::string_view signature) {
  for (auto space = white_space_at(signature, false); !space.empty();
       space = white_space_at(signature, false)) {
    signature.remove_prefix(space.size());
  }
  for (auto space = white_space_at(signature, true); !space.empty();
       space = white_space_at(signature, true)) {
    signature.remove_suffix(space.size());
  }
  return signature;
}

}  // namespace korvane::app::installer
