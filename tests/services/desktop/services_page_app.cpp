// The four services in a real shell window: the page calls them through their page API scripts
// and the bridge, with the program's own permission grant deciding. The page reports each check
// to the host command "report"; the process prints one line per check and ends with status 0
// only when every check passed.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/context/app_context.h"
#include "host/context/config_record.h"
#include "host/context/embedded_frontend.h"
#include "host/context/package_details.h"
#include "host/framework/application_builder.h"
#include "host/framework/page_api_script.h"
#include "host/services/clipboard/clipboard_service.h"
#include "host/services/dialog/dialog_service.h"
#include "host/services/notification/notification_service.h"
#include "host/services/shell_open/shell_service.h"
#include "tests/services/desktop/fake_notification_server.h"

namespace framework = korvane::framework;
namespace context = korvane::context;
namespace services = korvane::services;
using nlohmann::json;

namespace {

// The fake server is a global because handle_command, a free function, can reach the server it
// fakes a click on only this way.
korvane::services::testing::FakeNotificationServer g_notification_server;
// "report" commands add to these counters, and finish prints them.
int g_passed = 0;
int g_failed = 0;

// _exit skips static destructors and atexit handlers, so stdout is flushed by hand first; the
// status is 0 only when at least one check passed and none failed, so a page that reports nothing
// also fails.
[[noreturn]] void finish() {
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  std::fflush(stdout);
  _exit(g_failed == 0 && g_passed > 0 ? 0 : 1);
}

bool handle_command(framework::Invocation& call) {
  // A call without args is read as an empty object, so each value() below falls back to its
  // default.
  const json args = call.args() ? *call.args() : json::object();
  if (call.command == "report") {
    const bool ok = args.value("ok", false);
    (ok ? g_passed : g_failed)++;
    // A failing check prints its detail after a colon, as "FAIL name: detail"; a passing one
    // prints only "PASS name".
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", args.value("name", "?").c_str(),
                ok ? "" : ": ", ok ? "" : args.value("detail", "").c_str());
    std::fflush(stdout);
    call.responder.resolve(nullptr);
    return true;
  }
  // The fake server gives out increasing ids, so next_id - 1 is the id it answered most recently.
  if (call.command == "click_last_notification") {
    // As a user's click on the newest notification, reported by the server.
    korvane::services::testing::emit_notification_signal(
        g_notification_server.connection, "ActionInvoked",
        g_variant_new("(us)", g_notification_server.next_id - 1, "default"));
    call.responder.resolve(nullptr);
    return true;
  }
  // The call is resolved before finish, which never returns.
  if (call.command == "done") {
    call.responder.resolve(nullptr);
    finish();
  }
  // Returning false reports that this handler does not take the command.
  return false;
}

}  // namespace

int main() {
  auto config = context::build_config_record();
  auto package = context::build_package_details();
  auto grant = context::build_permission_grant();
  // Status 2 marks a setup failure, apart from failed checks (1) and a run that ended without
  // "done" (3).
  if (!config || !package || !grant) {
    std::fprintf(stderr, "context build failed\n");
    return 2;
  }
  context::AppContext app_context{
      .config = std::move(*config),
      .package = std::move(*package),
      .app_icon = std::nullopt,
      .default_window_icon = std::nullopt,
      .grant_checker = {.service_manifests = {}, .grant = std::move(*grant)},
      .file_index =
          std::make_unique<context::EmbeddedFileIndex>(context::embedded_frontend_index()),
      .page_api_scripts = std::vector<std::string_view>{framework::bridge_page_api_script(),
                                                        services::clipboard_page_api_script(),
                                                        services::dialog_page_api_script(),
                                                        services::notification_page_api_script(),
                                                        services::shell_page_api_script()},
  };

  // The notification server needs the private session bus given in the environment; without one
  // the program stops before any window opens.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || !g_notification_server.start(bus)) {
    std::fprintf(stderr, "no private session bus for the notification server\n");
    return 2;
  }

  // This detached watchdog covers a page that never sends "done": after 40 seconds it prints a
  // failing line and exits with 1 from its own thread.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(40));
    std::printf("FAIL timed out\n");
    std::fflush(stdout);
    _exit(1);
  }).detach();

  framework::ApplicationBuilder builder;
  builder.add_service(services::make_clipboard_service());
  builder.add_service(services::make_dialog_service());
  builder.add_service(services::make_shell_service());
  builder.add_service(services::make_notification_service());
  builder.set_command_handler(handle_command);
  // run coming back at all means the page never sent "done", so the result is status 3 either way,
  // with the error text when there is one.
  auto ran = framework::run(std::move(builder), std::move(app_context));
  std::fprintf(stderr, "run failed: %s\n", ran ? "" : ran.error().c_str());
  return 3;
}
