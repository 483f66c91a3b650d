#include "host/json/json_nesting.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace {

using korvane::json_text::max_nesting_depth;
using korvane::json_text::nested_too_deep;

std::string arrays(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

std::string objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "0";
  text += std::string(depth, '}');
  return text;
}

// The depth the JSON reader itself sees, walked without recursion.
std::size_t reader_depth(const nlohmann::json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [value, depth] = pending.back();
    pending.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *value) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

struct Row {
  const char* name;
  std::string text;
  bool too_deep;
};

std::vector<Row> rows() {
  const std::size_t limit = max_nesting_depth;
  return {
      {"scalar", "7", false},
      {"arrays at the limit", arrays(limit), false},
      {"arrays one past the limit", arrays(limit + 1), true},
      {"objects at the limit", objects(limit), false},
      {"objects one past the limit", objects(limit + 1), true},
      {"a million levels", arrays(1'000'000), true},
      {"mixed arrays and objects past the limit", "{\"k\":" + arrays(limit) + "}", true},
      {"siblings do not add up", "[" + arrays(limit - 1) + "," + arrays(limit - 1) + "]", false},
      // Attack stopped: brackets the reader sees as structure must all be counted, also after
      // strings that hold escapes.
      {"after an escaped quote", "[\"\\\"\"," + arrays(limit) + "]", true},
      {"after an escaped backslash", "[\"\\\\\"," + arrays(limit) + "]", true},
      {"after a string of brackets", "[\"]]]]}}}}\"," + arrays(limit) + "]", true},
      {"after a unicode escape", "[\"\\u005b\\u005d\"," + arrays(limit) + "]", true},
      // What the check might wrongly refuse: brackets inside strings are no structure.
      {"brackets inside a string", "[\"" + std::string(limit * 4, '[') + "\"]", false},
      {"braces inside a key", "{\"" + std::string(limit * 4, '{') + "\":1}", false},
      {"escaped quote keeps the string open", "[\"\\\"" + std::string(limit * 4, '[') + "\"]",
       false},
      {"bytes payload of base64 text", "{\"bytes\":\"" + std::string(100'000, 'A') + "\"}", false},
  };
}

TEST(JsonNesting, ScansAsTheReaderNests) {
  for (const auto& row : rows()) {
    EXPECT_EQ(nested_too_deep(row.text), row.too_deep) << row.name;
    const auto parsed = nlohmann::json::parse(row.text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << row.name;
    EXPECT_EQ(reader_depth(parsed) > max_nesting_depth, row.too_deep) << row.name;
  }
}

TEST(JsonNesting, TextThatIsNoJsonIsLeftToTheReader) {
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"empty", ""},
      {"unterminated string", "[\"abc"},
      {"trailing backslash", "[\"abc\\"},
      {"closing brackets only", std::string(10'000, ']')},
  };
  for (const auto& [name, text] : texts) EXPECT_FALSE(nested_too_deep(text)) << name;
}

TEST(JsonNesting, RefusalNamesTheLimit) {
  EXPECT_EQ(korvane::json_text::nested_too_deep_text(), "JSON nested deeper than 512 levels");
}

}  // namespace
