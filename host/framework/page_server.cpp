/*
 * Serves the web view's requests on the framework scheme. Paths under the reply and upload
 * prefixes go to call answers and uploads, and every other path goes to the embedded file index,
 * with unknown files falling back to the main page. The context holds the index by pointer from
 * registration on, and each file answer carries a content type taken from the file's key and
 * bytes.
 */
#include "host/framework/page_server.h"

#include <memory>
#include <string>
#include <vector>

#include "host/framework/content_type.h"
#include "host/framework/page_scheme.h"
#include "host/framework/reply_bytes.h"
#include "host/framework/scheme_answers.h"
#include "host/framework/upload_receiver.h"

namespace korvane::framework::detail {
namespace {

constexpr char kFallbackPage[] = "/index.html";

// The stored key for a request path: percent escapes decoded, "/" naming the main page.
std::string file_key_for(const char* request_path) {
  std::string path = request_path ? request_path : "";
  // Percent escapes are decoded ("/my%20file.txt" becomes "/my file.txt"); when GLib returns no
  // text, the path is kept as it came.
  if (char* decoded = g_uri_unescape_string(path.c_str(), nullptr)) {
    path = decoded;
    g_free(decoded);
  }
  if (path.empty() || path == "/") return kFallbackPage;
  return path;
}

// Types listed here get "; charset=utf-8" added to the header; the bare type is passed alongside.
bool is_text(const std::string& type) {
  return type.starts_with("text/") || type == "application/json" ||
         type == "application/manifest+json" || type == "application/xml" ||
         type == "image/svg+xml";
}

// A call's byte answer, for the web view it was kept for, once.
void answer_reply_bytes(WebKitURISchemeRequest* request, std::string_view token) {
  auto bytes = take_reply_bytes(webkit_uri_scheme_request_get_web_view(request), token);
  if (!bytes) return finish_not_found(request, "no waiting answer at");
  const std::string type = "application/octet-stream";
  finish_with_bytes(request, std::move(*bytes), type, type, false);
}

void answer(WebKitURISchemeRequest* request, const context::EmbeddedFileIndex& index) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The prefixes are checked before any file lookup, so these paths never reach the index or its
  // fallback.
  if (path && std::string_view(path).starts_with(reply_bytes_path)) {
    return answer_reply_bytes(request, std::string_view(path).substr(reply_bytes_path.size()));
  }
  if (path && std::string_view(path).starts_with(call_upload_path)) {
    return receive_call_bytes(request, std::string_view(path).substr(call_upload_path.size()));
  }
  std::string key = file_key_for(path);
  auto bytes = index.load(context::FileKey(key));
  // For example, "/settings" has no file, so "/index.html" is loaded and, since the key changes
  // too, it is typed text/html.
  if (!bytes) {
    // Client-side routes name no file: they all get the main page.
    key = kFallbackPage;
    bytes = index.load(context::FileKey(key));
  }
  if (!bytes) return finish_not_found(request, "no embedded file for");
  const std::string type = content_type_for(key, *bytes);
  const std::string header = is_text(type) ? type + "; charset=utf-8" : type;
  finish_with_bytes(request, std::move(*bytes), type, header, true);
}

}  // namespace

// The callback captures nothing and gets the index as user data; with no destroy function, the
// context never frees it.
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

}  // namespace korvane::framework::detail
