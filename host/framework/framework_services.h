#pragma once
// The framework's own services ("path", "event", "window", "webview", "app", "resources",
// "image", "menu", in this order), which the run step registers before the program's.
// Declared here and defined in host/framework/services: every executable that links the framework
// library gets them (the framework's own tests link its objects and bring a stand-in definition).

#include <memory>
#include <vector>

#include "host/framework/service.h"

namespace korvane::framework {

std::vector<std::unique_ptr<Service>> make_framework_services();

}  // namespace korvane::framework
