#include "host/framework/reply_bytes.h"

#include <sys/random.h>

#include <iterator>
#include <map>

#include "host/framework/page_scheme.h"

namespace korvane::framework::detail {
namespace {

struct Waiting {
  WebKitWebView* view;  // compared only, never used: the entry goes when the view's page goes
  std::vector<std::uint8_t> bytes;
};

std::map<std::string, Waiting, std::less<>>& waiting() {
  static auto* store = new std::map<std::string, Waiting, std::less<>>;
  return *store;
}

// 128 random bits: a page cannot guess another answer's address.
std::optional<std::string> random_token() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) return std::nullopt;
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

}  // namespace

std::optional<std::string> keep_reply_bytes(WebKitWebView* view, std::vector<std::uint8_t> bytes) {
  auto token = random_token();
  if (!token) return std::nullopt;
  std::string address = std::string(page_origin) + std::string(reply_bytes_path) + *token;
  waiting().insert_or_assign(std::move(*token), Waiting{view, std::move(bytes)});
  return address;
}

std::optional<std::vector<std::uint8_t>> take_reply_bytes(WebKitWebView* view,
                                                          std::string_view token) {
  auto& store = waiting();
  const auto found = store.find(token);
  if (found == store.end() || found->second.view != view) return std::nullopt;
  auto bytes = std::move(found->second.bytes);
  store.erase(found);
  return bytes;
}

void drop_reply_bytes(WebKitWebView* view) {
  std::erase_if(waiting(), [view](const auto& entry) { return entry.second.view == view; });
}

}  // namespace korvane::framework::detail
