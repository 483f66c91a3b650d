#include "host/services/process/process_service.h"

#include <algorithm>
#include <climits>

#include "host/framework/services/operation_service.h"

namespace korvane::services {
namespace {

class ProcessService final : public OperationService {
 public:
  ProcessService() : OperationService("process") {
    add_operation("exit", [this](framework::Invocation& call) { exit(call); });
    add_operation("restart", [this](framework::Invocation& call) { restart(call); });
  }

 private:
  void exit(framework::Invocation& call) {
    auto code = arguments("exit", call).integer("code");
    if (!code) return call.responder.reject(code.error());
    // The process status keeps only what an int can carry.
    const int status = static_cast<int>(std::clamp<std::int64_t>(*code, INT_MIN, INT_MAX));
    // No answer: the process ends inside this call.
    app().exit(status);
  }

  void restart(framework::Invocation&) { app().restart(); }
};

}  // namespace

std::unique_ptr<framework::Service> make_process_service() {
  return std::make_unique<ProcessService>();
}

}  // namespace korvane::services
