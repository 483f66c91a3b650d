#pragma once
// The program's own services, beside the framework's: the one list the program registers, so
// what is checked against the grant is what runs.

#include <memory>
#include <vector>

#include "host/framework/service.h"

namespace korvane::app {

// The nine services in their fixed order, which is also the order of their initialisation:
// clipboard, opener, file system, dialog, shell, store, notification, updater, process.
std::vector<std::unique_ptr<framework::Service>> program_services();

}  // namespace korvane::app
