/*
 * Runs named operations for a service: subclasses register bodies with add_operation, initialise
 * stores the application before the subclass hook runs, and handle finds a body by its name and
 * runs it.
 */
#include "host/framework/services/operation_service.h"

namespace korvane::services {

std::expected<void, std::string> OperationService::initialise(framework::Application& app,
                                                              const nlohmann::json& config) {
  // The application is stored first because on_initialise overrides read it through app().
  app_.emplace(app);
  return on_initialise(config);
}

bool OperationService::handle(std::string_view operation, framework::Invocation& call) {
  const auto it = operations_.find(operation);
  // False means the name is unknown; the body answers through the invocation, so true does not
  // mean the operation succeeded.
  if (it == operations_.end()) return false;
  it->second(call);
  return true;
}

std::vector<std::string_view> OperationService::operation_names() const {
  std::vector<std::string_view> names;
  names.reserve(operations_.size());
  for (const auto& [name, body] : operations_) names.push_back(name);
  return names;
}

void OperationService::add_operation(std::string operation, Operation body) {
  operations_.insert_or_assign(std::move(operation), std::move(body));
}

}  // namespace korvane::services
