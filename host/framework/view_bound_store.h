#pragma once
// Values that wait for one web view's page to fetch or continue them, each under a random
// token that only that page was given. A token is taken once, and only by its own view; the
// values of a view go when its page does. Main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/framework/random_hex.h"

namespace korvane::framework::detail {

template <class T>
class ViewBoundStore {
 public:
  // Keeps `value` for `view`; its new token, or nothing when no random token could be made.
  std::optional<std::string> keep(WebKitWebView* view, T value) {
    auto token = random_address_token();
    if (!token) return std::nullopt;
    entries_.insert_or_assign(*token, Entry{view, std::move(value)});
    return token;
  }

  // The value under `token`, taken out, when `view` is the web view it was kept for.
  std::optional<T> take(WebKitWebView* view, std::string_view token) {
    const auto found = entries_.find(token);
    if (found == entries_.end() || found->second.view != view) return std::nullopt;
    T value = std::move(found->second.value);
    entries_.erase(found);
    return value;
  }

  void drop(WebKitWebView* view) {
    std::erase_if(entries_, [view](const auto& entry) { return entry.second.view == view; });
  }

 private:
  struct Entry {
    WebKitWebView* view;  // compared only, never used: the entry goes when the view's page goes
    T value;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace korvane::framework::detail
