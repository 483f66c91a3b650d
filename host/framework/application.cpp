/*
 * Answers lookups over the shared ApplicationState: windows and web views by label, services by
 * name, and the resource table. It also hands exit and restart to the main loop. Window and
 * WebView values are built afresh from the state's entries on each call. exit and restart capture
 * only a pointer to the state, which the queued task uses later.
 */
#include "host/framework/application.h"

#include "host/framework/application_exit.h"
#include "host/framework/application_state.h"
#include "host/framework/main_thread.h"

namespace korvane::framework {

const context::AppContext& Application::context() const { return state_.context; }

std::optional<Window> Application::window(std::string_view label) const {
  for (const auto& window : state_.windows) {
    // The first window in state order with the label is returned; later duplicates never are.
    if (window->label == label) return Window(window);
  }
  return std::nullopt;
}

std::optional<WebView> Application::webview(std::string_view label) const {
  for (const auto& window : state_.windows) {
    for (const auto& page : window->webviews) {
      // Web views are searched window by window, so the first match in that order is returned.
      if (page->label == label) return WebView(page);
    }
  }
  return std::nullopt;
}

std::optional<WebviewWindow> Application::webview_window(std::string_view label) const {
  for (const auto& window : state_.windows) {
    for (const auto& page : window->webviews) {
      if (page->label != label) continue;
      // Every web view of that window, the found one included, must carry the window's label. Any
      // other label returns nothing at once, without searching later windows.
      for (const auto& other : window->webviews) {
        if (other->label != window->label) return std::nullopt;
      }
      return WebviewWindow{Window(window), WebView(page)};
    }
  }
  return std::nullopt;
}

std::vector<Window> Application::windows() const {
  std::vector<Window> out;
  for (const auto& window : state_.windows) out.emplace_back(window);
  return out;
}

std::vector<WebView> Application::webviews() const {
  std::vector<WebView> out;
  for (const auto& window : state_.windows) {
    for (const auto& page : window->webviews) out.emplace_back(page);
  }
  return out;
}

Service* Application::service(std::string_view name) const {
  const auto found = state_.services_by_name.find(name);
  // An unknown name gives null rather than an error.
  return found == state_.services_by_name.end() ? nullptr : found->second;
}

ResourceTable& Application::resources() const { return state_.resources; }

void Application::exit(int code) const {
  ApplicationState* state = &state_;
  // end_application runs later on the main loop, reaching the state through the captured pointer;
  // `false` marks a plain exit.
  run_on_main([state, code] { detail::end_application(*state, code, false); });
}

void Application::restart() const {
  ApplicationState* state = &state_;
  // Restart takes the same ending path with code 0 and the restart flag set.
  run_on_main([state] { detail::end_application(*state, 0, true); });
}

}  // namespace korvane::framework
