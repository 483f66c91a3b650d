#pragma once
// The program's process service ("process"): "exit" with a code and "restart", both after every
// service's own exit handling.

#include <memory>

namespace korvane::framework {
class Service;
}

namespace korvane::services {

std::unique_ptr<framework::Service> make_process_service();

}  // namespace korvane::services
