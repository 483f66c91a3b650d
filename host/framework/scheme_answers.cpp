/*
 * Finishes page-scheme requests: finish_with_bytes wraps a byte vector in a memory stream and
 * answers with status 200 and explicit type and length headers, finish_with_envelope sends JSON
 * text through it uncached, and finish_not_found fails the request with a not-found I/O error
 * naming the path.
 */
#include "host/framework/scheme_answers.h"

#include <libsoup/soup.h>

#include "host/system/gobject_ref.h"

namespace korvane::framework::detail {

void finish_with_bytes(WebKitURISchemeRequest* request, std::vector<std::uint8_t> bytes,
                       const std::string& type, const std::string& type_header, bool cacheable) {
  // Taken before the move below empties `bytes`.
  const gint64 length = static_cast<gint64>(bytes.size());
  // The vector moves to the heap so GBytes points at its data without a copy; the free function
  // deletes it when the last reference to the bytes goes.
  auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
  auto stream = system::GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
  // The stream holds its own reference to the bytes, so this one can go.
  g_bytes_unref(body);

  auto response = system::GObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type_header.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(length).c_str());
  // Uncacheable answers carry no-store so a later fetch of the same address is not answered from
  // cache.
  if (!cacheable) soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_with_envelope(WebKitURISchemeRequest* request, std::string_view envelope) {
  finish_with_bytes(request, {envelope.begin(), envelope.end()}, "application/json",
                    "application/json; charset=utf-8", false);
}

void finish_not_found(WebKitURISchemeRequest* request, const char* what) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s %s", what,
                              webkit_uri_scheme_request_get_path(request));
  webkit_uri_scheme_request_finish_error(request, error);
  // The request does not take the error, so it is freed here.
  g_error_free(error);
}

}  // namespace korvane::framework::detail
