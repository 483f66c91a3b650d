// The "path" service: path text helpers and the per-user and application directories.

#include <unistd.h>

#include <filesystem>

#include "host/context/app_context.h"
#include "host/framework/services/base_directories.h"
#include "host/framework/services/framework_service_factories.h"
#include "host/framework/services/operation_service.h"
#include "host/framework/services/path_operations.h"

namespace korvane::services {
namespace {

// Reads the key through value, so missing-key and bytes-payload errors pass through unchanged; an
// empty array gives an empty list, and a single non-string element fails the whole list.
std::expected<std::vector<std::string>, std::string> text_list(const ServiceArguments& args,
                                                               std::string_view key) {
  auto value = args.value(key);
  if (!value) return std::unexpected(value.error());
  std::vector<std::string> parts;
  if (!value->is_array())
    return std::unexpected("`" + std::string(key) + "` must be a list of texts");
  for (const auto& part : *value) {
    if (!part.is_string())
      return std::unexpected("`" + std::string(key) + "` must be a list of texts");
    parts.push_back(part.get<std::string>());
  }
  return parts;
}

class PathService final : public OperationService {
 public:
  PathService() : OperationService("path") {
    // Only this operation captures this, because it needs sources_, which is filled in during
    // on_initialise; the other operations capture nothing.
    add_operation("resolve_directory",
                  [this](framework::Invocation& call) { resolve_directory(call); });
    add_operation("normalize", [](framework::Invocation& call) {
      auto path = arguments("normalize", call).text("path");
      // Each operation rejects with the argument error before it calls any path helper.
      if (!path) return call.responder.reject(path.error());
      call.responder.resolve(normalize_path(*path));
    });
    add_operation("join", [](framework::Invocation& call) {
      auto paths = text_list(arguments("join", call), "paths");
      if (!paths) return call.responder.reject(paths.error());
      call.responder.resolve(join_paths(*paths));
    });
    add_operation("resolve", [](framework::Invocation& call) {
      auto paths = text_list(arguments("resolve", call), "paths");
      if (!paths) return call.responder.reject(paths.error());
      std::error_code error;
      // The error_code overload does not throw; if the current directory cannot be read, "/" is
      // used instead.
      const std::string current = std::filesystem::current_path(error).string();
      call.responder.resolve(resolve_paths(*paths, error ? "/" : current));
    });
    add_operation("dirname", [](framework::Invocation& call) {
      auto path = arguments("dirname", call).text("path");
      if (!path) return call.responder.reject(path.error());
      // answer resolves with the parent text or rejects with the helper's message.
      answer(call, parent_of_path(*path));
    });
    add_operation("extname", [](framework::Invocation& call) {
      auto path = arguments("extname", call).text("path");
      if (!path) return call.responder.reject(path.error());
      answer(call, extension_of_path(*path));
    });
    add_operation("basename", [](framework::Invocation& call) {
      const auto args = arguments("basename", call);
      auto path = args.text("path");
      if (!path) return call.responder.reject(path.error());
      auto ext = args.optional_text("ext");
      if (!ext) return call.responder.reject(ext.error());
      // A missing or null ext becomes an empty suffix, which base_name_of_path ignores.
      answer(call, base_name_of_path(*path, ext->value_or("")));
    });
    add_operation("is_absolute", [](framework::Invocation& call) {
      auto path = arguments("is_absolute", call).text("path");
      if (!path) return call.responder.reject(path.error());
      call.responder.resolve(is_absolute_path(*path));
    });
  }

 private:
  std::expected<void, std::string> on_initialise(const nlohmann::json&) override {
    // The sources depend on the application's identifier, so they are computed here once the
    // application is known, not in the constructor.
    sources_ = process_directory_sources(app().context().config.identifier);
    return {};
  }

  void resolve_directory(framework::Invocation& call) {
    const auto args = arguments("resolve_directory", call);
    auto number = args.integer("directory");
    if (!number) return call.responder.reject(number.error());
    auto path = args.optional_text("path");
    if (!path) return call.responder.reject(path.error());
    const auto directory = base_directory_from_number(*number);
    // The directory arrives as a number; a number that does not map to a known base directory is
    // rejected and named in the message.
    if (!directory) return call.responder.reject("unknown directory " + std::to_string(*number));
    auto base = resolve_base_directory(*directory, sources_);
    if (!base) return call.responder.reject(base.error());
    // An absent, null or empty path answers with the base directory itself.
    if (!*path || (*path)->empty()) return call.responder.resolve(*base);
    // The page's part stays below the base directory: no absolute part, no climbing out.
    const std::string joined = normalize_path(**path);
    // Normalising before the check catches climbs that are hidden inside the path: "a/../../x"
    // becomes "../x" and is rejected.
    if (is_absolute_path(joined) || joined == ".." || joined.starts_with("../")) {
      return call.responder.reject("path must stay inside the base directory");
    }
    // A path that folds to ".", such as "a/..", maps to the base itself; any other path is
    // appended after one slash.
    call.responder.resolve(joined == "." ? *base : *base + "/" + joined);
  }

  DirectorySources sources_;
};

}  // namespace

std::unique_ptr<framework::Service> make_path_service() { return std::make_unique<PathService>(); }

}  // namespace korvane::services
