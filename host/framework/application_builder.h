#pragma once
// Assembling and running the application: the start-up hook, the program's services, the
// command handler, then run().

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/framework/application.h"
#include "host/framework/invocation.h"
#include "host/framework/service.h"

namespace korvane::context {
struct AppContext;
}

namespace korvane::framework {

using SetupHook = std::move_only_function<std::expected<void, std::string>(Application&)>;
// Given every admitted page call that names no service. Answers whether it handled the call;
// it may move the responder (or the whole call) away to answer later. Unhandled calls are
// rejected with "Command <name> not found".
using CommandHandler = std::function<bool(Invocation&)>;

class ApplicationBuilder {
 public:
  ApplicationBuilder& set_setup_hook(SetupHook hook);
  // Services are initialised in the order added; a name added twice replaces the earlier entry
  // (the new one goes to the end).
  ApplicationBuilder& add_service(std::unique_ptr<Service> service);
  ApplicationBuilder& set_command_handler(CommandHandler handler);

  SetupHook& setup_hook() { return hook_; }
  CommandHandler& command_handler() { return handler_; }
  std::vector<std::unique_ptr<Service>>& services() { return services_; }

 private:
  SetupHook hook_;
  CommandHandler handler_;
  std::vector<std::unique_ptr<Service>> services_;
};

// Builds the windowing runtime, registers and initialises the framework's services, the
// channel service, then the builder's services (each with its entry of the configuration's
// plugin section); the first failure returns its error. Then runs the GTK main loop on the
// calling thread: when it is ready, every configured window marked for creation is made, then
// the hook runs once (a failure of either is fatal: "Failed to setup app: ..."). Once the loop
// runs, run() does not come back: the process ends through Application::exit/restart, or with
// status 0 when the last window closes.
std::expected<void, std::string> run(ApplicationBuilder&& builder, context::AppContext&& context);

}  // namespace korvane::framework
