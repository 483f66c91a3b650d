#pragma once
// Reads the page's accelerator texts ("CmdOrCtrl+Shift+K") into GTK's form ("<Control><Shift>k").

#include <expected>
#include <string>
#include <string_view>

namespace korvane::services {

// The GTK accelerator text, or an error for an unknown modifier or an empty key.
std::expected<std::string, std::string> gtk_accelerator_from_text(std::string_view text);

}  // namespace korvane::services
