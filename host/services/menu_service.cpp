// The "menu" service (being written).
#include "host/services/framework_service_factories.h"
#include "host/services/operation_service.h"

namespace korvane::services {
std::unique_ptr<shell::Service> make_menu_service() {
  return std::make_unique<OperationService>("menu");
}
}  // namespace korvane::services
