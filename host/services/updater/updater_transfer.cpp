#include "host/services/updater/updater_transfer.h"

#include <curl/curl.h>
#include <korvane/app_version.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::updater {
namespace {

// Names the updater service and the version it belongs to.
const std::string user_agent = "korvane-updater/" + std::string(build_settings::app_version);

constexpr int largest_redirect_count = 10;

struct TransferState {
  CURL* curl = nullptr;
  const std::function<bool(const ReplyHead&)>* on_head = nullptr;
  const std::function<void(std::span<const std::uint8_t>)>* on_chunk = nullptr;
  bool head_delivered = false;
  bool stopped_by_caller = false;
  // Per reply: whether it was looked at yet, and whether it sends the client on (its own body
  // is then not the caller's).
  bool reply_seen = false;
  bool redirecting = false;
};

// Where the reply just read sends the client on to, resolved against the address that answered;
// nothing for a final reply.
std::optional<std::string> redirect_target(CURL* curl) {
  char* target = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || target == nullptr) {
    return std::nullopt;
  }
  return std::string(target);
}

// Whether the reply now arriving sends the client on: a 3xx status with a Location header, as
// libcurl judges it (the target itself is known only once the reply has been read).
bool sends_on(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 300 || status > 399) return false;
  curl_header* location = nullptr;
  return curl_easy_header(curl, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK;
}

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https:";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  return true;
}

ReplyHead read_head(CURL* curl) {
  ReplyHead head;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  head.status = static_cast<int>(status);
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    head.content_length = static_cast<std::uint64_t>(length);
  }
  return head;
}

// False when the caller does not want the body.
bool deliver_head(TransferState& state) {
  if (state.head_delivered) return !state.stopped_by_caller;
  state.head_delivered = true;
  state.stopped_by_caller = !(*state.on_head)(read_head(state.curl));
  return !state.stopped_by_caller;
}

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto& state = *static_cast<TransferState*>(user);
  if (!state.reply_seen) {
    state.reply_seen = true;
    state.redirecting = sends_on(state.curl);
  }
  if (state.redirecting) return size * count;
  if (!deliver_head(state)) return 0;  // ends the transfer without reading on
  (*state.on_chunk)({reinterpret_cast<const std::uint8_t*>(data), size * count});
  return size * count;
}

}  // namespace

std::expected<void, std::string> updater_get(
    const std::string& url, const std::string& accept, const std::string& trust_file,
    const std::function<bool(const ReplyHead&)>& on_head,
    const std::function<void(std::span<const std::uint8_t>)>& on_chunk) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected("could not create an HTTP transfer");
  const std::string accept_header = "Accept: " + accept;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, accept_header.c_str()), curl_slist_free_all);

  TransferState state{curl.get(), &on_head, &on_chunk};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
  // Redirects are followed here, one at a time, so that each target can be judged first.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  if (!trust_file.empty()) {
    // Only the named anchors: libcurl would otherwise also search the system's folder.
    curl_easy_setopt(h, CURLOPT_CAINFO, trust_file.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }

  std::string current = url;
  for (int redirects = 0;; ++redirects) {
    curl_easy_setopt(h, CURLOPT_URL, current.c_str());
    state.reply_seen = false;
    state.redirecting = false;
    const CURLcode result = curl_easy_perform(h);
    if (result == CURLE_WRITE_ERROR && state.stopped_by_caller) return {};
    if (result != CURLE_OK) {
      return std::unexpected(std::string("error sending request for url (") + url +
                             "): " + curl_easy_strerror(result));
    }
    auto target = redirect_target(h);
    if (!target) break;
    if (redirects == largest_redirect_count) {
      return std::unexpected(std::string("error sending request for url (") + url +
                             "): " + curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
    }
    // Insecure transport is off: what was asked for over https is never fetched in the clear,
    // where anyone on the way could answer with an older signed package or a manifest of their
    // choosing.
    if (is_https(current) && !is_https(*target)) {
      return std::unexpected("error following redirect for url (" + current +
                             "): refused the redirect to " + *target +
                             ", which leaves https (insecure transport is off)");
    }
    current = std::move(*target);
  }
  deliver_head(state);  // a reply without a body never reached the write callback
  return {};
}

}  // namespace korvane::updater
