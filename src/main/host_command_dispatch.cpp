/*
 * Routes a page call to one of three host commands by its exact name. get_platform_key is answered
 * at once with a constant. The two network commands move the whole Invocation into a detached task
 * on the framework runtime. In that task a run_ function reads the string arguments, does the
 * blocking work, and resolves or rejects through the call's responder, passing on the helper's
 * error text unchanged. dispatch_host_command returns false for every other name.
 */
#include "src/main/host_command_dispatch.h"

#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "host/framework/runtime.h"
#include "src/main/download_and_run_installer.h"
#include "src/main/fetch_update_manifest.h"
#include "src/main/host_command_arguments.h"

namespace korvane::app {
namespace {

constexpr std::string_view kGetPlatformKey = "get_platform_key";
constexpr std::string_view kFetchUpdateManifest = "fetch_update_manifest";
constexpr std::string_view kDownloadAndRunInstaller = "download_and_run_installer";

enum class HostCommand {
  none,
  get_platform_key,
  fetch_update_manifest,
  download_and_run_installer
};

// Exact bytes only: a name in another case, with a trailing blank or one letter short is no
// host command.
HostCommand host_command_named(std::string_view name) {
  // Switching on the length first means each name is compared with at most one constant; the
  // names' lengths are 16, 21 and 26, and if two were equal the duplicate case labels would not
  // compile.
  switch (name.size()) {
    case kDownloadAndRunInstaller.size():
      return name == kDownloadAndRunInstaller ? HostCommand::download_and_run_installer
                                              : HostCommand::none;
    case kFetchUpdateManifest.size():
      return name == kFetchUpdateManifest ? HostCommand::fetch_update_manifest : HostCommand::none;
    case kGetPlatformKey.size():
      return name == kGetPlatformKey ? HostCommand::get_platform_key : HostCommand::none;
    default:
      return HostCommand::none;
  }
}

void run_fetch_update_manifest(framework::Invocation& call) {
  auto url = read_string_argument(kFetchUpdateManifest, "url", call.args());
  if (!url) return call.responder.reject(std::move(url.error()));
  auto body = fetch_update_manifest(*url);
  if (!body) return call.responder.reject(std::move(body.error()));
  call.responder.resolve(*body);
}

void run_download_and_run_installer(framework::Invocation& call) {
  const nlohmann::json* args = call.args();
  auto url = read_string_argument(kDownloadAndRunInstaller, "url", args);
  if (!url) return call.responder.reject(std::move(url.error()));
  auto filename = read_string_argument(kDownloadAndRunInstaller, "filename", args);
  if (!filename) return call.responder.reject(std::move(filename.error()));
  auto signature = read_string_argument(kDownloadAndRunInstaller, "signature", args);
  // Arguments are checked in the order url, filename, signature, and only the first problem is
  // reported.
  if (!signature) return call.responder.reject(std::move(signature.error()));
  auto started = download_and_run_installer(*url, *filename, *signature);
  if (!started) return call.responder.reject(std::move(started.error()));
  // Resolves with null once the installer process has started; the task does not wait for it to
  // finish.
  call.responder.resolve(nullptr);
}

// The task owns the whole call: nothing of it is read before the task runs.
void start_detached(framework::Invocation& call, void (*body)(framework::Invocation&)) {
  // The Invocation is moved to the heap, so the caller's call object is left moved-from and must
  // not be used again. The unique_ptr captured in the lambda keeps the Invocation alive for as
  // long as the task exists.
  auto owned = std::make_unique<framework::Invocation>(std::move(call));
  framework::spawn([owned = std::move(owned), body]() mutable { body(*owned); });
}

}  // namespace

bool dispatch_host_command(framework::Invocation& call) {
  switch (host_command_named(call.command)) {
    case HostCommand::get_platform_key:
      // Answered on the calling thread, without reading any arguments.
      call.responder.resolve(std::string(kPlatformKey));
      return true;
    case HostCommand::fetch_update_manifest:
      start_detached(call, run_fetch_update_manifest);
      return true;
    case HostCommand::download_and_run_installer:
      start_detached(call, run_download_and_run_installer);
      return true;
    case HostCommand::none:
      return false;
  }
  // Reached only if the enum holds a value outside its four enumerators.
  return false;
}

}  // namespace korvane::app
