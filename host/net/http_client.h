// The host's own HTTP client: one set of HTTP and TLS settings shared by the network host
// commands. A client is made afresh for each command call and shares nothing with any other.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/net_error.h"

namespace korvane::net {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  // The address as text; it is parsed once, by the WHATWG URL rules, when the request is sent.
  std::string url;
  // Extra request headers, sent in this order (names are written in lower case on the wire).
  std::vector<Header> headers;
};

struct ClientOptions {
  // PEM certificates trusted in addition to the built-in roots and the build's extra anchors.
  // The product leaves this empty; tests put their own test CA here.
  std::string additional_trust_anchors_pem;
};

class Transfer;

// The final response of a request, after redirects. Only the head has been received: the body
// stays on the connection until read_body() is called, so a caller can apply the status rule
// first and drop the response (and its connection) unread.
class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  int status() const;
  // Header names in lower case, in the order received.
  const std::vector<Header>& headers() const;
  // The address that gave this response (after redirects), serialised.
  const std::string& url() const;
  // Reads the whole body into memory, as sent (no content coding undone). Fails with the
  // decode description. Callable once.
  std::expected<std::vector<std::uint8_t>, NetError> read_body();

 private:
  friend class HttpClient;
  explicit Response(std::unique_ptr<Transfer> transfer);
  std::unique_ptr<Transfer> transfer_;
};

struct ClientConfig;

class HttpClient {
 public:
  // Builds the trust set (built-in roots, the build's extra anchors, options) and reads the
  // proxy variables of the environment. Fails with "builder error".
  static std::expected<HttpClient, NetError> create(const ClientOptions& options = {});

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Sends the request and follows redirects (at most 10); yields the final response head.
  std::expected<Response, NetError> send(const Request& request) const;

 private:
  explicit HttpClient(std::unique_ptr<ClientConfig> config);
  std::unique_ptr<ClientConfig> config_;
};

}  // namespace korvane::net
