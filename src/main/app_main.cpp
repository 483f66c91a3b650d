#include "src/main/app_main.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "host/context/embedded_frontend.h"
#include "host/services/opener_service.h"
#include "host/services/process_service.h"
#include "host/shell/application_builder.h"
#if defined(KORVANE_HAS_UPDATER_SERVICE)
#include "host/updater/updater_service.h"
#endif
#include "src/main/context_thread.h"
#include "src/main/fatal_error.h"
#include "src/main/host_command_dispatch.h"
#include "src/main/main_window.h"

namespace korvane::app {

void main() {
  shell::ApplicationBuilder builder;
  builder.set_setup_hook(setup_main_window);
  // The services in their fixed order: clipboard, opener, file system, dialog, shell, store,
  // notification, updater, process. Those this build has, in that order.
  builder.add_service(services::make_opener_service({.intercept_links = true}));
#if defined(KORVANE_HAS_UPDATER_SERVICE)
  builder.add_service(updater::make_updater_service());
#endif
  builder.add_service(services::make_process_service());
  builder.set_command_handler(dispatch_host_command);

  auto context = make_context_on_thread(context::embedded_frontend_index());
  if (!context) {
    std::fputs("failed to create the framework's generated context\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }

  auto ran = shell::run(std::move(builder), std::move(*context));
  if (!ran) fatal_error("error while running the framework's application", ran.error());
  // run() only comes back with an error; the loop ends the process itself.
  std::_Exit(0);
}

}  // namespace korvane::app
