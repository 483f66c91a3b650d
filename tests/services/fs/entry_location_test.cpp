// Acting on a path as it was judged: when the tree changes between the scope check and the file
// work, a link that has appeared on the way is refused, never followed.

#include "host/services/fs/entry_location.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace korvane::services::fs {
namespace {

namespace stdfs = std::filesystem;

class EntryLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (stdfs::temp_directory_path() / "korvane-entry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = stdfs::canonical(pattern);
    stdfs::create_directories(root_ / "real");
    stdfs::create_directories(root_ / "elsewhere");
    std::ofstream(root_ / "real/file.txt") << "real";
    std::ofstream(root_ / "elsewhere/file.txt") << "elsewhere";
    // What the page swapped in after the check: links where the judged path had none.
    stdfs::create_directory_symlink(root_ / "elsewhere", root_ / "swapped");
    stdfs::create_symlink(root_ / "elsewhere/file.txt", root_ / "real/swapped.txt");
  }
  void TearDown() override { stdfs::remove_all(root_); }

  CheckedPath judged(const std::string& below, bool directory_only = false) const {
    const std::string path = (root_ / below).string();
    return CheckedPath{.named = path, .judged = path, .directory_only = directory_only};
  }

  stdfs::path root_;
};

TEST_F(EntryLocationTest, ALinkThatAppearedOnTheJudgedPathIsNeverFollowed) {
  struct Case {
    const char* path;
    bool directory_only;
    int flags;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {"real/file.txt", false, O_RDONLY, 0},
      {"real", true, O_RDONLY | O_DIRECTORY, 0},
      {"real/new.txt", false, O_WRONLY | O_CREAT, 0},
      // A folder on the way is now a link: the walk stops there.
      {"swapped/file.txt", false, O_RDONLY, ENOTDIR},
      {"swapped/new.txt", false, O_WRONLY | O_CREAT, ENOTDIR},
      // The entry itself is now a link, also when the call named it with a trailing "/".
      {"real/swapped.txt", false, O_RDONLY, ELOOP},
      {"real/swapped.txt", false, O_WRONLY | O_CREAT | O_TRUNC, ELOOP},
      {"swapped", true, O_RDONLY | O_DIRECTORY, ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto opened = open_located(judged(c.path, c.directory_only), c.flags, 0600);
    if (c.error == 0) {
      EXPECT_TRUE(opened.has_value()) << std::strerror(opened.error());
    } else {
      ASSERT_FALSE(opened.has_value());
      EXPECT_EQ(opened.error(), c.error) << std::strerror(opened.error());
    }
  }
  EXPECT_FALSE(stdfs::exists(root_ / "elsewhere/new.txt"));
  EXPECT_EQ(stdfs::file_size(root_ / "elsewhere/file.txt"), 9u);

  // The folder of an entry that is renamed or removed is reached the same way.
  auto through_link = locate(judged("swapped/file.txt"));
  ASSERT_FALSE(through_link.has_value());
  EXPECT_EQ(through_link.error(), ENOTDIR);
  auto location = locate(judged("real/swapped.txt", true));
  ASSERT_TRUE(location.has_value());
  EXPECT_EQ(location->name, "swapped.txt");
  EXPECT_EQ(location->name_as_named, "swapped.txt/");
}

TEST_F(EntryLocationTest, AFifoOpensWithoutWaitingForItsOtherEnd) {
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  auto reader = open_located(judged("fifo"), O_RDONLY);
  ASSERT_TRUE(reader.has_value()) << std::strerror(reader.error());
  // Once open, the descriptor blocks as usual.
  EXPECT_EQ(::fcntl(reader->get(), F_GETFL) & O_NONBLOCK, 0);
  reader->reset();
  auto writer = open_located(judged("fifo"), O_WRONLY);
  ASSERT_FALSE(writer.has_value());
  EXPECT_EQ(writer.error(), ENXIO);
}

}  // namespace
}  // namespace korvane::services::fs
