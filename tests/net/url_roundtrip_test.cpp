// Outside input reaches the URL parser from the page and from "location" headers: whatever it
// is given, parsing must not fault, and a serialised URL must parse back to itself.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/net/url.h"

namespace korvane::net {
namespace {

const char* const kSeeds[] = {
    "http://user:pass@example.com:8080/a/b/../c?q=1#f",
    "https://[::ffff:127.0.0.1]/x\\y",
    "http://0x7f.1/%2e%2E/",
    "https://b\xC3\xBC"
    "cher.example/\xC3\xA4?\xC3\xA4",
    "ftp://h/p",
    "mailto:a@b",
    "file:///C:/dir/../x",
    "//host/path",
    "?q#f",
    "../../x",
};

constexpr char kAlphabet[] = "/\\:@?#[]%.0x1aA \t\n\x7F\x80\xC3\xBC-";

TEST(UrlParserUnderMutation, NeverFaultsAndSerialisationIsStable) {
  std::mt19937 random(20240611);
  const Url base = *parse_url("https://example.com/downloads/update.json?_=1");
  for (int round = 0; round < 10000; ++round) {
    std::string input = kSeeds[random() % std::size(kSeeds)];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = input.empty() ? 0 : random() % (input.size() + 1);
      const char c = kAlphabet[random() % (sizeof kAlphabet - 1)];
      switch (random() % 3) {
        case 0:
          input.insert(input.begin() + static_cast<long>(at), c);
          break;
        case 1:
          if (at < input.size()) input.erase(at, 1);
          break;
        default:
          if (at < input.size()) input[at] = c;
          break;
      }
    }
    for (const Url* against : {static_cast<const Url*>(nullptr), &base}) {
      const std::optional<Url> url = parse_url(input, against);
      if (!url) continue;
      const std::string href = url->href();
      const std::optional<Url> again = parse_url(href);
      ASSERT_TRUE(again.has_value()) << "input: " << input << "\nhref: " << href;
      EXPECT_EQ(again->href(), href) << "input: " << input;
    }
  }
}

}  // namespace
}  // namespace korvane::net
