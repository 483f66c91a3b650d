#include "host/net/curl_transfer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "host/net/basic_credentials.h"
#include "host/net/body_buffer.h"

namespace korvane::net {

namespace {

constexpr long kKeepAliveIdleSeconds = 15;
constexpr long kKeepAliveIntervalSeconds = 15;
constexpr int kKeepAliveProbes = 3;
constexpr unsigned int kTcpUserTimeoutMs = 30000;
// libcurl has no "never" for the connect phase (0 means its 300 s default): the largest value
// it takes stands for none.
constexpr long kNoConnectTimeoutMs = LONG_MAX / 1000;
// The most that an announced body length sets aside before the body arrives. Untouched reserved
// memory costs no resident pages, and the bound keeps a length that nobody sends from asking for
// more address space than a machine may grant; a body beyond it still grows as it comes.
constexpr curl_off_t kMaxReservedBodyBytes = curl_off_t{512} << 20;
// libcurl's own 16 KiB receive buffer costs a poll and a read for every 16 KiB of a large body;
// this size makes that a few hundred for a hundred megabytes, at a cost of 256 KiB per transfer.
constexpr long kReceiveBufferBytes = 256L << 10;
constexpr long kTlsVersions =
    static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl 7.88 has no option for the probe count or the user timeout.
int set_socket_options(void*, curl_socket_t socket, curlsocktype purpose) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
  const int probes = kKeepAliveProbes;
  setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  const unsigned int user_timeout = kTcpUserTimeoutMs;
  setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout, sizeof user_timeout);
  return CURL_SOCKOPT_OK;
}

// Replaces whatever store libcurl prepared with ours, so only our anchors are trusted; this
// also runs for a TLS connection to an https proxy.
CURLcode install_trust_store(CURL*, void* ssl_ctx, void* trust) {
  auto* store = static_cast<X509_STORE*>(trust);
  if (X509_STORE_up_ref(store) != 1) return CURLE_SSL_CERTPROBLEM;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
  return CURLE_OK;
}

std::string header_line(const Header& header) {
  // libcurl treats "name:" as "remove this header"; "name;" sends it with an empty value.
  if (header.value.empty()) return header.name + ";";
  return header.name + ": " + header.value;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

}  // namespace

std::expected<std::unique_ptr<Transfer>, std::monostate> Transfer::start(
    const TransferSetup& setup) {
  ensure_curl_initialised();
  std::unique_ptr<Transfer> transfer(new Transfer());
  transfer->url = setup.url;
  transfer->trust_ = setup.trust;
  transfer->multi_ = curl_multi_init();
  transfer->easy_ = curl_easy_init();
  if (transfer->multi_ == nullptr || transfer->easy_ == nullptr) {
    return std::unexpected(std::monostate{});
  }
  CURL* easy = transfer->easy_;
  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };

  set(curl_easy_setopt(easy, CURLOPT_URL, setup.url.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L));
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  set(curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L));
  set(curl_easy_setopt(easy, CURLOPT_HTTP_TRANSFER_DECODING, 1L));
  set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kNoConnectTimeoutMs));
  set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L));
  set(curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L));
  set(curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L));
  set(curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, kKeepAliveIdleSeconds));
  set(curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, kKeepAliveIntervalSeconds));
  set(curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, set_socket_options));
  set(curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes));

  if (setup.method == "GET") {
    set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
  } else if (setup.method == "HEAD") {
    set(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
  } else {
    set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, setup.method.c_str()));
  }

  // Trust: no CA file, no CA path, no native store; our store goes in at context creation.
  set(curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr));
  set(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
  set(curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr));
  set(curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(easy, CURLOPT_SSLVERSION, kTlsVersions));
  set(curl_easy_setopt(easy, CURLOPT_PROXY_SSLVERSION, kTlsVersions));
  set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, install_trust_store));
  set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, setup.trust));

  // Proxy: always explicit, so libcurl reads no variable of its own.
  set(curl_easy_setopt(easy, CURLOPT_NOPROXY, ""));
  if (setup.proxy) {
    set(curl_easy_setopt(easy, CURLOPT_PROXY, setup.proxy->address.c_str()));
  } else {
    set(curl_easy_setopt(easy, CURLOPT_PROXY, ""));
  }
  set(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));

  for (const Header& header : setup.headers) {
    // libcurl rewrites a given Host header as "Host:"; an empty one first switches its own
    // off, and ours then goes out as written.
    if (header.name == "host") {
      transfer->request_headers_ = curl_slist_append(transfer->request_headers_, "Host:");
    }
    transfer->request_headers_ =
        curl_slist_append(transfer->request_headers_, header_line(header).c_str());
  }
  // Headers for the proxy only: on the CONNECT of an https request, or beside the request's
  // own when a plain request goes to the proxy. libcurl's extra header is not ours to send.
  std::vector<std::string> proxy_lines{"Proxy-Connection:"};
  if (setup.proxy && setup.url.starts_with("https:"))
    proxy_lines.push_back("host: " + setup.authority);
  if (setup.proxy && setup.proxy->username) {
    proxy_lines.push_back("proxy-authorization: " +
                          basic_credentials(*setup.proxy->username, setup.proxy->password));
  }
  for (const std::string& line : proxy_lines) {
    transfer->proxy_headers_ = curl_slist_append(transfer->proxy_headers_, line.c_str());
  }
  if (transfer->request_headers_ == nullptr || transfer->proxy_headers_ == nullptr) {
    return std::unexpected(std::monostate{});
  }
  set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->request_headers_));
  set(curl_easy_setopt(easy, CURLOPT_PROXYHEADER, transfer->proxy_headers_));
  set(curl_easy_setopt(easy, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE)));

  set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header));
  set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get()));
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body));
  set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get()));
  if (!ok) return std::unexpected(std::monostate{});
  if (curl_multi_add_handle(transfer->multi_, easy) != CURLM_OK) {
    return std::unexpected(std::monostate{});
  }
  return transfer;
}

Transfer::~Transfer() {
  if (multi_ != nullptr && easy_ != nullptr) curl_multi_remove_handle(multi_, easy_);
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
  curl_slist_free_all(request_headers_);
  curl_slist_free_all(proxy_headers_);
}

size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (1xx) response before it is forgotten.
    transfer->headers.clear();
    const size_t blank = line.find(' ');
    transfer->status = 0;
    if (blank != std::string_view::npos && line.size() >= blank + 4) {
      for (size_t i = blank + 1; i < blank + 4; ++i) {
        const char c = line[i];
        if (c < '0' || c > '9') return 0;
        transfer->status = transfer->status * 10 + (c - '0');
      }
    }
  } else if (line == "\r\n" || line == "\n") {
    if (transfer->status >= 200) transfer->head_complete_ = true;
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    transfer->headers.push_back({std::move(name), trim(line.substr(colon + 1))});
  }
  return size * count;
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  if (!transfer->body_wanted_) return CURL_WRITEFUNC_PAUSE;
  append_body(transfer->body, {reinterpret_cast<const std::uint8_t*>(data), size * count});
  return size * count;
}

bool Transfer::drive(bool until_head) {
  while (!finished_ && !(until_head && head_complete_)) {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) return false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
        finished_ = true;
        succeeded_ = message->data.result == CURLE_OK;
      }
    }
    if (finished_ || (until_head && head_complete_)) break;
    if (curl_multi_poll(multi_, nullptr, 0, 1000, nullptr) != CURLM_OK) return false;
  }
  return true;
}

bool Transfer::wait_for_head() {
  // A failure after the head belongs to the body and is reported when it is read.
  return drive(true) && head_complete_;
}

bool Transfer::read_body() {
  body_wanted_ = true;
  // Room for the whole announced body at once: a large download (an installer of a hundred
  // megabytes) is then never copied while it grows, and peaks at its own size.
  curl_off_t announced = -1;
  if (body.empty() &&
      curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
      announced > 0) {
    reserve_body(body, static_cast<std::size_t>(std::min(announced, kMaxReservedBodyBytes)));
  }
  if (!finished_ && curl_easy_pause(easy_, CURLPAUSE_CONT) != CURLE_OK) return false;
  if (!drive(false)) return false;
  return finished_ && succeeded_;
}

}  // namespace korvane::net
