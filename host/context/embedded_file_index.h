#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/context/embedded_file_index_tables.h"

namespace korvane::context {

// The key of an embedded file: the text as given, with a "/" put in front when it does not begin
// with one. Nothing else is normalised (no "."/".." resolution, no folding of doubled "/", no
// percent-decoding, no case folding), so keys match stored paths byte for byte.
class FileKey {
 public:
  explicit FileKey(std::string_view text);

  std::string_view bytes() const noexcept { return text_; }

  friend bool operator==(const FileKey&, const FileKey&) = default;

 private:
  std::string text_;
};

// The read-only index of the embedded front-end files. It only refers to constant tables made at
// build time (see embedded_frontend.h); copying or destroying it touches none of them. Every
// operation only reads, so any number of threads may use one index at once.
class EmbeddedFileIndex {
 public:
  EmbeddedFileIndex(EmbeddedFileTable files, std::span<const PolicyHash> script_hashes,
                    PageHashTable page_hashes) noexcept
      : files_(files), script_hashes_(script_hashes), page_hashes_(page_hashes) {}

  // The index needs no preparation; kept so the shell treats it like its other parts.
  void prepare() const noexcept {}

  // The file's content decoded whole into a fresh buffer the caller owns, made once at the
  // recorded plain size. Nothing when the key is not stored, or its stream fails to decode or
  // decodes to another size than the recorded one. A stored empty file answers an empty buffer.
  // Running out of memory here ends the program.
  std::optional<std::vector<std::uint8_t>> load(const FileKey& key) const noexcept;

  // Every stored entry once, in slot order, with its stream as stored (still compressed).
  std::span<const EmbeddedFile> entries() const noexcept { return files_.slots; }

  // The hash sources for a page: every entry of the script hash list in stored order, then the
  // page's own list when one is stored for it.
  std::vector<PolicyHash> policy_hashes(const FileKey& page) const;

  // The stored entry for a key, or null. Allocates nothing and reads exactly one slot.
  const EmbeddedFile* find(std::string_view key_bytes) const noexcept;
  const EmbeddedFile* find(const FileKey& key) const noexcept { return find(key.bytes()); }

  const EmbeddedFileTable& files() const noexcept { return files_; }
  std::span<const PolicyHash> script_hashes() const noexcept { return script_hashes_; }
  const PageHashTable& page_hashes() const noexcept { return page_hashes_; }

 private:
  EmbeddedFileTable files_;
  std::span<const PolicyHash> script_hashes_;
  PageHashTable page_hashes_;
};

}  // namespace korvane::context
