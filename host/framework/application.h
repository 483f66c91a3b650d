#pragma once
// The running application, as the start-up hook and the services see it. Main thread only,
// except where a member says otherwise.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/framework/resource_table.h"
#include "host/framework/window.h"

namespace korvane::context {
struct AppContext;
}

namespace korvane::framework {

class Service;
struct ApplicationState;

class Application {
 public:
  explicit Application(ApplicationState& state) : state_(state) {}

  // The context handed to run(); read-only for the life of the process (any thread).
  const context::AppContext& context() const;

  std::optional<Window> window(std::string_view label) const;
  std::optional<WebView> webview(std::string_view label) const;
  // The web view labelled `label` with its window, or nothing when there is no such web view or
  // when not every web view of that window bears the window's own label.
  std::optional<WebviewWindow> webview_window(std::string_view label) const;
  std::vector<Window> windows() const;
  std::vector<WebView> webviews() const;

  // A registered service by name, or null.
  Service* service(std::string_view name) const;

  // Shared with the page by `rid` (any thread).
  ResourceTable& resources() const;

  // Runs every service's exit handling, then ends the process with `code` (any thread; the work
  // happens on the main loop). Does not return when called on the main thread.
  void exit(int code) const;
  // As exit(0), then starts the program anew with the same arguments.
  void restart() const;

 private:
  ApplicationState& state_;
};

}  // namespace korvane::framework
