#include "src/main/app_main.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "host/context/embedded_frontend.h"
#include "host/services/opener_service.h"
#include "host/services/process_service.h"
#include "host/shell/application_builder.h"
#if defined(KORVANE_HAS_CLIPBOARD_SERVICE)
#include "host/services/clipboard/clipboard_service.h"
#endif
#if defined(KORVANE_HAS_FS_SERVICE)
#include "host/services/fs/fs_service.h"
#endif
#if defined(KORVANE_HAS_DIALOG_SERVICE)
#include "host/services/dialog/dialog_service.h"
#endif
#if defined(KORVANE_HAS_SHELL_SERVICE)
#include "host/services/shell_open/shell_service.h"
#endif
#if defined(KORVANE_HAS_STORE_SERVICE)
#include "host/services/store/store_service.h"
#endif
#if defined(KORVANE_HAS_NOTIFICATION_SERVICE)
#include "host/services/notification/notification_service.h"
#endif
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
  // The services in their fixed order, which is also the order of their initialisation.
#if defined(KORVANE_HAS_CLIPBOARD_SERVICE)
  builder.add_service(services::make_clipboard_service());
#endif
  builder.add_service(services::make_opener_service({.intercept_links = true}));
#if defined(KORVANE_HAS_FS_SERVICE)
  builder.add_service(services::make_fs_service());
#endif
#if defined(KORVANE_HAS_DIALOG_SERVICE)
  builder.add_service(services::make_dialog_service());
#endif
#if defined(KORVANE_HAS_SHELL_SERVICE)
  builder.add_service(services::make_shell_service());
#endif
#if defined(KORVANE_HAS_STORE_SERVICE)
  builder.add_service(services::StoreServiceBuilder{}.build());
#endif
#if defined(KORVANE_HAS_NOTIFICATION_SERVICE)
  builder.add_service(services::make_notification_service());
#endif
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
