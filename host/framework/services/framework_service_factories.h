#pragma once
// Constructors of the framework's own services, gathered by make_framework_services().

#include <memory>

#include "host/framework/service.h"

namespace korvane::services {

std::unique_ptr<framework::Service> make_path_service();
std::unique_ptr<framework::Service> make_event_service();
std::unique_ptr<framework::Service> make_window_service();
std::unique_ptr<framework::Service> make_app_service();
std::unique_ptr<framework::Service> make_menu_service();
// "webview", "resources" and "image": the grant allows the page none of their operations.
std::unique_ptr<framework::Service> make_service_without_operations(std::string name);

}  // namespace korvane::services
