// The embedded file index decodes each stored Brotli stream in fixed pieces. A damaged stream
// (cut short, with bytes after its end, or corrupt) must answer nothing rather than fault, and a
// sound one must decode to exactly what Brotli's own one-call streaming decode gives, and only
// when its recorded plain size is right.
//
// An input starting with "B" is made into a stream first, so that sound streams of contents
// larger than the decoder's pieces come up often: the next byte picks the quality and how often
// the rest is repeated as the content, the two after it where the stream is damaged (cut short,
// a byte flipped or bytes added), the next how (7 modulo 8: a stream of bytes that do not
// compress, ending where one of the decoder's input pieces ends, with bytes after it).
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "host/context/embedded_file_index.h"

namespace {

using namespace korvane::context;

// Streams that decode to more than this are left alone: the index only holds the build's own
// files, so a small stream that expands without end is no input it can meet.
constexpr std::size_t kDecodedLimit = 64 * 1024 * 1024;

struct Reference {
  bool within_limit = true;
  std::optional<std::vector<std::uint8_t>> content;
};

// The whole stream handed over at once, the output taken in one growing buffer.
Reference reference_decode(std::span<const std::uint8_t> stream) {
  Reference reference;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::vector<std::uint8_t> out;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::array<std::uint8_t, 65536> chunk;
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
    if (out.size() > kDecodedLimit) {
      reference.within_limit = false;
      break;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0) reference.content = out;
    break;
  }
  BrotliDecoderDestroyInstance(state);
  return reference;
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& content, int quality) {
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(content.size()));
  std::size_t stream_size = stream.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                             content.data(), &stream_size, stream.data())) {
    return {};
  }
  stream.resize(stream_size);
  return stream;
}

// The decoder is fed the stream 4096 bytes at a time. A stream that ends exactly where such a
// piece ends, with more bytes after it, is the one case where the decoder is done and has taken
// all it was given: made here from bytes that do not compress, whose stream grows with them.
std::vector<std::uint8_t> stream_ending_on_a_piece(std::uint32_t seed, std::size_t pieces) {
  const std::size_t target = 4096 * pieces;
  std::vector<std::uint8_t> content(target);
  std::vector<std::uint8_t> stream;
  for (int attempt = 0; attempt < 6; ++attempt) {
    std::uint32_t state = seed | 1;
    for (auto& byte : content) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    stream = compress(content, 0);
    if (stream.size() == target || stream.empty()) break;
    const long size = static_cast<long>(content.size()) + static_cast<long>(target) -
                      static_cast<long>(stream.size());
    if (size <= 0) break;
    content.resize(static_cast<std::size_t>(size));
  }
  return stream;
}

std::vector<std::uint8_t> made_stream(std::span<const std::uint8_t> input) {
  if (input.size() < 5) return {};
  // Up to 16 repeats: enough to pass the 32 KiB pieces; the slowest qualities only for small
  // contents, so that the fuzzer keeps its pace.
  const std::size_t repeats = 1 + input[1] / 16;
  const std::size_t content_size = repeats * (input.size() - 5);
  const int quality = content_size > 16 * 1024 ? input[1] % 6 : input[1] % 12;
  const std::size_t damage_at = input[2] * 256u + input[3];
  const std::uint8_t damage = input[4];
  const std::span<const std::uint8_t> piece = input.subspan(5);
  std::vector<std::uint8_t> stream;
  if (damage % 8 == 7) {
    stream = stream_ending_on_a_piece(static_cast<std::uint32_t>(damage_at), 1 + input[1] % 3);
  } else {
    std::vector<std::uint8_t> content;
    for (std::size_t i = 0; i < repeats; ++i) {
      content.insert(content.end(), piece.begin(), piece.end());
    }
    stream = compress(content, quality);
  }
  if (stream.empty()) return stream;
  const std::size_t at = damage_at % stream.size();
  switch (damage % 4) {
    case 0:  // sound
      break;
    case 1:
      stream.resize(at);
      break;
    case 2:
      stream[at] ^= static_cast<std::uint8_t>(1u << (damage / 4 % 8));
      break;
    default:
      stream.insert(stream.end(), 1 + damage / 8 % 8, damage);
      break;
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> made;
  std::span<const std::uint8_t> stream(data, size);
  if (size > 0 && data[0] == 'B') {
    made = made_stream(stream);
    stream = made;
  }
  const Reference reference = reference_decode(stream);
  if (!reference.within_limit) return 0;

  // One slot and one displacement pair: every key lands on the slot, whose path decides. The
  // build step records a sound stream's plain size; a damaged one gets whatever size.
  static constexpr DisplacementPair displacements[] = {{0, 0}};
  const std::size_t recorded = reference.content ? reference.content->size() : size;
  const EmbeddedFile slots[] = {{"/assets/app.js", stream, recorded}};
  const EmbeddedFileIndex index({displacements, slots, 0x5eed}, {}, {});
  // A sound stream whose recorded size is one off is damaged too.
  const EmbeddedFile off_by_one[] = {{"/assets/app.js", stream, recorded + 1}};
  const EmbeddedFileIndex misrecorded({displacements, off_by_one, 0x5eed}, {}, {});
  if (misrecorded.load(FileKey("assets/app.js"))) {
    std::fprintf(stderr, "property broken: a stream loads only to its recorded size\n");
    std::abort();
  }

  const auto loaded = index.load(FileKey("assets/app.js"));
  if (loaded.has_value() != reference.content.has_value()) {
    std::fprintf(stderr, "property broken: a stream loads exactly when it decodes (%d vs %d)\n",
                 loaded.has_value(), reference.content.has_value());
    std::abort();
  }
  if (loaded && *loaded != *reference.content) {
    std::fprintf(stderr, "property broken: a stream loads to its decoded content\n");
    std::abort();
  }
  if (index.load(FileKey("/assets/app.jsx")) || index.load(FileKey("/assets/app.j"))) {
    std::fprintf(stderr, "property broken: only the stored key loads\n");
    std::abort();
  }
  return 0;
}
