/*
 * Builds the framework's services in a fixed order, using empty OperationService instances for the
 * services whose operations the page's grant never allows.
 */
#include "host/framework/framework_services.h"

#include "host/framework/services/framework_service_factories.h"
#include "host/framework/services/operation_service.h"

namespace korvane::services {

// The service answers to `name` but has no operations added.
std::unique_ptr<framework::Service> make_service_without_operations(std::string name) {
  return std::make_unique<OperationService>(std::move(name));
}

}  // namespace korvane::services

namespace korvane::framework {

// Eight services are built; the tray listed in the manifests is not among them.
std::vector<std::unique_ptr<Service>> make_framework_services() {
  using namespace korvane::services;
  std::vector<std::unique_ptr<Service>> services;
  services.push_back(make_path_service());
  services.push_back(make_event_service());
  services.push_back(make_window_service());
  services.push_back(make_service_without_operations("webview"));
  services.push_back(make_app_service());
  services.push_back(make_service_without_operations("resources"));
  services.push_back(make_service_without_operations("image"));
  services.push_back(make_menu_service());
  return services;
}

}  // namespace korvane::framework
