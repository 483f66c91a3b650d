/*
 * Starts the application: run checks the file index and the display, makes an invoke key, builds
 * the shared ApplicationState and its web context, and registers the framework services, then the
 * channel service, then the builder's services. Any failure up to here returns its text without
 * starting the loop. Once the GTK loop turns, an idle callback creates the windows marked for
 * creation and then runs the setup hook, whose failures go to fail_fatally. The state is never
 * freed; when the loop returns, end_application is called with code 0.
 */
#include <cstdio>

#include "host/framework/application_builder.h"
#include "host/framework/application_exit.h"
#include "host/framework/application_state.h"
#include "host/framework/channel_service.h"
#include "host/framework/framework_services.h"
#include "host/framework/page_server.h"
#include "host/framework/random_hex.h"
#include "host/framework/window_factory.h"
#include "host/system/gobject_ref.h"

namespace korvane::framework {
namespace {

std::expected<std::string, std::string> random_invoke_key() {
  // 32 random bytes, so the key is 64 hex characters.
  auto key = detail::random_hex(32);
  if (!key) return std::unexpected("no randomness for the invoke key");
  return *key;
}

std::string per_user_directory(const char* base, const std::string& identifier) {
  // The joined path is allocated by GLib and freed once copied; base /home/u/.cache with
  // identifier app.id gives /home/u/.cache/app.id.
  gchar* path = g_build_filename(base, identifier.c_str(), nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

// The program's own web context: its data and cache under the per-user directories named by the
// identifier, and the page scheme registered before anything loads.
WebKitWebContext* make_web_context(ApplicationState& app) {
  const std::string& identifier = app.context.config.identifier;
  const std::string data = per_user_directory(g_get_user_data_dir(), identifier);
  const std::string cache = per_user_directory(g_get_user_cache_dir(), identifier);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto data_manager =
      system::GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
          "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  G_GNUC_END_IGNORE_DEPRECATIONS
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data_manager.get());
  // Cookies persist in an SQLite file inside the data directory.
  const std::string cookie_file = data + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* web_context =
      webkit_web_context_new_with_website_data_manager(data_manager.get());
  // Registered before the context is returned, so no view made with it can load a page before the
  // scheme exists.
  detail::register_page_scheme(web_context, *app.context.file_index);
  return web_context;
}

std::expected<void, std::string> register_service(ApplicationState& app, Application& handle,
                                                  std::unique_ptr<Service> service) {
  const std::string name(service->name());
  // A service without a configuration entry gets JSON null.
  nlohmann::json config = nullptr;
  if (const auto entry = app.context.config.plugin_settings.find(name);
      entry != app.context.config.plugin_settings.end()) {
    // Round-trips through its text to build a separate nlohmann::json value from the stored entry.
    config = nlohmann::json::parse(entry->second.dump());
  }
  Service* raw = service.get();
  // A name registered again replaces the earlier service: it leaves the list and its map entry is
  // overwritten, so the builder's services win over framework ones of the same name.
  std::erase_if(app.services, [&](const auto& s) { return s->name() == name; });
  app.services.push_back(std::move(service));
  app.services_by_name[name] = raw;
  // Initialise runs once the service is in both containers; its error stops run().
  return raw->initialise(handle, config);
}

gboolean on_loop_ready(gpointer data) {
  auto* app = static_cast<ApplicationState*>(data);
  for (const auto& settings : app->context.config.app.windows) {
    // Windows whose settings do not ask for creation are skipped.
    if (!settings.create) continue;
    auto created = detail::create_window(*app, settings);
    if (!created) detail::fail_fatally("Failed to setup app: " + created.error());
  }
  // The hook runs after all windows from the configuration exist.
  if (app->setup_hook) {
    Application handle(*app);
    auto done = app->setup_hook(handle);
    if (!done) {
      detail::fail_fatally("Failed to setup app: error encountered during setup hook: " +
                           done.error());
    }
  }
  // Removes the idle source so this runs only once.
  return G_SOURCE_REMOVE;
}

}  // namespace

std::expected<void, std::string> run(ApplicationBuilder&& builder, context::AppContext&& context) {
  // make_web_context and prepare below both dereference the file index, so it is checked first.
  if (!context.file_index) return std::unexpected("the application context has no file index");
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected("failed to initialise GTK: cannot open the display");
  }
  auto key = random_invoke_key();
  if (!key) return std::unexpected(key.error());

  // Lives until the process ends: the engine's callbacks and the workers refer to it.
  auto* app = new ApplicationState(std::move(context));
  app->invoke_key = std::move(*key);
  app->setup_hook = std::move(builder.setup_hook());
  app->command_handler = std::move(builder.command_handler());
  // Prepared before the web context registers the page scheme over this index.
  app->context.file_index->prepare();
  app->web_context = make_web_context(*app);

  Application handle(*app);
  // A failing initialise returns at once; the state and the services already registered stay in
  // place.
  for (auto& service : make_framework_services()) {
    if (auto done = register_service(*app, handle, std::move(service)); !done) return done;
  }
  if (auto done = register_service(*app, handle, detail::make_channel_service()); !done) {
    return done;
  }
  for (auto& service : builder.services()) {
    if (auto done = register_service(*app, handle, std::move(service)); !done) return done;
  }

  // Windows and the setup hook wait for the loop's first idle turn, after every service has
  // initialised.
  g_idle_add(on_loop_ready, app);
  gtk_main();
  // The loop ends only through the application's own end.
  detail::end_application(*app, 0, false);
  return {};
}

}  // namespace korvane::framework
