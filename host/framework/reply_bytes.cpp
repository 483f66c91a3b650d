/*
 * Waiting reply bytes live in one process-wide store keyed by web view and token: keep_reply_bytes
 * turns the token into a page-scheme address, take_reply_bytes hands the bytes out once, and
 * drop_reply_bytes discards what a view left.
 */
#include "host/framework/reply_bytes.h"

#include "host/framework/page_scheme.h"
#include "host/framework/view_bound_store.h"

namespace korvane::framework::detail {
namespace {

ViewBoundStore<std::vector<std::uint8_t>>& waiting() {
  // Never deleted, so no destructor runs for it at exit.
  static auto* store = new ViewBoundStore<std::vector<std::uint8_t>>;
  return *store;
}

}  // namespace

std::optional<std::string> keep_reply_bytes(WebKitWebView* view, std::vector<std::uint8_t> bytes) {
  auto token = waiting().keep(view, std::move(bytes));
  if (!token) return std::nullopt;
  return std::string(page_origin) + std::string(reply_bytes_path) + *token;
}

std::optional<std::vector<std::uint8_t>> take_reply_bytes(WebKitWebView* view,
                                                          std::string_view token) {
  return waiting().take(view, token);
}

void drop_reply_bytes(WebKitWebView* view) { waiting().drop(view); }

}  // namespace korvane::framework::detail
