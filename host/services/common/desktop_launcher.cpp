/*
 * Hands files and addresses to the desktop through GIO. The synchronous calls report failure as
 * the GError's message, which take_error reads and frees. reveal_in_file_manager asks the file
 * manager over the session bus without waiting, and passes a heap RevealRequest as the D-Bus
 * call's user data to on_show_items_answered. A reply reports success; a failed call or a missing
 * bus falls back to opening the parent folder. On every path done is called once.
 */
#include "host/services/common/desktop_launcher.h"

#include <gio/gio.h>

#include <memory>
#include <vector>

#include "host/system/gobject_ref.h"

namespace korvane::services {
namespace {

// Takes ownership of the error: frees it and returns its message, or "unknown error" when there is
// none.
std::string take_error(GError* error) {
  std::string text =
      error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

struct RevealRequest {
  std::string path;
  std::function<void(std::expected<void, std::string>)> done;
};

// For "/home/a/report.pdf" this opens "/home/a" with the default application, and done receives
// the outcome of that launch.
void open_parent_instead(RevealRequest& request) {
  gchar* parent = g_path_get_dirname(request.path.c_str());
  std::string parent_path = parent;
  g_free(parent);
  request.done(open_with_default_application(uri_for_file(parent_path)));
}

void on_show_items_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
  GError* error = nullptr;
  // A null reply covers every failure, including a call that gets no answer within
  // kAnswerTimeoutMs.
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    request->done({});
    return;
  }
  // The error is always set when the reply is null, and is freed before the fallback.
  g_error_free(error);
  open_parent_instead(*request);
}

}  // namespace

std::string uri_for_file(const std::string& path) {
  auto file = system::GObjectRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  gchar* uri = g_file_get_uri(file.get());
  std::string text = uri != nullptr ? uri : "";
  g_free(uri);
  return text;
}

std::expected<void, std::string> open_with_default_application(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return std::unexpected(take_error(error));
  }
  return {};
}

std::expected<void, std::string> open_with_program(const std::string& program,
                                                   const std::string& target) {
  // The arguments go straight to g_spawn_async, so the target reaches the program as one argument
  // whatever characters it holds. The casts only satisfy the gchar** parameter type.
  std::vector<gchar*> argv{const_cast<gchar*>(program.c_str()), const_cast<gchar*>(target.c_str()),
                           nullptr};
  GError* error = nullptr;
  // SEARCH_PATH lets a bare program name be found on PATH. Standard input comes from /dev/null, so
  // the child cannot read this process's input.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL);
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) {
    return std::unexpected(take_error(error));
  }
  return {};
}

void reveal_in_file_manager(const std::string& path,
                            std::function<void(std::expected<void, std::string>)> done) {
  // The unique_ptr frees the request if the bus lookup fails below. release() at the end hands it
  // to on_show_items_answered instead.
  auto request = std::make_unique<RevealRequest>(RevealRequest{path, std::move(done)});
  GError* error = nullptr;
  auto bus = system::GObjectRef<GDBusConnection>::adopt(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    g_error_free(error);
    open_parent_instead(*request);
    return;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  // ShowItems takes a list of URIs and a startup id; the id is passed empty.
  g_variant_builder_add(&uris, "s", uri_for_file(path).c_str());
  constexpr int kAnswerTimeoutMs = 5000;
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kAnswerTimeoutMs, nullptr, on_show_items_answered, request.release());
}

}  // namespace korvane::services
