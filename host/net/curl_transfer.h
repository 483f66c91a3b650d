// One HTTP exchange driven through libcurl with the client's fixed settings. Redirects are not
// followed here (the client follows them itself), and the transfer stops once the response head
// has arrived, so the body is only read when asked for.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/net/http_client.h"
#include "host/net/proxy_settings.h"
#include "host/net/trust_store.h"

namespace korvane::net {

struct TransferSetup {
  std::string method;
  std::string url;              // serialised, without credentials and fragment
  std::string authority;        // host:port, as a CONNECT request names it
  std::vector<Header> headers;  // complete list, names in lower case
  std::optional<ProxyServer> proxy;
  X509_STORE* trust = nullptr;  // shared with the client; each TLS context takes a reference
};

class Transfer {
 public:
  static std::expected<std::unique_ptr<Transfer>, std::monostate> start(const TransferSetup& setup);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Runs until the final response head is in; false on any failure before it.
  bool wait_for_head();
  // Runs to the end of the body; false on any failure while reading it.
  bool read_body();

  int status = 0;
  std::vector<Header> headers;
  std::vector<std::uint8_t> body;
  std::string url;

 private:
  Transfer() = default;
  bool drive(bool until_head);

  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* request_headers_ = nullptr;
  curl_slist* proxy_headers_ = nullptr;
  X509_STORE* trust_ = nullptr;
  bool head_complete_ = false;
  bool body_wanted_ = false;
  bool finished_ = false;
  bool succeeded_ = false;
};

}  // namespace korvane::net
