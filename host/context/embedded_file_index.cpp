#include "host/context/embedded_file_index.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace korvane::context {
namespace {

constexpr std::size_t staging_size = 4096;

template <typename Entry>
const Entry* find_in_table(const PerfectHashTable<Entry>& table, std::string_view key) noexcept {
  if (table.displacements.empty() || table.slots.empty()) return nullptr;
  const PerfectHashParts parts = perfect_hash_parts(table.hash_key, key);
  const DisplacementPair pair = table.displacements[parts.g % table.displacements.size()];
  const std::uint32_t slot =
      perfect_hash_slot(parts, pair, static_cast<std::uint32_t>(table.slots.size()));
  const Entry& entry = table.slots[slot];
  if (entry.path.size() != key.size()) return nullptr;
  if (std::memcmp(entry.path.data(), key.data(), key.size()) != 0) return nullptr;
  return &entry;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

// The plain size is recorded at build time, so the result is made once at that size and filled
// from the output staging buffer: no growing, no pieces to join, no second copy of the content.
// A stream that decodes to any other size than the recorded one is damaged, like one that does not
// decode at all.
std::optional<std::vector<std::uint8_t>> decode_whole(std::span<const std::uint8_t> stream,
                                                      std::size_t plain_size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) throw std::bad_alloc();

  std::vector<std::uint8_t> output;
  output.reserve(plain_size);
  std::array<std::uint8_t, staging_size> input_staging;
  std::array<std::uint8_t, staging_size> output_staging;

  std::size_t consumed = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input_staging.data();
  for (;;) {
    if (available_in == 0 && consumed < stream.size()) {
      const std::size_t chunk = std::min(staging_size, stream.size() - consumed);
      std::memcpy(input_staging.data(), stream.data() + consumed, chunk);
      consumed += chunk;
      next_in = input_staging.data();
      available_in = chunk;
    }
    std::size_t available_out = output_staging.size();
    std::uint8_t* next_out = output_staging.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);

    const std::size_t produced = output_staging.size() - available_out;
    if (produced > plain_size - output.size()) return std::nullopt;  // more than was recorded
    output.insert(output.end(), output_staging.data(), output_staging.data() + produced);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the stored data is not the stream that was made.
        if (available_in != 0 || consumed != stream.size()) return std::nullopt;
        if (output.size() != plain_size) return std::nullopt;  // less than was recorded
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stream.size()) return std::nullopt;  // the stream is cut short
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace

FileKey::FileKey(std::string_view text) {
  if (!text.starts_with('/')) {
    text_.reserve(text.size() + 1);
    text_.push_back('/');
  }
  text_.append(text);
}

const EmbeddedFile* EmbeddedFileIndex::find(std::string_view key_bytes) const noexcept {
  return find_in_table(files_, key_bytes);
}

std::optional<std::vector<std::uint8_t>> EmbeddedFileIndex::load(
    const FileKey& key) const noexcept {
  const EmbeddedFile* file = find(key);
  if (file == nullptr) return std::nullopt;
  return decode_whole(file->stream, file->plain_size);
}

std::vector<PolicyHash> EmbeddedFileIndex::policy_hashes(const FileKey& page) const {
  const PagePolicyHashes* own = find_in_table(page_hashes_, page.bytes());
  std::vector<PolicyHash> hashes;
  hashes.reserve(script_hashes_.size() + (own != nullptr ? own->hashes.size() : 0));
  hashes.assign(script_hashes_.begin(), script_hashes_.end());
  if (own != nullptr) hashes.insert(hashes.end(), own->hashes.begin(), own->hashes.end());
  return hashes;
}

}  // namespace korvane::context
