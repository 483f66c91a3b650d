#pragma once
// GTK and WebKit objects behind the handles, for the services that must touch them. Main thread
// only. Null once the window has been destroyed.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/framework/window.h"

namespace korvane::framework {

GtkWindow* native_window(const Window& window);
WebKitWebView* native_webview(const WebView& webview);

}  // namespace korvane::framework
