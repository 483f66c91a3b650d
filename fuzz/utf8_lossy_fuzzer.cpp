// The lossy UTF-8 decoder turns response bodies and URL input into text. Its output must be
// valid UTF-8, valid input must come out byte for byte, and every ill-formed byte run must
// become replacement characters and nothing else: the output with its replacements taken out
// equals the input with its ill-formed runs taken out. (tests/net checks the exact output
// against Python's decoder.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "host/net/utf8_lossy.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at `at`, or 0 (Unicode's table of well-formed byte
// sequences, written out independently of the decoder's).
std::size_t well_formed_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) -> int {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : -1;
  };
  const auto in = [](int b, int low, int high) { return b >= low && b <= high; };
  const int b0 = byte(0);
  if (in(b0, 0x00, 0x7F)) return 1;
  if (in(b0, 0xC2, 0xDF)) return in(byte(1), 0x80, 0xBF) ? 2 : 0;
  if (in(b0, 0xE0, 0xEF)) {
    const int low = b0 == 0xE0 ? 0xA0 : 0x80;
    const int high = b0 == 0xED ? 0x9F : 0xBF;
    return in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(b0, 0xF0, 0xF4)) {
    const int low = b0 == 0xF0 ? 0x90 : 0x80;
    const int high = b0 == 0xF4 ? 0x8F : 0xBF;
    return in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// The well-formed sequences of `text` in order, with one marker per ill-formed byte dropped.
struct Split {
  std::string kept;
  std::size_t ill_formed_bytes = 0;
};

Split split(std::string_view text, bool drop_replacements) {
  Split out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = well_formed_length(text, i);
    if (length == 0) {
      ++out.ill_formed_bytes;
      ++i;
      continue;
    }
    if (!(drop_replacements && text.substr(i, length) == kReplacement)) {
      out.kept.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

[[noreturn]] void fail(const char* property) {
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string output = korvane::net::decode_utf8_lossy(std::span(data, size));

  const Split of_output = split(output, /*drop_replacements=*/false);
  if (of_output.ill_formed_bytes != 0) fail("the output is valid UTF-8");

  const Split of_input = split(input, /*drop_replacements=*/true);
  if (of_input.ill_formed_bytes == 0) {
    if (output != input) fail("valid input comes out unchanged");
    return 0;
  }
  // Each ill-formed run becomes at least one and at most one-per-byte replacement characters.
  const Split output_without_replacements = split(output, /*drop_replacements=*/true);
  if (output_without_replacements.kept != of_input.kept) {
    fail("only ill-formed bytes are replaced");
  }
  std::size_t replacements = 0;
  for (std::size_t at = output.find(kReplacement); at != std::string::npos;
       at = output.find(kReplacement, at + kReplacement.size())) {
    ++replacements;
  }
  std::size_t input_replacements = 0;
  for (std::size_t at = input.find(kReplacement); at != std::string_view::npos;
       at = input.find(kReplacement, at + kReplacement.size())) {
    ++input_replacements;
  }
  const std::size_t added = replacements - input_replacements;
  if (added == 0 || added > of_input.ill_formed_bytes) {
    fail("each ill-formed run becomes between one and one-per-byte replacements");
  }
  return 0;
}
