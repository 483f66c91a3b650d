#pragma once
// The clipboard service ("clipboard-manager"): text, HTML with a text alternative, RGBA images,
// and clearing, on the desktop's clipboard.

#include <memory>
#include <string_view>

namespace korvane::framework {
class Service;
}

namespace korvane::services {

std::unique_ptr<framework::Service> make_clipboard_service();

// Adds `window.__KORVANE__.clipboardManager`: writeText(text), readText(), writeHtml(html,
// altText?), readImage(), writeImage(image), clear().
std::string_view clipboard_page_api_script();

}  // namespace korvane::services
