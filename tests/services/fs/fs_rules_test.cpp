// The pure rules of the file-system service: option objects and open flags, and the path a call
// names with its base directory.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>

#include "host/services/fs/call_path.h"
#include "host/services/fs/file_options.h"

namespace korvane::services::fs {
namespace {

// A case holds the option object as JSON text and the flags it should give, with -1 marking a
// refusal.
struct OpenCase {
  const char* options;
  int flags;  // -1: refused
};

TEST(FsOpenOptions, FlagsFromTheOptionObject) {
  // Read alone gives O_RDONLY, write alone O_WRONLY and both O_RDWR; append implies write; null
  // and {} read only.
  const OpenCase cases[] = {
      {"null", O_RDONLY},
      {"{}", O_RDONLY},
      {R"({"read":true})", O_RDONLY},
      {R"({"write":true})", O_WRONLY},
      {R"({"read":true,"write":true})", O_RDWR},
      {R"({"append":true})", O_WRONLY | O_APPEND},
      {R"({"write":true,"truncate":true})", O_WRONLY | O_TRUNC},
      {R"({"write":true,"create":true})", O_WRONLY | O_CREAT},
      {R"({"write":true,"create":true,"createNew":true})", O_WRONLY | O_CREAT | O_EXCL},
      // Creating or truncating needs write access.
      {R"({"read":true,"create":true})", -1},
      {R"({"read":true,"truncate":true})", -1},
      {R"({"create":true})", -1},
      {R"({"append":true,"truncate":true})", -1},
  };
  // read_open_options accepts every row here, and refusals of a combination come from open_flags.
  for (const auto& c : cases) {
    auto options = read_open_options(nlohmann::json::parse(c.options));
    ASSERT_TRUE(options.has_value()) << c.options;
    auto flags = open_flags(*options);
    if (c.flags < 0) {
      EXPECT_FALSE(flags.has_value()) << c.options;
    } else {
      ASSERT_TRUE(flags.has_value()) << c.options << ": " << flags.error();
      // O_CLOEXEC is masked off before the comparison and then checked on its own, so every
      // accepted combination must carry it.
      EXPECT_EQ(*flags & ~O_CLOEXEC, c.flags) << c.options;
      EXPECT_TRUE(*flags & O_CLOEXEC);
    }
  }
}

TEST(FsOpenOptions, WrongTypesAndModesAreRefused) {
  // These are refused at reading: a non-boolean flag, a mode given as text, a negative, fractional
  // or 65536 mode, and any value that is not an object.
  for (const char* text : {R"({"write":"yes"})", R"({"mode":"644"})", R"({"mode":-1})",
                           R"({"mode":65536})", R"({"mode":1.5})", R"([true])", R"("read")"}) {
    EXPECT_FALSE(read_open_options(nlohmann::json::parse(text)).has_value()) << text;
  }
  // The mode is a decimal JSON number, so 384 is octal 0600.
  auto mode = read_open_options(nlohmann::json::parse(R"({"write":true,"mode":384})"));
  ASSERT_TRUE(mode.has_value());
  EXPECT_EQ(mode->mode, 0600u);
}

TEST(FsWriteOptions, ReplaceByDefaultAppendOrCreateNewOnRequest) {
  // A write defaults to truncating and creating; append replaces truncation, create:false drops
  // O_CREAT, and createNew adds O_EXCL.
  const std::map<std::string, int> cases{
      {"null", O_WRONLY | O_TRUNC | O_CREAT},
      {R"({"append":true})", O_WRONLY | O_APPEND | O_CREAT},
      {R"({"create":false})", O_WRONLY | O_TRUNC},
      {R"({"createNew":true})", O_WRONLY | O_TRUNC | O_CREAT | O_EXCL},
  };
  for (const auto& [text, flags] : cases) {
    auto options = read_write_options(nlohmann::json::parse(text));
    ASSERT_TRUE(options.has_value()) << text;
    EXPECT_EQ(write_flags(*options) & ~O_CLOEXEC, flags) << text;
  }
}

// Only TMPDIR (as `temp`) and HOME are set in this environment, and every file read comes back
// empty.
DirectorySources sources_with_temp(std::string temp) {
  DirectorySources sources;
  sources.environment = [temp](std::string_view name) -> std::optional<std::string> {
    if (name == "TMPDIR") return temp;
    if (name == "HOME") return std::string("/home/someone");
    return std::nullopt;
  };
  sources.read_file = [](const std::string&) { return std::nullopt; };
  sources.home_fallback = "/home/someone";
  sources.identifier = "com.korvane.app";
  return sources;
}

TEST(FsCallPath, BaseDirectoriesKeepThePathInside) {
  const auto sources = sources_with_temp("/scratch/tmp");
  // The base directory is passed as the enum's integer, as the page would send it.
  constexpr std::int64_t temp = static_cast<std::int64_t>(BaseDirectory::temp);
  struct Case {
    const char* path;
    std::optional<std::int64_t> base;
    const char* expected;  // null: refused
  };
  // Without a base, absolute paths pass as they are and relative or empty ones are refused; with
  // temp, "." and doubled slashes go and ".." collapses while the path stays inside, whereas
  // climbing out, an absolute path and the base numbers 0 or 99 are refused.
  const Case cases[] = {
      {"/srv/a.txt", std::nullopt, "/srv/a.txt"},
      {"a.txt", std::nullopt, nullptr},  // relative without a base directory
      {"", std::nullopt, nullptr},
      {"a.txt", temp, "/scratch/tmp/a.txt"},
      {"./d//e.txt", temp, "/scratch/tmp/d/e.txt"},
      {"", temp, "/scratch/tmp"},
      {"d/../e.txt", temp, "/scratch/tmp/e.txt"},
      {"../e.txt", temp, nullptr},
      {"d/../../e.txt", temp, nullptr},
      {"/etc/passwd", temp, nullptr},
      {"a.txt", 0, nullptr},
      {"a.txt", 99, nullptr},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_call_path(c.path, c.base, sources);
    if (c.expected == nullptr) {
      EXPECT_FALSE(resolved.has_value()) << c.path << " resolved to " << resolved.value_or("");
    } else {
      ASSERT_TRUE(resolved.has_value()) << c.path << ": " << resolved.error();
      EXPECT_EQ(*resolved, c.expected);
    }
  }
  // The explicit length keeps the embedded NUL byte in the string, and a path containing one must
  // be refused.
  EXPECT_FALSE(resolve_call_path(std::string("/srv/a\0b", 8), std::nullopt, sources).has_value());
}

}  // namespace
}  // namespace korvane::services::fs
