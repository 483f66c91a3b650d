#include "src/main/app_main.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "host/context/embedded_frontend.h"
#include "host/framework/application_builder.h"
#include "src/main/context_thread.h"
#include "src/main/fatal_error.h"
#include "src/main/host_command_dispatch.h"
#include "src/main/main_window.h"
#include "src/main/program_services.h"

namespace korvane::app {

void main() {
  // Large answers to the page (a file read as text, say) pass through buffers of some MB on
  // worker threads. Once such a buffer is freed, the C library raises its threshold for handing
  // memory back to the system to that size, and later buffers of up to 32 MB stay in the
  // threads' arenas: every 50 MB read left some 64 MiB behind. A fixed threshold (the library's
  // own starting value) gives every large buffer back when it is freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  framework::ApplicationBuilder builder;
  builder.set_setup_hook(setup_main_window);
  // The services in their fixed order, which is also the order of their initialisation.
  for (auto& service : program_services()) builder.add_service(std::move(service));
  builder.set_command_handler(dispatch_host_command);

  auto context = make_context_on_thread(context::embedded_frontend_index());
  if (!context) {
    std::fputs("failed to create the framework's generated context\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }

  auto ran = framework::run(std::move(builder), std::move(*context));
  if (!ran) fatal_error("error while running the framework's application", ran.error());
  // run() only comes back with an error; the loop ends the process itself.
  std::_Exit(0);
}

}  // namespace korvane::app
