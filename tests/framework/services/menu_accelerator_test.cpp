/*
 * Tests gtk_accelerator_from_text, which turns the page's accelerator texts into GTK accelerator
 * strings, on texts it must convert and texts it must refuse.
 */
#include "host/framework/services/menu_accelerator.h"

#include <gtest/gtest.h>

namespace korvane::services {
namespace {

// A plus sign right after a separator is the key itself, so "Ctrl++" gives "<Control>plus", and
// key names are matched without regard to case ("pageup" gives "Page_Up").
TEST(MenuAccelerator, PageTextsInGtkForm) {
  const struct {
    std::string_view text, expected;
  } cases[] = {
      {"CmdOrCtrl+Shift+K", "<Control><Shift>k"},
      {"CommandOrControl+Q", "<Control>q"},
      {"Alt+F4", "<Alt>F4"},
      {"Super+Space", "<Super>space"},
      {"Ctrl++", "<Control>plus"},
      {"ctrl+pageup", "<Control>Page_Up"},
      {"Shift+,", "<Shift>comma"},
      {"Escape", "Escape"},
      {"+", "plus"},
  };
  for (const auto& c : cases) EXPECT_EQ(gtk_accelerator_from_text(c.text).value(), c.expected);
}

// Each text is refused because the key is missing ("Ctrl+"), the modifier is unknown ("Hyper"),
// only modifiers are given, or something follows a plus key ("Ctrl++Q").
TEST(MenuAccelerator, Refused) {
  for (std::string_view text : {"", "Hyper+Q", "Ctrl+", "+Q", "Ctrl+Shift", "Ctrl++Q", "++"}) {
    EXPECT_FALSE(gtk_accelerator_from_text(text).has_value()) << "\"" << text << "\"";
  }
}

}  // namespace
}  // namespace korvane::services
