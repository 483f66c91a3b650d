// How the clipboard service reads an image from the page, with the texts the page sees when it
// is wrong.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/services/clipboard/clipboard_image.h"

namespace korvane::services {
namespace {

using nlohmann::json;

// Two pixels of four bytes each, so rgba must hold exactly width * height * 4 = 2 * 1 * 4 = 8
// bytes, and values up to 255 pass through unchanged.
TEST(ClipboardImage, ReadsPixelsOfTheStatedSize) {
  const json value = {{"width", 2}, {"height", 1}, {"rgba", {1, 2, 3, 4, 250, 251, 252, 255}}};
  auto image = read_clipboard_image(value, "write_image", "image");
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4, 250, 251, 252, 255}));
  // Turning the parsed image back into JSON must give the very map it was read from, keys and byte
  // list alike.
  EXPECT_EQ(clipboard_image_json(*image), value);
}

TEST(ClipboardImage, RefusesWhatCannotBeAnImage) {
  struct Case {
    const char* what;
    json value;
    const char* reason;
  };
  // The zero width case passes its byte count (0 * 1 * 4 = 0 matches the empty list), but the
  // 16385 case does not, and both report the width range, so the range check comes before the byte
  // count.
  const Case cases[] = {
      {"not a map", json::array(), "expected a map with width, height and rgba"},
      {"no width", {{"height", 1}, {"rgba", {0, 0, 0, 0}}}, "`width` must be a whole number"},
      {"fractional height",
       {{"width", 1}, {"height", 1.5}, {"rgba", {0, 0, 0, 0}}},
       "`height` must be a whole number"},
      {"zero width",
       {{"width", 0}, {"height", 1}, {"rgba", json::array()}},
       "`width` must be between 1 and 16384"},
      {"side too large",
       {{"width", 16385}, {"height", 1}, {"rgba", json::array()}},
       "`width` must be between 1 and 16384"},
      {"short pixels",
       {{"width", 2}, {"height", 2}, {"rgba", {0, 0, 0, 0}}},
       "`rgba` holds 4 bytes, width * height * 4 is 16"},
      {"byte out of range",
       {{"width", 1}, {"height", 1}, {"rgba", {0, 256, 0, 0}}},
       "`rgba` must be a list of bytes"},
      {"negative byte",
       {{"width", 1}, {"height", 1}, {"rgba", {0, -1, 0, 0}}},
       "`rgba` must be a list of bytes"},
      {"pixels as text",
       {{"width", 1}, {"height", 1}, {"rgba", "AAAA"}},
       "`rgba` must be a list of bytes"},
  };
  for (const Case& c : cases) {
    // The command and argument names given here form the prefix of every error text, as the
    // expected strings below show.
    auto image = read_clipboard_image(c.value, "write_image", "image");
    ASSERT_FALSE(image) << c.what;
    EXPECT_EQ(image.error(),
              std::string("invalid args `image` for command `write_image`: ") + c.reason)
        << c.what;
  }
}

}  // namespace
}  // namespace korvane::services
