/*
 * Wraps one process-wide ViewBoundStore of waiting uploads, held per web view and token, and turns
 * each new token into an address under the page scheme.
 */
#include "host/framework/call_uploads.h"

#include "host/framework/page_scheme.h"
#include "host/framework/view_bound_store.h"

namespace korvane::framework::detail {
namespace {

ViewBoundStore<WaitingUpload>& waiting() {
  // Allocated once and never deleted, so the store is never destroyed at process exit.
  static auto* store = new ViewBoundStore<WaitingUpload>;
  return *store;
}

}  // namespace

std::optional<std::string> keep_call_upload(WebKitWebView* view, WaitingUpload upload) {
  auto token = waiting().keep(view, std::move(upload));
  if (!token) return std::nullopt;
  return std::string(page_origin) + std::string(call_upload_path) + *token;
}

std::optional<WaitingUpload> take_call_upload(WebKitWebView* view, std::string_view token) {
  return waiting().take(view, token);
}

void drop_call_uploads(WebKitWebView* view) { waiting().drop(view); }

}  // namespace korvane::framework::detail
