/*
 * Exposes the updater to the page as a service whose two registered operations do their work on
 * spawned tasks, so the caller is not blocked. on_initialise must run first: it reads the settings
 * from the configuration, lets the optional adjust hook change them, and keeps them for every
 * later call, which copies them into its task. "check" asks the endpoint for a newer release and,
 * when there is one, answers with its details and the id of a resource holding that release.
 * "download_and_install" needs that id: it downloads the installer while reporting progress on the
 * page's channel, verifies it, and then installs it.
 */
#include "host/services/updater/updater_service.h"

#include "host/context/app_context.h"
#include "host/framework/runtime.h"
#include "host/framework/services/operation_service.h"

namespace korvane::updater {
namespace {

// The release a check found, shared with the page by `rid` until it installs it.
struct PendingUpdate final : framework::Resource {
  explicit PendingUpdate(UpdateRelease r) : release(std::move(r)) {}
  UpdateRelease release;
};

class UpdaterService final : public services::OperationService {
 public:
  explicit UpdaterService(std::function<void(UpdaterSettings&)> adjust)
      : OperationService("updater"), adjust_(std::move(adjust)) {
    add_operation("check", [this](framework::Invocation& call) { check(call); });
    add_operation("download_and_install",
                  [this](framework::Invocation& call) { download_and_install(call); });
  }

 private:
  // A reading error is returned as it is and leaves settings_ untouched; adjust_ sees the settings
  // only after they were read, so it can override any of them.
  std::expected<void, std::string> on_initialise(const nlohmann::json& config) override {
    auto settings = read_updater_settings(config);
    if (!settings) return std::unexpected(settings.error());
    if (adjust_) adjust_(*settings);
    settings_ = std::move(*settings);
    return {};
  }

  void check(framework::Invocation& call) {
    const auto& current = app().context().package.version;
    const std::string current_text = app().context().config.version.value_or("");
    auto* resources = &app().resources();
    // The task gets copies of the settings and the version values, and only a pointer to the
    // resource table, so it reads nothing from the service while it runs.
    framework::spawn([settings = settings_, current, current_text, resources,
                      responder = std::move(call.responder)]() mutable {
      auto found = check_for_update(settings, current);
      if (!found) return responder.reject(found.error());
      if (!*found) return responder.resolve(nullptr);
      UpdateRelease& release = **found;
      // The handle is built before the release is moved into the resource below, because the
      // fields read here are gone after that move.
      nlohmann::json handle = {
          {"currentVersion", current_text},
          {"version", context::to_string(release.version)},
          {"date", release.pub_date ? nlohmann::json(*release.pub_date) : nlohmann::json()},
          {"body", release.notes ? nlohmann::json(*release.notes) : nlohmann::json()},
          // Moved: the pending update needs only the installer entry.
          {"rawJson", std::move(release.raw_manifest)},
      };
      handle["rid"] = resources->add(std::make_shared<PendingUpdate>(std::move(**found)));
      responder.resolve(handle);
    });
  }

  void download_and_install(framework::Invocation& call) {
    auto args = arguments("download_and_install", call);
    auto rid = args.integer("rid");
    if (!rid) return call.responder.reject(rid.error());
    // An id that yields no PendingUpdate is refused before anything is downloaded.
    auto pending = app().resources().get<PendingUpdate>(static_cast<framework::ResourceId>(*rid));
    if (!pending)
      return call.responder.reject("resource id " + std::to_string(*rid) + " is invalid");
    auto channel_text = args.text("onEvent");
    if (!channel_text) return call.responder.reject(channel_text.error());
    auto channel = call.channel("onEvent");
    if (!channel) {
      return call.responder.reject("invalid args `onEvent` for command `download_and_install`: " +
                                   *channel_text + " is not a channel");
    }
    const context::PermissionGrant* grant = &app().context().grant_checker.grant;
    framework::spawn([settings = settings_, pending, channel = *channel, grant,
                      responder = std::move(call.responder)]() mutable {
      // Each event is sent on the page's channel as an object with "event" and "data";
      // contentLength is null when the size is unknown.
      DownloadEvents events{
          [&](std::optional<std::uint64_t> length) {
            channel.send(
                {{"event", "Started"},
                 {"data",
                  {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json()}}}});
          },
          [&](std::size_t chunk) {
            channel.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
          },
          [&]() {
            channel.send({{"event", "Finished"}});
          },
      };
      auto file = download_update(settings, pending->release, events);
      if (!file) return responder.reject(file.error());
      // Verification comes before anything is written or run, so a download that fails it is never
      // installed.
      if (auto verified = verify_update(settings, pending->release, *file); !verified) {
        return responder.reject(verified.error());
      }
      // Judged now, with the temporary folder the page's scopes name at this moment.
      auto page_reaches = page_file_reach(*grant, context::path_variables_from_environment());
      if (!page_reaches) return responder.reject(page_reaches.error());
      if (auto installed = install_debian_package(settings, *file, *page_reaches); !installed) {
        return responder.reject(installed.error());
      }
      responder.resolve(nullptr);
    });
  }

  std::function<void(UpdaterSettings&)> adjust_;
  UpdaterSettings settings_;
};

}  // namespace

// The production variant has no adjust hook, so the settings are used exactly as read.
std::unique_ptr<framework::Service> make_updater_service() { return make_updater_service(nullptr); }

std::unique_ptr<framework::Service> make_updater_service(
    std::function<void(UpdaterSettings&)> adjust) {
  return std::make_unique<UpdaterService>(std::move(adjust));
}

}  // namespace korvane::updater
