/*
 * Checks read_string_argument, which takes a command name, a key and a pointer to the call's JSON
 * arguments, and gives either that key's string value or an error text. Every error shown starts
 * with "invalid args `KEY` for command `COMMAND`: " and then a detail.
 */
#include "src/main/host_command_arguments.h"

#include <gtest/gtest.h>

namespace korvane::app {
namespace {

using nlohmann::json;

// An empty string counts as a present value, not a missing one, and keys other than the one asked
// for are never checked, even when they hold a number.
TEST(ReadStringArgument, AcceptsStringsIncludingEmptyAndIgnoresOtherKeys) {
  const json args = {{"url", ""}, {"filename", "setup.run"}, {"extra", 5}};
  EXPECT_EQ(read_string_argument("download_and_run_installer", "url", &args), "");
  EXPECT_EQ(read_string_argument("download_and_run_installer", "filename", &args), "setup.run");
}

TEST(ReadStringArgument, MissingKeyNamesCommandAndKeyTwice) {
  const json args = json::object();
  EXPECT_EQ(read_string_argument("fetch_update_manifest", "url", &args).error(),
            "invalid args `url` for command `fetch_update_manifest`: command "
            "fetch_update_manifest missing required key url");
}

// Lookup is exact: neither "URL" nor "url " matches "url".
TEST(ReadStringArgument, KeysAreExact) {
  const json args = {{"URL", "https://example.test/"}, {"url ", "x"}};
  EXPECT_FALSE(read_string_argument("fetch_update_manifest", "url", &args).has_value());
}

// Arrays, bare strings and null behave as objects without keys, so they give the missing-key error
// rather than a wrong-type one.
TEST(ReadStringArgument, NonObjectArgumentsHaveNoKeys) {
  for (const json& args : {json::array({"url"}), json("url"), json(nullptr)}) {
    const auto read = read_string_argument("fetch_update_manifest", "url", &args);
    ASSERT_FALSE(read.has_value()) << args.dump();
    EXPECT_NE(read.error().find("missing required key url"), std::string::npos);
  }
}

// Both 42 and 1.5 are reported as "number", so integer and floating JSON numbers share one kind
// name.
TEST(ReadStringArgument, WrongTypeNamesWhatWasFound) {
  struct Case {
    json value;
    std::string_view kind;
  };
  const Case cases[] = {
      {json(42), "number"},           {json(1.5), "number"},
      {json(true), "boolean"},        {json(nullptr), "null"},
      {json::array({1, 2}), "array"}, {json::object({{"a", "b"}}), "object"},
  };
  for (const Case& c : cases) {
    const json args = {{"signature", c.value}};
    const auto read = read_string_argument("download_and_run_installer", "signature", &args);
    ASSERT_FALSE(read.has_value()) << c.value.dump();
    const std::string& text = read.error();
    EXPECT_TRUE(
        text.starts_with("invalid args `signature` for command `download_and_run_installer`: "))
        << text;
    EXPECT_NE(text.find(c.kind), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("expected a string")) << text;
  }
}

// A null arguments pointer means the call carried a bytes payload, which has a message of its own.
TEST(ReadStringArgument, BytesPayloadHasNoKeys) {
  EXPECT_EQ(read_string_argument("download_and_run_installer", "url", nullptr).error(),
            "invalid args `url` for command `download_and_run_installer`: command "
            "download_and_run_installer expected a value for key url but the IPC call used a "
            "bytes payload");
}

}  // namespace
}  // namespace korvane::app
