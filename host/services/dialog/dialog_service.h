#pragma once
// The dialog service ("dialog"): a message box, and the file choosers to open and to save, each
// modal to the calling window.

#include <memory>
#include <string_view>

namespace korvane::framework {
class Service;
}

namespace korvane::services {

std::unique_ptr<framework::Service> make_dialog_service();

// Adds `window.__KORVANE__.dialog`: message(text, options?), ask(text, options?),
// confirm(text, options?), open(options?), save(options?).
std::string_view dialog_page_api_script();

}  // namespace korvane::services
