#pragma once
// A service plugs a family of page operations ("plugin:<name>|<operation>") into the framework.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::framework {

class Application;
struct Invocation;

class Service {
 public:
  virtual ~Service() = default;

  // The name the page uses between "plugin:" and "|"; also the key of its configuration entry.
  virtual std::string_view name() const = 0;

  // Called once, on the main thread, when the application is built (before any window exists).
  // `config` is the entry of the configuration's plugin section under name(), or null. An error
  // ends the build with that text.
  virtual std::expected<void, std::string> initialise(Application& app,
                                                      const nlohmann::json& config) {
    (void)app;
    (void)config;
    return {};
  }

  // Handles one admitted call on the main thread. The service answers through
  // `call.responder` now or later (it may move the responder, or the whole call, into a task).
  // Returns false when it has no such operation: the framework then rejects the call with
  // "Command <key> not found".
  virtual bool handle(std::string_view operation, Invocation& call) = 0;

  // Scripts the framework adds to the top frame of every page at document start, after the page
  // API scripts (for example the opener's link interception).
  virtual std::vector<std::string_view> page_scripts() const { return {}; }

  // Called once on the main thread before the process ends through Application::exit or
  // Application::restart, in service order.
  virtual void on_exit() {}
};

}  // namespace korvane::framework
