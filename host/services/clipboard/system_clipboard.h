#pragma once
// The desktop's clipboard (GTK's CLIPBOARD selection). Main thread only; reads answer later on
// the main loop, when the owner of the clipboard has sent its data.

#include <functional>
#include <optional>
#include <string>

#include "host/services/clipboard/clipboard_image.h"

namespace korvane::services {

void write_clipboard_text(const std::string& text);
// Offers the HTML as "text/html" and `alternative` (the HTML itself when absent) to programs
// that take only text.
void write_clipboard_html(const std::string& html, const std::optional<std::string>& alternative);
void write_clipboard_image(const ClipboardImage& image);
// Leaves the clipboard with no content at all.
void clear_clipboard();

// Nothing when the clipboard holds no text (or no image).
void read_clipboard_text(std::move_only_function<void(std::optional<std::string>)> done);
void read_clipboard_image(std::move_only_function<void(std::optional<ClipboardImage>)> done);

// Hands what this program put on the clipboard to the desktop's clipboard manager, so that it
// outlives the process.
void keep_clipboard_after_exit();

}  // namespace korvane::services
