// The yardstick for our start-up: the least a GTK 3 + WebKitGTK 4.1 program needs to show a page
// from a custom scheme. It serves the files of one folder (BENCH_PAGE_DIR in the environment, else
// the trivial page) and tells the page the runner's port.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

namespace {

// Picks the type by the path's ending, first match first: "/site.webmanifest" is served as
// application/json, and any ending not listed, or none, as application/octet-stream.
const char* content_type_of(const std::string& path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (path.ends_with(".json") || path.ends_with(".webmanifest")) return "application/json";
  if (path.ends_with(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

// Set once in main before the window is shown; every request below joins its own path onto it.
std::string page_dir;

void answer_request(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  gchar* contents = nullptr;
  gsize length = 0;
  const std::string file = page_dir + path;
  // Any path holding ".." is answered not found without reading the file, as is any file that
  // cannot be read; the page sees the same error either way.
  if (path.find("..") != std::string::npos ||
      !g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream takes the file's buffer and frees it with g_free once done, so contents is not
  // freed here; the unref after finish drops only this function's reference.
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, length, g_free);
  webkit_uri_scheme_request_finish(request, stream, length, content_type_of(path));
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* port = std::getenv("BENCH_PORT");
  const char* dir = std::getenv("BENCH_PAGE_DIR");
  // An empty BENCH_PAGE_DIR counts as unset and falls back to the trivial page.
  page_dir = dir != nullptr && *dir != '\0' ? dir : BENCH_TRIVIAL_PAGE_DIR;

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bench", answer_request, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "bench");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  // Closing the window ends gtk_main, so main returns 0.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Without BENCH_PORT the page is told port 0.
  const std::string uri = std::string("bench://localhost/index.html?port=") + (port ? port : "0");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
