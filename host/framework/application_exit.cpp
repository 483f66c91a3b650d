#include "host/framework/application_exit.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/framework/application_state.h"
#include "host/framework/engine_helpers.h"
#include "host/framework/relaunch.h"

namespace korvane::framework::detail {

void end_application(ApplicationState& app, int code, bool restart) {
  if (app.exiting.exchange(true)) return;
  for (const auto& service : app.services) {
    try {
      service->on_exit();
    } catch (...) {
      // One service's failure must not keep the others from their clean-up.
    }
  }
  app.resources.clear();
  // Closing the views lets the engine's helper processes see the end at once.
  const auto windows = app.windows;
  for (const auto& window : windows) {
    if (window->window) gtk_widget_destroy(GTK_WIDGET(window->window));
  }
  std::fflush(nullptr);
  if (restart) {
    end_engine_helpers();
    relaunch();
    std::fprintf(stderr, "failed to restart the application: %s\n", std::strerror(errno));
    std::fflush(stderr);
    _exit(1);
  }
  // Worker threads may still run: end here without running static destructors under them.
  _exit(code);
}

void fail_fatally(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(nullptr);
  _exit(101);
}

}  // namespace korvane::framework::detail
