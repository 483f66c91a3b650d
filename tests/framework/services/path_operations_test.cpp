/*
 * Tests the path helpers as pure text operations: normalizing, joining, resolving against a given
 * working directory, and taking the parent, base name and extension. Nothing here touches the file
 * system.
 */
#include "host/framework/services/path_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::services {
namespace {

// ".." above the root is dropped ("/../a" gives "/a"), but on a relative path it is kept
// ("a/b/../../.." gives ".."), and an empty result becomes ".".
TEST(PathOperations, NormalizeFoldsComponents) {
  const struct {
    std::string_view input, expected;
  } cases[] = {
      {"", "."},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"a/./b", "a/b"},
      {"a/../b", "b"},
      {"/../a", "/a"},
      {"../a/..", ".."},
      {"a/b/../../..", ".."},
      {"/a/b/../c", "/a/c"},
      {"./", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_path(c.input), c.expected) << c.input;
}

// Joining treats a later absolute part as relative ("a", "/b" gives "a/b"), while resolving
// restarts at the last absolute part and puts the working directory in front only when no part is
// absolute.
TEST(PathOperations, JoinAndResolve) {
  EXPECT_EQ(join_paths(std::vector<std::string>{"/a", "b", "../c"}), "/a/c");
  EXPECT_EQ(join_paths(std::vector<std::string>{"a", "/b"}), "a/b");
  EXPECT_EQ(join_paths(std::vector<std::string>{}), ".");
  EXPECT_EQ(resolve_paths(std::vector<std::string>{"a", "/b", "c"}, "/cwd"), "/b/c");
  EXPECT_EQ(resolve_paths(std::vector<std::string>{"a", "..", "b"}, "/cwd"), "/cwd/b");
  EXPECT_EQ(resolve_paths(std::vector<std::string>{}, "/cwd"), "/cwd");
}

// The root and a lone relative name have no parent, a suffix equal to the whole base name is kept,
// and a leading-dot name or a trailing dot has no extension.
TEST(PathOperations, ParentBaseNameAndExtension) {
  EXPECT_EQ(parent_of_path("/a/b/").value(), "/a");
  EXPECT_EQ(parent_of_path("/a").value(), "/");
  EXPECT_EQ(parent_of_path("a/b").value(), "a");
  EXPECT_FALSE(parent_of_path("/").has_value());
  EXPECT_FALSE(parent_of_path("a").has_value());

  EXPECT_EQ(base_name_of_path("/a/report.pdf").value(), "report.pdf");
  EXPECT_EQ(base_name_of_path("/a/report.pdf", ".pdf").value(), "report");
  EXPECT_EQ(base_name_of_path("/a/.pdf", ".pdf").value(), ".pdf");
  EXPECT_EQ(base_name_of_path("/a/b/").value(), "b");
  EXPECT_FALSE(base_name_of_path("/").has_value());

  EXPECT_EQ(extension_of_path("/a/archive.tar.gz").value(), "gz");
  EXPECT_FALSE(extension_of_path("/a/.bashrc").has_value());
  EXPECT_FALSE(extension_of_path("/a/name").has_value());
  EXPECT_FALSE(extension_of_path("/a/name.").has_value());
  EXPECT_TRUE(is_absolute_path("/x"));
  EXPECT_FALSE(is_absolute_path("x/y"));
}

}  // namespace
}  // namespace korvane::services
