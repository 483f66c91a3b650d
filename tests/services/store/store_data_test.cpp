// The store's pure parts: where a store file may live, its atomic save, and the entries with
// their defaults.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/services/store/key_value_store.h"
#include "host/services/store/save_temporary.h"
#include "host/services/store/side_file_names.h"
#include "host/services/store/store_file.h"
#include "host/services/store/store_location.h"
#include "host/services/store/store_lock.h"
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
      // The files stores keep beside their own are no store, in any folder of the path.
      {".a.json.saving-Ab12Cd", nullptr},
      {"sub/.a.json.saving-000000", nullptr},
      {".a.json.lock", nullptr},
      {".a.json.lock/b.json", nullptr},
      {"/home/u/.local/share/com.korvane.app/.b.json.lock", nullptr},
      // What that rule must not refuse: names of that form only in part.
      {"a.json.saving-Ab12Cd", "/home/u/.local/share/com.korvane.app/a.json.saving-Ab12Cd"},
      {".a.json", "/home/u/.local/share/com.korvane.app/.a.json"},
      {".a.json.saving-Ab12C", "/home/u/.local/share/com.korvane.app/.a.json.saving-Ab12C"},
      {"..lock", "/home/u/.local/share/com.korvane.app/..lock"},
      {"a.lock", "/home/u/.local/share/com.korvane.app/a.lock"},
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

// Beside a store's file: what a killed save leaves goes when the store next opens, and nothing
// else does, not a save that another instance is still writing.
TEST_F(StoreFileTest, OnlyAbandonedSaveTemporariesAreRemoved) {
  ASSERT_TRUE(save_store_file(file.string(), {{"a", 1}}).has_value());
  const auto file_named = [&](const std::string& name) {
    write_text(directory / name, "{\"partial\":");
    return name;
  };
  std::vector<std::string> abandoned = {file_named(".settings.json.saving-Ab12Cd"),
                                        file_named(".settings.json.saving-000000")};
  std::vector<std::string> kept = {
      "settings.json",
      file_named("settings.json.backup"),               // a copy the user made
      file_named(".settings.json.Ab12Cd"),              // not the marker the saves use
      file_named(".settings.json.saving-Ab12C"),        // one letter short
      file_named(".settings.json.saving-Ab12Cde"),      // one letter more
      file_named(".settings.json.saving-Ab1_Cd"),       // not a letter or digit
      file_named(".settings.json.saving-Ab12Cd.json"),  // a name that goes on
      file_named(".other.json.saving-Ab12Cd"),          // another store's: cleared by that store
      file_named(".xsettings.json.saving-Ab12Cd"),
      file_named("..settings.json.saving-Ab12Cd"),  // the store ".settings.json"'s
      file_named(".settings.json.lock"),            // the lock of the saves
      // A store may have the name that saves gave their temporaries before they were hidden.
      file_named("settings.json.saving-Ab12Cd"),
  };
  // A link with the exact name stays, and so does what it points to.
  const stdfs::path target = scratch.home() / "linked.json";
  write_text(target, "{}");
  stdfs::create_symlink(target, directory / ".settings.json.saving-Link00");
  kept.push_back(".settings.json.saving-Link00");
  stdfs::create_directory(directory / ".settings.json.saving-Folder");
  kept.push_back(".settings.json.saving-Folder");
  // A file of another user is not this program's (only root can make one; for anyone else the
  // file stays theirs and counts as abandoned).
  const std::string foreign = file_named(".settings.json.saving-Other0");
  const bool foreign_owned = ::chown((directory / foreign).c_str(), 65534, 65534) == 0;
  (foreign_owned ? kept : abandoned).push_back(foreign);
  // A save in progress holds its temporary locked, from its own descriptor as another process
  // would.
  auto live = create_save_temporary(file.string());
  ASSERT_TRUE(live.has_value()) << live.error();
  const std::string live_name = stdfs::path(live->path).filename().string();
  EXPECT_TRUE(is_save_temporary_name(live_name, "settings.json")) << live_name;
  kept.push_back(live_name);

  EXPECT_EQ(remove_abandoned_save_temporaries(file.string()), abandoned.size());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(directory), kept);
  EXPECT_EQ(read_text(target), "{}");
  EXPECT_EQ(json::parse(read_text(file)), json({{"a", 1}}));

  // Once the save is gone without renaming it, its temporary is abandoned too.
  ::close(live->descriptor);
  EXPECT_EQ(remove_abandoned_save_temporaries(file.string()), 1u);
  EXPECT_FALSE(stdfs::exists(live->path));
}

// The lock the saves of one store file take turns with: one holder at a time, a wait that ends,
// and a lock file that is neither a store's file nor a temporary.
TEST_F(StoreFileTest, TheSaveLockHasOneHolderAndIsLetGoWhenItCloses) {
  const stdfs::path lock = directory / ".settings.json.lock";
  {
    auto held = lock_store_file(file.string());  // makes the folders
    ASSERT_TRUE(held.has_value()) << held.error();
    EXPECT_TRUE(stdfs::is_regular_file(lock));
    EXPECT_EQ(stdfs::status(lock).permissions(),
              stdfs::perms::owner_read | stdfs::perms::owner_write);
    EXPECT_FALSE(is_save_temporary_name(lock.filename().string(), "settings.json"));

    // A second holder (another instance, with a descriptor of its own) waits, then gives up.
    auto waited = lock_store_file(file.string(), std::chrono::milliseconds(50));
    ASSERT_FALSE(waited.has_value());
    EXPECT_NE(waited.error().find("another instance keeps it locked"), std::string::npos)
        << waited.error();
    // Another store file has a lock of its own.
    EXPECT_TRUE(lock_store_file((directory / "other.json").string(), std::chrono::milliseconds(0)));
  }
  EXPECT_TRUE(lock_store_file(file.string(), std::chrono::milliseconds(0)).has_value());

  // A lock file that is a link is not followed, nor a folder taken for one.
  const stdfs::path elsewhere = scratch.home() / "elsewhere";
  stdfs::create_symlink(elsewhere, directory / ".linked.json.lock");
  EXPECT_FALSE(lock_store_file((directory / "linked.json").string()).has_value());
  EXPECT_FALSE(stdfs::exists(elsewhere));
  stdfs::create_directory(directory / ".folder.json.lock");
  EXPECT_FALSE(lock_store_file((directory / "folder.json").string()).has_value());
}

}  // namespace
}  // namespace korvane::services::store
