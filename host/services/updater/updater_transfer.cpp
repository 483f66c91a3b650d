#include "host/services/updater/updater_transfer.h"

#include <curl/curl.h>

#include <memory>

namespace korvane::updater {
namespace {

constexpr const char* user_agent = "korvane-updater/1.1.59";

struct TransferState {
  CURL* curl = nullptr;
  const std::function<bool(const ReplyHead&)>* on_head = nullptr;
  const std::function<void(std::span<const std::uint8_t>)>* on_chunk = nullptr;
  bool head_delivered = false;
  bool stopped_by_caller = false;
};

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
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  if (!trust_file.empty()) {
    // Only the named anchors: libcurl would otherwise also search the system's folder.
    curl_easy_setopt(h, CURLOPT_CAINFO, trust_file.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }

  const CURLcode result = curl_easy_perform(h);
  if (result == CURLE_WRITE_ERROR && state.stopped_by_caller) return {};
  if (result != CURLE_OK) {
    return std::unexpected(std::string("error sending request for url (") + url +
                           "): " + curl_easy_strerror(result));
  }
  deliver_head(state);  // a reply without a body never reached the write callback
  return {};
}

}  // namespace korvane::updater
