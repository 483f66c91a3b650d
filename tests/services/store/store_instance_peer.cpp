// One instance of the program's store service in a process of its own, for the tests that run
// two instances on one store file. It takes orders on its standard input, one JSON line each:
// {"op": "<operation>", "args": {...}}, runs the operation as the bridge hands it a call the
// grant admitted, and answers each with one line: {"ok": <answer>} or {"error": "<text>"}. The
// data directory is the one HOME and XDG_DATA_HOME name, as the test set them.

#include <iostream>
#include <string>

#include "host/services/store/store_service.h"
#include "tests/services/fs/service_test_support.h"

int main() {
  using nlohmann::json;
  korvane::testing::TestApplication application;
  auto service = korvane::services::StoreServiceBuilder().build();
  if (!service->initialise(application.app(), nullptr)) return 2;
  auto& store = static_cast<korvane::services::StoreService&>(*service);
  std::string line;
  while (std::getline(std::cin, line)) {
    const json order = json::parse(line, nullptr, false);
    if (!order.is_object() || !order.contains("op")) return 3;
    const std::string operation = order["op"].get<std::string>();
    auto answer = store.perform(
        operation, application.call("plugin:store|" + operation, order.value("args", json())));
    const json reply = answer ? json{{"ok", std::move(*answer)}} : json{{"error", answer.error()}};
    std::cout << reply.dump() << std::endl;  // flushed: the test waits for it
  }
  return 0;
}
