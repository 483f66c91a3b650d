/*
 * Registers only "open" under "shell". on_initialise replaces the default rule with the one read
 * from the service's configuration, and a configuration that does not parse fails initialisation.
 * Until then, or when no entry is given, the default schemes apply.
 */
#include "host/services/shell_open/shell_service.h"

#include "host/framework/services/operation_service.h"
#include "host/services/common/desktop_launcher.h"
#include "host/services/shell_open/shell_open_rule.h"

namespace korvane::services {
namespace {

class ShellService final : public OperationService {
 public:
  ShellService() : OperationService("shell") {
    add_operation("open", [this](framework::Invocation& call) { open(call); });
  }

 protected:
  std::expected<void, std::string> on_initialise(const nlohmann::json& config) override {
    auto rule = ShellOpenRule::from_config(config);
    if (!rule) return std::unexpected(rule.error());
    rule_ = std::move(*rule);
    return {};
  }

 private:
  void open(framework::Invocation& call) {
    const auto args = arguments("open", call);
    // The target is read from the argument named "path", even when it is an address.
    auto target = args.text("path");
    if (!target) return call.responder.reject(target.error());
    auto program = args.optional_text("with");
    if (!program) return call.responder.reject(program.error());
    // A program named by the page would be outside input choosing what runs: only the
    // desktop's default application opens things here.
    if (*program) {
      return call.responder.reject("Not allowed to open " + *target + " with " + **program);
    }
    // Only a target the rule admits reaches the desktop's default application, and the launcher's
    // result becomes the answer.
    if (!rule_.allows(*target)) return call.responder.reject("Not allowed to open " + *target);
    answer(call, open_with_default_application(*target));
  }

  ShellOpenRule rule_;
};

}  // namespace

std::unique_ptr<framework::Service> make_shell_service() {
  return std::make_unique<ShellService>();
}

}  // namespace korvane::services
