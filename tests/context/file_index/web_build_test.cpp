// The index over the page's real Vite build output, embedded at build time by korvane_embed.

#include <gtest/gtest.h>

#include "host/context/embedded_frontend.h"
#include "tests/context/file_index/folder_checks.h"

namespace korvane::context {
namespace {

TEST(EmbeddedFileIndexWebBuild, HoldsEveryFileOfTheBuildOutput) {
  testing::expect_index_holds_folder(embedded_frontend_index(), KORVANE_WEB_DIST_DIR);
}

TEST(EmbeddedFileIndexWebBuild, ServesThePageShell) {
  const EmbeddedFileIndex index = embedded_frontend_index();
  const auto page = index.load(FileKey("index.html"));
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(*page, testing::read_file(std::filesystem::path(KORVANE_WEB_DIST_DIR) / "index.html"));
  EXPECT_FALSE(index.load(FileKey("/")).has_value());
  EXPECT_FALSE(index.load(FileKey("/assets/")).has_value());
}

}  // namespace
}  // namespace korvane::context
