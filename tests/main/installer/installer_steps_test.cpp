/*
 * Table-driven unit tests for the installer helpers: file-name sanitizing, white-space trimming,
 * the path built from TMPDIR, and the text given for a system error number.
 */
#include "src/main/installer_steps.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "src/main/download_and_run_installer.h"

namespace korvane::app {
namespace {

// The cases show a name is filtered byte by byte, not rejected: separators, spaces and shell
// characters vanish while dots stay, so ".." survives and "../../" becomes "....", and each byte
// of a multi-byte sequence is dropped.
TEST(SanitizeInstallerFileName, KeepsOnlyAsciiLettersDigitsDashDotUnderscore) {
  const struct {
    std::string_view name;
    std::string_view safe;
  } cases[] = {
      {"../../setup 1.2.bin", "....setup1.2.bin"},
      {"\xc3\x9cn\xc3\xaf"
       "code-\xe5\x90\x8d\xe5\x89\x8d_v2.AppImage",
       "ncode-_v2.AppImage"},
      {"korvane_1.2.0_amd64.deb", "korvane_1.2.0_amd64.deb"},
      {"..", ".."},
      {"/ \\ \t", ""},
      {"", ""},
      {"a;rm -rf ~;b", "arm-rfb"},
      {std::string_view("a\0b", 3), "ab"},
      {"\xff\xfe"
       "x",
       "x"},  // bytes that are no UTF-8 go too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_installer_file_name(c.name), c.safe) << c.name;
  }
}

// Multi-byte blanks are trimmed only as well-formed sequences; a stray or overlong byte pair
// counts as text, and a string of nothing but blanks trims to empty.
TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  const struct {
    std::string_view text;
    std::string_view trimmed;
  } cases[] = {
      {" \t\r\n\v\fabc \n", "abc"},
      {"\xc2\xa0"
       "abc"
       "\xe3\x80\x80",
       "abc"},  // no-break space, ideographic space
      {"\xe2\x80\xa8"
       "abc"
       "\xc2\x85",
       "abc"},  // line separator, next line
      {"\xe2\x80\x8b"
       "abc",
       "\xe2\x80\x8b"
       "abc"},  // zero-width space is no white space
      {"a b", "a b"},
      {" \n \xe2\x80\x83 ", ""},
      {"\xa0"
       "abc",
       "\xa0"
       "abc"},  // a lone continuation byte is text
      {"\xc0\xa0"
       "abc",
       "\xc0\xa0"
       "abc"},  // an overlong blank is text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installer::trim_white_space(c.text), c.trimmed) << c.text;
  }
}

// Saves TMPDIR before each test and restores it after, because the cases below set and unset it in
// the process-wide environment.
class InstallerPath : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv("TMPDIR")) saved_ = value;
  }
  void TearDown() override {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  // Empty when TMPDIR was unset at the start, which makes TearDown unset it again.
  std::optional<std::string> saved_;
};

// An unset or empty TMPDIR falls back to /tmp, and a trailing slash on the directory is not
// doubled.
TEST_F(InstallerPath, JoinsTheTemporaryDirectoryWithOneSlash) {
  const struct {
    std::optional<std::string_view> tmpdir;
    std::string_view path;
  } cases[] = {
      {std::nullopt, "/tmp/setup.bin"},
      {"/var/tmp", "/var/tmp/setup.bin"},
      {"/var/tmp/", "/var/tmp/setup.bin"},
      {"relative/dir", "relative/dir/setup.bin"},
      {"/", "/setup.bin"},
      {"", "/tmp/setup.bin"},  // empty names no directory: not the root
  };
  for (const auto& c : cases) {
    if (c.tmpdir) {
      setenv("TMPDIR", std::string(*c.tmpdir).c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    EXPECT_EQ(installer::installer_path("setup.bin"), c.path) << c.tmpdir.value_or("(unset)");
  }
}

// The words come from the C library's strerror, so these expectations hold only where it phrases
// 13 and 2 this way.
TEST(SystemErrorText, IsStrerrorThenTheNumber) {
  EXPECT_EQ(installer::system_error_text(13), "Permission denied (os error 13)");
  EXPECT_EQ(installer::system_error_text(2), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace korvane::app
