#pragma once
// The shell service ("shell"): only `open`, which hands an address to the desktop's default
// application. Running programs (execute, spawn, kill) is not offered.

#include <memory>
#include <string_view>

namespace korvane::framework {
class Service;
}

namespace korvane::services {

std::unique_ptr<framework::Service> make_shell_service();

// Adds `window.__KORVANE__.shell`: open(path, openWith?).
std::string_view shell_page_api_script();

}  // namespace korvane::services
