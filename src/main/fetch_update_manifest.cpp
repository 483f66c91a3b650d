#include "src/main/fetch_update_manifest.h"

#include "host/net/status_rule.h"
#include "host/net/utf8_lossy.h"

namespace korvane::app {

std::expected<std::string, std::string> fetch_update_manifest(std::string_view url) {
  return fetch_update_manifest(url, net::ClientOptions{});
}

std::expected<std::string, std::string> fetch_update_manifest(std::string_view url,
                                                              const net::ClientOptions& options) {
  auto client = net::HttpClient::create(options);
  if (!client) return std::unexpected(client.error().description());

  net::Request request;
  request.method = "GET";
  request.url = std::string(url);
  // Every cache on the way is asked for a fresh copy.
  request.headers = {{"cache-control", "no-cache"}, {"pragma", "no-cache"}};
  auto response = client->send(request);
  if (!response) return std::unexpected(response.error().description());

  // The status decides before any of the body is read.
  if (auto status = net::check_status(response->status()); !status) {
    return std::unexpected(std::move(status.error()));
  }
  auto body = response->read_body();
  if (!body) return std::unexpected(body.error().description());
  return net::decode_utf8_lossy(*body);
}

}  // namespace korvane::app
