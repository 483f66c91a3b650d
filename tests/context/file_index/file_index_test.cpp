// The index over the fixture folder in fixtures/site, embedded at build time by korvane_embed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/context/embedded_frontend.h"
#include "tests/context/file_index/folder_checks.h"

namespace korvane::context {
namespace {

using testing::read_file;

// Expected bytes are read from this folder when the test runs, so every load is compared with the
// file on disk.
const std::filesystem::path fixture_dir = KORVANE_FILE_INDEX_FIXTURE_DIR;

std::vector<std::uint8_t> fixture_bytes(std::string_view relative) {
  return read_file(fixture_dir / relative);
}

TEST(EmbeddedFileIndexFixture, HoldsEveryFileOfTheFolder) {
  testing::expect_index_holds_folder(embedded_frontend_index(), fixture_dir);
}

// One lookup case: the text given to FileKey, the key bytes FileKey must make of it, and the file
// the lookup must return.
struct KeyCase {
  std::string_view text;
  std::string_view key;
  const char* file;  // relative to the fixture folder; null when nothing is found
};

// FileKey only adds a missing leading slash and normalises nothing else. Case, doubled or trailing
// slashes, dot segments, percent escapes, queries and a trailing NUL all stay in the key, and
// those keys miss. Example: "index.html" becomes "/index.html" and loads; "" becomes "/" and finds
// nothing.
TEST(EmbeddedFileIndexFixture, KeysOnlyGainALeadingSlash) {
  const KeyCase cases[] = {
      {"/index.html", "/index.html", "index.html"},
      {"index.html", "/index.html", "index.html"},
      {"assets/index-Fx7aQ2bc.js", "/assets/index-Fx7aQ2bc.js", "assets/index-Fx7aQ2bc.js"},
      {".well-hidden", "/.well-hidden", ".well-hidden"},
      {"", "/", nullptr},
      {"/", "/", nullptr},
      {"/assets/", "/assets/", nullptr},
      {"/assets", "/assets", nullptr},
      {"//index.html", "//index.html", nullptr},
      {"/INDEX.HTML", "/INDEX.HTML", nullptr},
      {"/Index.html", "/Index.html", nullptr},
      {"/./index.html", "/./index.html", nullptr},
      {"/assets/../index.html", "/assets/../index.html", nullptr},
      {"/index.html/", "/index.html/", nullptr},
      {"/index%2Ehtml", "/index%2Ehtml", nullptr},
      {"/index.html?x=1", "/index.html?x=1", nullptr},
      {std::string_view("/index.html\0", 12), std::string_view("/index.html\0", 12), nullptr},
  };
  const EmbeddedFileIndex index = embedded_frontend_index();
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const FileKey key(c.text);
    EXPECT_EQ(key.bytes(), c.key);
    const auto loaded = index.load(key);
    // A miss must show in both lookups: load has no value and find returns null.
    if (c.file == nullptr) {
      EXPECT_FALSE(loaded.has_value());
      EXPECT_EQ(index.find(key), nullptr);
    } else {
      ASSERT_TRUE(loaded.has_value());
      EXPECT_EQ(*loaded, fixture_bytes(c.file));
    }
  }
}

// An empty file loads as a present, empty vector, not as a miss.
TEST(EmbeddedFileIndexFixture, EmptyFileIsPresentAndEmpty) {
  const auto loaded = embedded_frontend_index().load(FileKey("/docs/img/.gitkeep"));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->empty());
}

TEST(EmbeddedFileIndexFixture, FileThatGrowsWhenCompressedLoadsExactly) {
  const EmbeddedFileIndex index = embedded_frontend_index();
  const EmbeddedFile* font = index.find("/assets/inter-latin-Zz00aa11.woff2");
  ASSERT_NE(font, nullptr);
  const auto plain = fixture_bytes("assets/inter-latin-Zz00aa11.woff2");
  // The stored stream is longer than the plain file, yet load must still return exactly the file's
  // bytes.
  EXPECT_GT(font->stream.size(), plain.size());
  EXPECT_EQ(index.load(FileKey(font->path)), plain);
}

TEST(EmbeddedFileIndexFixture, IdenticalFilesShareOneStoredStreamAndHashText) {
  const EmbeddedFileIndex index = embedded_frontend_index();
  const EmbeddedFile* logo = index.find("/logo.png");
  const EmbeddedFile* large_logo = index.find("/logo-512.png");
  ASSERT_NE(logo, nullptr);
  ASSERT_NE(large_logo, nullptr);
  // Identical files point at one stored stream, with the same address and the same size.
  EXPECT_EQ(logo->stream.data(), large_logo->stream.data());
  EXPECT_EQ(logo->stream.size(), large_logo->stream.size());
  EXPECT_EQ(index.load(FileKey("/logo.png")), index.load(FileKey("/logo-512.png")));

  const EmbeddedFile* chunk_a = index.find("/assets/chunk-a-Dup11111.js");
  const EmbeddedFile* chunk_b = index.find("/assets/chunk-b-Dup11111.js");
  ASSERT_NE(chunk_a, nullptr);
  ASSERT_NE(chunk_b, nullptr);
  EXPECT_EQ(chunk_a->stream.data(), chunk_b->stream.data());

  // Two identical scripts still give two entries, with one text between them.
  const std::string chunk_hash =
      testing::sha256_hash_source(fixture_bytes("assets/chunk-a-Dup11111.js"));
  std::vector<const char*> texts;
  for (const PolicyHash& hash : index.script_hashes()) {
    // Text addresses are collected, not only contents, so the check below proves that the two
    // entries share one string.
    if (hash.text == chunk_hash) texts.push_back(hash.text.data());
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], texts[1]);
  // There are four script hashes in all, two of them the duplicated chunk's.
  EXPECT_EQ(index.script_hashes().size(), 4u);
}

TEST(EmbeddedFileIndexFixture, EntriesAreTheSlotsAsStored) {
  const EmbeddedFileIndex index = embedded_frontend_index();
  // entries() is a view over the table's own slot array, not a copy; the fixture has 13 slots.
  EXPECT_EQ(index.entries().data(), index.files().slots.data());
  EXPECT_EQ(index.entries().size(), 13u);
}

// A key that lands on an occupied slot but is not that slot's path, keeping the path's length
// when `same_length` so that only the byte comparison can tell them apart.
std::optional<std::string> key_landing_on(const EmbeddedFileIndex& index, std::size_t slot,
                                          bool same_length) {
  // Tries keys made from the stored path and a decimal counter, hashing each exactly as the index
  // does, until one maps to slot; gives nullopt after 100000 tries. Example for "/logo.png": with
  // same_length, counter 12 tries "/logo.p12"; otherwise it tries "/logo.png12".
  const auto& table = index.files();
  const std::string stored(table.slots[slot].path);
  for (unsigned counter = 0; counter < 100000; ++counter) {
    std::string candidate = stored;
    const std::string digits = std::to_string(counter);
    if (same_length) {
      // Digits as long as the path would leave nothing of the path to keep, so the search stops.
      if (digits.size() >= stored.size()) break;
      candidate.replace(stored.size() - digits.size(), digits.size(), digits);
    } else {
      candidate += digits;
    }
    // Overwriting the tail can rebuild the stored path itself, as "0" written over a path that
    // ends in 0; that key is skipped.
    if (candidate == stored) continue;
    const PerfectHashParts parts = perfect_hash_parts(table.hash_key, candidate);
    // g modulo the displacement count picks the pair, and perfect_hash_slot turns the parts and
    // the pair into a slot.
    const auto pair = table.displacements[parts.g % table.displacements.size()];
    if (perfect_hash_slot(parts, pair, static_cast<std::uint32_t>(table.slots.size())) == slot) {
      return candidate;
    }
  }
  return std::nullopt;
}

TEST(EmbeddedFileIndexFixture, KeyOnAnOccupiedSlotThatDiffersMisses) {
  const EmbeddedFileIndex index = embedded_frontend_index();
  // Checks every slot, with and without the same length: a hash match alone must never count as a
  // hit, so lookups must also compare the stored path bytes.
  for (std::size_t slot = 0; slot < index.entries().size(); ++slot) {
    for (const bool same_length : {true, false}) {
      const auto key = key_landing_on(index, slot, same_length);
      ASSERT_TRUE(key.has_value()) << "slot " << slot;
      SCOPED_TRACE(*key);
      EXPECT_EQ(index.find(*key), nullptr);
      EXPECT_FALSE(index.load(FileKey(*key)).has_value());
    }
  }
}

// The fixture's tables with one entry's stream and recorded size replaced, to show what load does
// with damaged storage.
class DamagedStream : public ::testing::Test {
 protected:
  // Copies the fixture's slots, gives the entry at path the new stream and recorded size, and
  // builds an index over the copies with the original hashes. The copies live in the members so
  // that they outlive this call. Each call replaces them, so an earlier index is used only until
  // the next call.
  EmbeddedFileIndex with_entry_of(std::string_view path, std::vector<std::uint8_t> stream,
                                  std::size_t plain_size) {
    const EmbeddedFileIndex original = embedded_frontend_index();
    slots_.assign(original.entries().begin(), original.entries().end());
    damaged_ = std::move(stream);
    for (EmbeddedFile& slot : slots_) {
      if (slot.path == path) {
        slot.stream = damaged_;
        slot.plain_size = plain_size;
      }
    }
    EmbeddedFileTable table = original.files();
    table.slots = slots_;
    return EmbeddedFileIndex(table, original.script_hashes(), original.page_hashes());
  }

  std::vector<EmbeddedFile> slots_;
  std::vector<std::uint8_t> damaged_;
};

// A copy of the stored stream of path, or an empty vector when path has no entry.
std::vector<std::uint8_t> stored_stream_of(std::string_view path) {
  const EmbeddedFile* stored = embedded_frontend_index().find(path);
  if (stored == nullptr) return {};
  return {stored->stream.begin(), stored->stream.end()};
}

TEST_F(DamagedStream, AnswersNothingLikeAMiss) {
  const std::string_view path = "/assets/index-Fx7aQ2bc.js";
  const std::vector<std::uint8_t> good = stored_stream_of(path);
  // The stream must be long enough for the overwrite of bytes 8 to 71 below.
  ASSERT_GT(good.size(), 100u);
  const std::size_t plain_size = fixture_bytes("assets/index-Fx7aQ2bc.js").size();
  // The recorded size must start equal to the file's, so each size damage below is off by exactly
  // the stated amount.
  ASSERT_EQ(embedded_frontend_index().find(path)->plain_size, plain_size);

  struct Damage {
    const char* name;
    std::vector<std::uint8_t> stream;
    std::size_t plain_size;
  };
  std::vector<Damage> damages;
  damages.push_back({"no bytes at all", {}, plain_size});
  damages.push_back({"no bytes at all, recorded as empty", {}, 0});
  damages.push_back({"last byte cut off", {good.begin(), good.end() - 1}, plain_size});
  damages.push_back({"cut to half", {good.begin(), good.begin() + good.size() / 2}, plain_size});
  auto trailing = good;
  trailing.push_back(0);
  damages.push_back({"a byte after the end of the stream", trailing, plain_size});
  auto bad_window = good;
  bad_window[0] = 0x11;  // window bits escape to a reserved value
  damages.push_back({"reserved window size", bad_window, plain_size});
  auto overwritten = good;
  std::fill(overwritten.begin() + 8, overwritten.begin() + 72, std::uint8_t{0xff});
  damages.push_back({"bytes overwritten near the start", overwritten, plain_size});
  // A sound stream whose content is not the size recorded for it is damaged all the same.
  damages.push_back({"recorded size one byte short", good, plain_size - 1});
  damages.push_back({"recorded size one byte over", good, plain_size + 1});
  damages.push_back({"recorded as empty", good, 0});
  // A stream that is sound in itself but belongs to another file, with this file's size recorded
  // for it.
  damages.push_back({"another file's sound stream", stored_stream_of("/index.html"), plain_size});

  for (Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    const EmbeddedFileIndex index =
        with_entry_of(path, std::move(damage.stream), damage.plain_size);
    // The entry stays findable: damage must make load answer nothing rather than remove the entry,
    // and other files must keep loading.
    ASSERT_NE(index.find(path), nullptr);
    EXPECT_FALSE(index.load(FileKey(path)).has_value());
    EXPECT_EQ(index.load(FileKey("/index.html")), fixture_bytes("index.html"));
  }
}

TEST_F(DamagedStream, EmptyFileRecordedAsNonEmptyAnswersNothing) {
  const std::string_view path = "/docs/img/.gitkeep";
  // The empty file's own stream, with a recorded size of 1, must not load.
  const EmbeddedFileIndex recorded_longer = with_entry_of(path, stored_stream_of(path), 1);
  EXPECT_FALSE(recorded_longer.load(FileKey(path)).has_value());
}

TEST_F(DamagedStream, ReplacedEntryWithItsOwnStreamAndSizeStillLoads) {
  // The replacement itself is sound: only the damage above makes load answer nothing.
  const std::string_view path = "/assets/index-Fx7aQ2bc.js";
  const auto plain = fixture_bytes("assets/index-Fx7aQ2bc.js");
  const EmbeddedFileIndex index = with_entry_of(path, stored_stream_of(path), plain.size());
  EXPECT_EQ(index.load(FileKey(path)), plain);
}

TEST(EmbeddedFileIndexPolicyHashes, EveryPageGetsTheScriptListThenItsOwn) {
  const EmbeddedFileIndex fixture = embedded_frontend_index();
  for (const char* page : {"/index.html", "/", "/no-such-page.html"}) {
    const auto hashes = fixture.policy_hashes(FileKey(page));
    // Every key, even one with no file, gets the script list in order, sharing its text storage,
    // as the address comparison shows.
    ASSERT_EQ(hashes.size(), fixture.script_hashes().size()) << page;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      EXPECT_EQ(hashes[i].text.data(), fixture.script_hashes()[i].text.data());
    }
  }

  // A one-slot table: every key lands on slot 0, so only the path comparison decides.
  static constexpr PolicyHash inline_style[] = {{PolicyHashKind::style, "'sha256-own'"}};
  static constexpr PagePolicyHashes pages[] = {{"/index.html", inline_style}};
  static constexpr DisplacementPair pairs[] = {{0, 0}};
  const EmbeddedFileIndex with_pages(fixture.files(), fixture.script_hashes(),
                                     PageHashTable{pairs, pages, 7});
  // "index.html" gains its slash and then equals the page's path, so the page's own style hash
  // follows the script list.
  const auto own = with_pages.policy_hashes(FileKey("index.html"));
  ASSERT_EQ(own.size(), fixture.script_hashes().size() + 1);
  EXPECT_EQ(own.back().kind, PolicyHashKind::style);
  EXPECT_EQ(own.back().text, "'sha256-own'");
  // "/other.html" lands on the same slot but its path differs, so it gets the script list alone.
  EXPECT_EQ(with_pages.policy_hashes(FileKey("/other.html")).size(),
            fixture.script_hashes().size());
}

}  // namespace
}  // namespace korvane::context
