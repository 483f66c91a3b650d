/*
 * Tests ServiceArguments, which reads a command's named arguments from a JSON object, or from
 * nothing when the call carried raw bytes. Each read returns a value or an error text that names
 * both the key and the command.
 */
#include "host/framework/services/service_arguments.h"

#include <gtest/gtest.h>

namespace korvane::services {
namespace {

using nlohmann::json;

// Gives a fixed text on success so that a read that unexpectedly succeeds shows up in the
// comparison.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string("(no error)") : result.error();
}

// "big" is 2^64-1: JSON holds it as unsigned, but integer() refuses it, while number() accepts an
// integer value such as 3 as 3.0.
TEST(ServiceArguments, ReadsPresentValues) {
  const json args = {{"url", "https://a"}, {"code", 3}, {"big", 18446744073709551615u},
                     {"flag", true},       {"x", 1.5},  {"nothing", nullptr}};
  const ServiceArguments read("open_url", &args);
  EXPECT_EQ(read.text("url").value(), "https://a");
  EXPECT_EQ(read.integer("code").value(), 3);
  EXPECT_TRUE(read.boolean("flag").value());
  EXPECT_DOUBLE_EQ(read.number("x").value(), 1.5);
  EXPECT_DOUBLE_EQ(read.number("code").value(), 3.0);
  // Null counts as absent, as undefined does on the page.
  EXPECT_EQ(read.optional_text("nothing").value(), std::nullopt);
  EXPECT_EQ(read.optional_integer("missing").value(), std::nullopt);
  EXPECT_TRUE(read.optional_value("missing").value().is_null());
  EXPECT_FALSE(read.integer("big").has_value());
  // The value itself, not a copy of it.
  EXPECT_EQ(read.optional_ref("x").value(), &args.at("x"));
  EXPECT_EQ(read.optional_ref("nothing").value(), nullptr);
  EXPECT_EQ(read.optional_ref("missing").value(), nullptr);
}

// The texts follow one layout: the key and command first, then the missing key or the type found,
// with its value, and the type expected.
TEST(ServiceArguments, FailureTexts) {
  const json args = {{"url", 5}, {"code", "0"}, {"flag", "yes"}, {"list", json::array()}};
  const ServiceArguments read("open_url", &args);
  const struct {
    std::string got;
    std::string_view expected;
  } cases[] = {
      {error_of(read.text("missing")),
       "invalid args `missing` for command `open_url`: command open_url missing required key "
       "missing"},
      {error_of(read.text("url")),
       "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
      {error_of(read.text("list")),
       "invalid args `list` for command `open_url`: invalid type: sequence, expected a string"},
      {error_of(read.integer("code")),
       "invalid args `code` for command `open_url`: invalid type: string \"0\", expected an "
       "integer"},
      {error_of(read.boolean("flag")),
       "invalid args `flag` for command `open_url`: invalid type: string \"yes\", expected a "
       "boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// A null arguments pointer stands for a bytes payload: required reads fail with a text naming that
// payload, and optional reads fail too instead of reporting the key as absent.
TEST(ServiceArguments, BytesPayloadHasNoKeys) {
  const ServiceArguments read("exit", nullptr);
  EXPECT_EQ(read.integer("code").error(),
            "invalid args `code` for command `exit`: command exit expected a value for key code "
            "but the IPC call used a bytes payload");
  EXPECT_FALSE(read.optional_text("with").has_value());
  EXPECT_FALSE(read.optional_ref("with").has_value());
}

}  // namespace
}  // namespace korvane::services
