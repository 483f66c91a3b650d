#include "host/framework/page_server.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <vector>

#include "host/framework/content_type.h"
#include "host/framework/page_scheme.h"

namespace korvane::shell::detail {
namespace {

constexpr char kFallbackPage[] = "/index.html";

// The stored key for a request path: percent escapes decoded, "/" naming the main page.
std::string file_key_for(const char* request_path) {
  std::string path = request_path ? request_path : "";
  if (char* decoded = g_uri_unescape_string(path.c_str(), nullptr)) {
    path = decoded;
    g_free(decoded);
  }
  if (path.empty() || path == "/") return kFallbackPage;
  return path;
}

bool is_text(const std::string& type) {
  return type.starts_with("text/") || type == "application/json" ||
         type == "application/manifest+json" || type == "application/xml" ||
         type == "image/svg+xml";
}

void answer(WebKitURISchemeRequest* request, const context::EmbeddedFileIndex& index) {
  std::string key = file_key_for(webkit_uri_scheme_request_get_path(request));
  auto bytes = index.load(context::FileKey(key));
  if (!bytes) {
    // Client-side routes name no file: they all get the main page.
    key = kFallbackPage;
    bytes = index.load(context::FileKey(key));
  }
  if (!bytes) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded file for %s",
                                webkit_uri_scheme_request_get_path(request));
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string type = content_type_for(key, *bytes);
  const gint64 length = static_cast<gint64>(bytes->size());
  auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string header = is_text(type) ? type + "; charset=utf-8" : type;
  soup_message_headers_append(headers, "Content-Type", header.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(length).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void register_page_scheme(WebKitWebContext* web_context, const context::EmbeddedFileIndex& index) {
  const std::string scheme(page_scheme);
  webkit_web_context_register_uri_scheme(
      web_context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        answer(request, *static_cast<const context::EmbeddedFileIndex*>(data));
      },
      const_cast<context::EmbeddedFileIndex*>(&index), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace korvane::shell::detail
