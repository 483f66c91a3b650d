#pragma once
// The framework's own page API script: the bridge global `window.__KORVANE__` with its members app,
// core, dpi, event, image, menu, mocks, path, tray, webview, webviewWindow and window, over the
// bridge's internal object `window.__KORVANE_INTERNALS__`. First of the context's page scripts.

#include <string_view>

namespace korvane::framework {

std::string_view bridge_page_api_script();

}  // namespace korvane::framework
