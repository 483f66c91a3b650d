/*
 * Decodes bytes as UTF-8 without ever failing. decode_utf8_lossy walks the input one sequence at a
 * time and copies ASCII bytes and complete well-formed sequences unchanged. It writes one
 * replacement character for a byte that cannot start a sequence, and one for each sequence that
 * breaks off. lead_info gives each lead byte its sequence length and the allowed range of its
 * second byte, and that range is where overlong forms, surrogates and values above U+10FFFF are
 * refused.
 */
#include "host/net/utf8_lossy.h"

namespace korvane::net {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Allowed range of the second byte for a lead byte; later continuation bytes are 80..BF.
struct LeadInfo {
  int length;
  unsigned char second_low;
  unsigned char second_high;
};

// Length 0 means the byte can never lead: continuation bytes 80..BF, C0, C1 and F5..FF. ED is
// tested before the E1..EF range, which also covers it; in the other order ED would accept second
// bytes that encode surrogates.
LeadInfo lead_info(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string decode_utf8_lossy(std::span<const unsigned char> bytes) {
  std::string text;
  text.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      text.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    const LeadInfo info = lead_info(lead);
    if (info.length == 0) {
      text += kReplacement;
      ++i;
      continue;
    }
    // taken counts the bytes used, lead included. On a break it stops before the offending byte,
    // so that byte is read again as a new lead. Example: E2 82 41 gives one replacement for E2 82,
    // then "A".
    size_t taken = 1;
    bool complete = true;
    for (int k = 1; k < info.length; ++k) {
      if (i + taken >= bytes.size()) {
        complete = false;
        break;
      }
      const unsigned char next = bytes[i + taken];
      const unsigned char low = k == 1 ? info.second_low : 0x80;
      const unsigned char high = k == 1 ? info.second_high : 0xBF;
      if (next < low || next > high) {
        complete = false;
        break;
      }
      ++taken;
    }
    if (complete) {
      text.append(reinterpret_cast<const char*>(bytes.data() + i), taken);
    } else {
      text += kReplacement;
    }
    i += taken;
  }
  return text;
}

}  // namespace korvane::net
