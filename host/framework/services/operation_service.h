#pragma once
// A service made of a table of operations, each answering through the call's responder.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/framework/application.h"
#include "host/framework/invocation.h"
#include "host/framework/service.h"
#include "host/framework/services/service_arguments.h"

namespace korvane::services {

class OperationService : public framework::Service {
 public:
  using Operation = std::function<void(framework::Invocation&)>;

  explicit OperationService(std::string name) : name_(std::move(name)) {}

  std::string_view name() const override { return name_; }
  std::expected<void, std::string> initialise(framework::Application& app,
                                              const nlohmann::json& config) override;
  bool handle(std::string_view operation, framework::Invocation& call) override;

  // The operations handle() answers, ordered by name.
  std::vector<std::string_view> operation_names() const;

 protected:
  void add_operation(std::string operation, Operation body);
  // Called from initialise once the application is known.
  virtual std::expected<void, std::string> on_initialise(const nlohmann::json& config) {
    (void)config;
    return {};
  }
  const framework::Application& app() const { return *app_; }

  static ServiceArguments arguments(std::string_view operation, const framework::Invocation& call) {
    return ServiceArguments(operation, call.args());
  }

 private:
  std::string name_;
  std::map<std::string, Operation, std::less<>> operations_;
  std::optional<framework::Application> app_;
};

// Answers a call from an expected value: its JSON on success, its text on failure.
template <class T>
void answer(framework::Invocation& call, const std::expected<T, std::string>& result) {
  if (!result) {
    call.responder.reject(result.error());
  } else if constexpr (std::is_void_v<T>) {
    call.responder.resolve(nullptr);
  } else {
    call.responder.resolve(nlohmann::json(*result));
  }
}

}  // namespace korvane::services
