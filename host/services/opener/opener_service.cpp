/*
 * Registers the opener's three operations under "opener". open_url and open_path read their
 * arguments, build a scope from the call's grant entries and the service's own records, and refuse
 * any target, or target and program pair, that the scope does not admit. Only then is the target
 * launched. reveal_item_in_dir resolves the path to its canonical form and passes it to the file
 * manager, answering once the launcher reports back. page_scripts adds the link interception
 * script only when the options ask for it.
 */
#include "host/services/opener/opener_service.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/context/app_context.h"
#include "host/context/path_scope.h"
#include "host/context/permission_grant.h"
#include "host/context/url_scope.h"
#include "host/framework/services/operation_service.h"
#include "host/services/common/desktop_launcher.h"
#include "host/services/opener/link_interception_script.h"
#include "host/system/os_error.h"

namespace korvane::services {
namespace {

// Example: ("path", "/tmp/a.txt", "viewer") gives "Not allowed to open path /tmp/a.txt with
// viewer". Without a program, the " with …" part is left off.
std::string refusal(std::string_view what, const std::string& target,
                    const std::optional<std::string>& program) {
  std::string text = "Not allowed to open " + std::string(what) + " " + target;
  if (program) text += " with " + *program;
  return text;
}

class OpenerService final : public OperationService {
 public:
  explicit OpenerService(OpenerOptions options) : OperationService("opener"), options_(options) {
    add_operation("open_url", [this](framework::Invocation& call) { open_url(call); });
    add_operation("open_path", [this](framework::Invocation& call) { open_path(call); });
    add_operation("reveal_item_in_dir",
                  [this](framework::Invocation& call) { reveal_item_in_dir(call); });
  }

  std::vector<std::string_view> page_scripts() const override {
    // The options are fixed at construction, so the answer is the same on every call.
    if (!options_.intercept_links) return {};
    return {link_interception_script()};
  }

 private:
  // The call's scope: the records its admitting entries name, then the service's own.
  std::vector<const context::ScopeRecord*> scope_records(const framework::Invocation& call) const {
    return context::scope_records_for_call(app().context().grant_checker.grant, call.grant_entries,
                                           name());
  }

  void open_url(framework::Invocation& call) {
    const auto args = arguments("open_url", call);
    auto url = args.text("url");
    if (!url) return call.responder.reject(url.error());
    auto program = args.optional_text("with");
    if (!program) return call.responder.reject(program.error());

    // A scope that cannot be read rejects the call before any check, and so does a refusal from
    // the URL scope.
    auto scope = context::read_url_scope(scope_records(call));
    if (!scope) return call.responder.reject(scope.error());
    if (!context::url_scope_allows(*scope, *url, *program)) {
      return call.responder.reject(refusal("url", *url, *program));
    }
    answer(call,
           *program ? open_with_program(**program, *url) : open_with_default_application(*url));
  }

  void open_path(framework::Invocation& call) {
    const auto args = arguments("open_path", call);
    auto path = args.text("path");
    if (!path) return call.responder.reject(path.error());
    auto program = args.optional_text("with");
    if (!program) return call.responder.reject(program.error());

    // Path scope entries may use variables, which are filled in from the process environment.
    auto scope =
        context::read_path_scope(scope_records(call), context::path_variables_from_environment());
    if (!scope) return call.responder.reject(scope.error());
    // The path is checked as given, with no canonicalisation.
    if (!context::path_scope_allows(*scope, std::filesystem::path(*path), *program)) {
      return call.responder.reject(refusal("path", *path, *program));
    }
    if (*program) return answer(call, open_with_program(**program, *path));
    // With a program, the raw path is passed to it; the default application receives the file's
    // URI instead.
    answer(call, open_with_default_application(uri_for_file(*path)));
  }

  void reveal_item_in_dir(framework::Invocation& call) {
    auto path = arguments("reveal_item_in_dir", call).text("path");
    if (!path) return call.responder.reject(path.error());
    std::error_code error;
    // canonical fails for a path that does not exist, and the OS error code becomes the rejection
    // text.
    const std::filesystem::path canonical = std::filesystem::canonical(*path, error);
    if (error) {
      return call.responder.reject(system::os_error_text(error.value()));
    }
    // The responder is held in a shared pointer, so the completion callback owns it after this
    // function returns.
    auto responder = std::make_shared<framework::Responder>(std::move(call.responder));
    reveal_in_file_manager(canonical.string(), [responder](std::expected<void, std::string> done) {
      if (done) {
        responder->resolve(nullptr);
      } else {
        responder->reject(done.error());
      }
    });
  }

  OpenerOptions options_;
};

}  // namespace

std::unique_ptr<framework::Service> make_opener_service(OpenerOptions options) {
  return std::make_unique<OpenerService>(options);
}

}  // namespace korvane::services
