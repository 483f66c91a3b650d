/*
 * Chainable setters that fill the builder which run() later takes; each returns the builder
 * itself.
 */
#include "host/framework/application_builder.h"

#include <algorithm>

namespace korvane::framework {

ApplicationBuilder& ApplicationBuilder::set_setup_hook(SetupHook hook) {
  hook_ = std::move(hook);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::add_service(std::unique_ptr<Service> service) {
  if (!service) return *this;
  // A null service is ignored. A repeated name removes the earlier entry, so the newcomer comes
  // last in the initialisation order.
  std::erase_if(services_, [&](const auto& s) { return s->name() == service->name(); });
  services_.push_back(std::move(service));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::set_command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

}  // namespace korvane::framework
