// The store's pure parts: where a store file may live, its atomic save, and the entries with
// their defaults.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/services/store/key_value_store.h"
#include "host/services/store/store_file.h"
#include "host/services/store/store_location.h"
#include "tests/services/fs/service_test_support.h"

namespace korvane::services::store {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using testing::read_text;
using testing::write_text;

TEST(StoreLocation, StaysInsideTheDataDirectory) {
  const std::string data = "/home/u/.local/share/com.korvane.app";
  struct Case {
    const char* path;
    const char* expected;  // null: refused
  };
  const Case cases[] = {
      {"notificationSettings.json",
       "/home/u/.local/share/com.korvane.app/notificationSettings.json"},
      {"sub//./a.json", "/home/u/.local/share/com.korvane.app/sub/a.json"},
      {"sub/../a.json", "/home/u/.local/share/com.korvane.app/a.json"},
      {"/home/u/.local/share/com.korvane.app/b.json",
       "/home/u/.local/share/com.korvane.app/b.json"},
      {"../a.json", nullptr},
      {"sub/../../a.json", nullptr},
      {"/etc/passwd", nullptr},
      {"/home/u/.local/share/com.korvane.app.evil/a.json", nullptr},
      {"/home/u/.local/share/com.korvane.app/../x.json", nullptr},
      {"/home/u/.local/share/com.korvane.app", nullptr},
      {".", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto resolved = store_file_path(c.path, data);
    if (c.expected == nullptr) {
      EXPECT_FALSE(resolved.has_value()) << c.path << " gave " << resolved.value_or("");
    } else {
      ASSERT_TRUE(resolved.has_value()) << c.path << ": " << resolved.error();
      EXPECT_EQ(*resolved, c.expected);
    }
  }
  EXPECT_FALSE(store_file_path(std::string("a\0b", 3), data).has_value());
}

class StoreFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> names_in(const stdfs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  testing::ScratchHome scratch;
  stdfs::path directory = scratch.home() / ".local/share/com.korvane.app";
  stdfs::path file = directory / "settings.json";
};

TEST_F(StoreFileTest, SaveReplacesTheFileAsAWholeAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(save_store_file(file.string(), {{"a", 1}}).has_value());  // makes the directories
  EXPECT_EQ(json::parse(read_text(file)), json({{"a", 1}}));
  // A second name for the old file keeps the old contents: the save wrote a new file and renamed
  // it into place instead of rewriting the old one where it lies.
  const stdfs::path old_name = directory / "old";
  stdfs::create_hard_link(file, old_name);
  ASSERT_TRUE(save_store_file(file.string(), {{"a", 2}, {"b", "x"}}).has_value());
  EXPECT_EQ(json::parse(read_text(file)), json({{"a", 2}, {"b", "x"}}));
  EXPECT_EQ(json::parse(read_text(old_name)), json({{"a", 1}}));
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"old", "settings.json"}));
}

TEST_F(StoreFileTest, AFailedSaveKeepsTheOldFile) {
  ASSERT_TRUE(save_store_file(file.string(), {{"a", 1}}).has_value());
  // A directory where the temporary file would go cannot be written: make the target a path
  // below a regular file.
  const stdfs::path blocked = file / "inner.json";
  auto failed = save_store_file(blocked.string(), {{"b", 1}});
  EXPECT_FALSE(failed.has_value());
  EXPECT_EQ(json::parse(read_text(file)), json({{"a", 1}}));
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"settings.json"}));
}

TEST_F(StoreFileTest, ReadingMissingMalformedAndForeignFiles) {
  auto missing = read_store_file(file.string());
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());
  for (const char* text : {"{\"a\":", "[1,2]", "\"text\"", ""}) {
    write_text(file, text);
    EXPECT_FALSE(read_store_file(file.string()).has_value()) << text;
    EXPECT_EQ(read_text(file), text);  // left as it is
  }
}

TEST_F(StoreFileTest, EntriesOverDefaultsResetAndReload) {
  write_text(file, R"({"sound":false,"extra":[1]})");
  KeyValueStore store(file.string(), {{"sound", true}, {"badge", true}}, false);
  ASSERT_TRUE(store.reload().has_value());
  EXPECT_EQ(store.get("sound"), json(false));
  EXPECT_EQ(store.get("badge"), json(true));
  EXPECT_EQ(store.length(), 3u);
  EXPECT_EQ(store.keys(), json({"badge", "extra", "sound"}));

  store.set("badge", nullptr);
  EXPECT_TRUE(store.has("badge"));  // a stored null is a value
  EXPECT_EQ(store.get("badge"), json(nullptr));
  EXPECT_FALSE(store.get("none").has_value());
  EXPECT_TRUE(store.erase("extra"));
  EXPECT_FALSE(store.erase("extra"));

  store.reset();
  EXPECT_EQ(store.entries(), json::parse(R"([["badge",true],["sound",true]])"));
  store.clear();
  EXPECT_EQ(store.length(), 0u);

  ASSERT_TRUE(store.reload(true).has_value());  // the file alone
  EXPECT_EQ(store.entries(), json::parse(R"([["extra",[1]],["sound",false]])"));

  // A file that went bad is reported; the entries in memory stay.
  write_text(file, "{broken");
  EXPECT_FALSE(store.reload().has_value());
  EXPECT_EQ(store.get("sound"), json(false));
}

}  // namespace
}  // namespace korvane::services::store
