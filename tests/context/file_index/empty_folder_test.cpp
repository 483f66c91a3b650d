// The index the build tool makes from a folder without files.

#include <gtest/gtest.h>

#include "host/context/embedded_frontend.h"

namespace korvane::context {
namespace {

TEST(EmbeddedFileIndexOfAnEmptyFolder, HoldsNothingAndFindsNothing) {
  const EmbeddedFileIndex index = embedded_frontend_index();
  EXPECT_TRUE(index.entries().empty());
  EXPECT_TRUE(index.files().displacements.empty());
  EXPECT_TRUE(index.script_hashes().empty());
  for (const char* key : {"/", "/index.html"}) {
    EXPECT_FALSE(index.load(FileKey(key)).has_value());
    EXPECT_TRUE(index.policy_hashes(FileKey(key)).empty());
  }
}

}  // namespace
}  // namespace korvane::context
