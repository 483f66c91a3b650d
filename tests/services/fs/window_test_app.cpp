// The file-system and store services with their page scripts in a real WebKitGTK window: a
// fixture page drives fs, store and log through the bridge and reports each check; at the end the
// host checks what reached the disk. Prints one line per check; status 0 only when all passed.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/context/app_context.h"
#include "host/context/config_record.h"
#include "host/context/embedded_frontend.h"
#include "host/context/package_details.h"
#include "host/framework/application_builder.h"
#include "host/framework/page_api_script.h"
#include "host/services/fs/fs_service.h"
#include "host/services/fs/page_api_scripts.h"
#include "host/services/store/page_api_script.h"
#include "host/services/store/store_service.h"

namespace framework = korvane::framework;
namespace context = korvane::context;
namespace services = korvane::services;
using nlohmann::json;

namespace {

int g_passed = 0;
int g_failed = 0;
std::filesystem::path g_temp;

void record(const std::string& name, bool ok, const std::string& detail) {
  (ok ? g_passed : g_failed)++;
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), ok ? "" : ": ",
              ok ? "" : detail.c_str());
  std::fflush(stdout);
}

[[noreturn]] void finish() {
  std::error_code ignored;
  std::filesystem::remove_all(g_temp, ignored);
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  std::fflush(stdout);
  _exit(g_failed == 0 && g_passed > 0 ? 0 : 1);
}

// What the page's store left on the disk, below the data directory the identifier names.
void check_disk() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const std::filesystem::path file = std::filesystem::path(data_home ? data_home : "") /
                                     "com.korvane.app" / "notificationSettings.json";
  std::ifstream in(file);
  const json saved =
      json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  record("store_file_on_disk", saved == json{{"sound", {{"enabled", true}, {"volume", 0.5}}}},
         file.string() + ": " + saved.dump());
  // The web engine keeps its own data in the same directory; only the store's names count: its
  // file and the lock its saves take.
  std::string leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.find("notificationSettings.json") != std::string::npos &&
        name != "notificationSettings.json" && name != ".notificationSettings.json.lock") {
      leftovers += name + " ";
    }
  }
  record("store_save_leaves_no_temporary_file", leftovers.empty(), leftovers);
}

}  // namespace

int main() {
  // The page's temporary directory is a folder of this run, removed at the end.
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-fs-window-XXXXXX");
  g_temp = std::filesystem::canonical(::mkdtemp(pattern.data()));
  ::setenv("TMPDIR", g_temp.c_str(), 1);

  auto config = context::build_config_record();
  auto package = context::build_package_details();
  auto grant = context::build_permission_grant();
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
                                                        services::fs_page_api_script(),
                                                        services::log_page_api_script(),
                                                        services::store_page_api_script()},
  };

  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(45));
    record("finished_in_time", false, "timed out");
    finish();
  }).detach();

  framework::ApplicationBuilder builder;
  builder.add_service(services::make_fs_service());
  builder.add_service(services::StoreServiceBuilder().build());
  builder.set_command_handler([](framework::Invocation& call) {
    const json* args = call.args();
    if (call.command == "report" && args) {
      record(args->value("name", "?"), args->value("ok", false), args->value("detail", ""));
      call.responder.resolve(nullptr);
      return true;
    }
    if (call.command == "done") {
      call.responder.resolve(nullptr);
      check_disk();
      finish();
    }
    return false;
  });
  auto ran = framework::run(std::move(builder), std::move(app_context));
  std::fprintf(stderr, "run failed: %s\n", ran ? "" : ran.error().c_str());
  return 3;
}
