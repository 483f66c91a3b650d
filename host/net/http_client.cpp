/*
 * Turns a Request into a chain of libcurl transfers. send checks the address, method and headers
 * once, then loops: each hop starts a Transfer and waits only for its response head. A redirect
 * status with a resolvable Location rewrites the header list and URL for the next hop. Any other
 * head is wrapped in a Response that owns the still-open Transfer, so the body is read later
 * through Response::read_body. The trust store and proxy settings built by create are reused by
 * every hop, and failures become NetError kinds carrying the address without credentials.
 */
#include "host/net/http_client.h"

#include <korvane/build_settings.h>

#include <algorithm>

#include "host/net/basic_credentials.h"
#include "host/net/curl_transfer.h"
#include "host/net/percent_encoding.h"
#include "host/net/proxy_settings.h"
#include "host/net/trust_store.h"
#include "host/net/url.h"

namespace korvane::net {

// Kept behind a unique_ptr, so HttpClient stays movable while the header only forward-declares
// this type.
struct ClientConfig {
  TrustStore trust;
  ProxySettings proxies;
};

namespace {

// Counts followed redirects. The hop started with redirects == 10 may still return a final
// response, but another redirect from it fails, so at most 10 are followed.
constexpr int kMaxRedirects = 10;

// ASCII-only: adding 32 maps 'A' (65) to 'a' (97); every other byte, UTF-8 included, is copied
// unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Other 3xx codes such as 300 or 304 are never followed; they come back as the final response.
bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A header that could split the request (CR, LF, NUL) or has no valid name is refused.
bool is_sendable(const Header& header) {
  if (header.name.empty()) return false;
  for (char c : header.name) {
    const auto u = static_cast<unsigned char>(c);
    // Only visible ASCII other than ':' and ';' passes in a name; values are checked for CR, LF
    // and NUL alone, so a tab there is kept.
    if (u <= 0x20 || u >= 0x7F || c == ':' || c == ';') return false;
  }
  // The explicit length 3 keeps the NUL in the set; a plain literal would stop before it.
  return header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// Exact comparison, so callers pass lower-case names; send lowers every request header name before
// storing it.
void remove_header(std::vector<Header>& headers, std::string_view name) {
  std::erase_if(headers, [name](const Header& header) { return header.name == name; });
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [name](const Header& header) { return header.name == name; });
}

// Returns the first match as a view into the vector, valid only while that vector is unchanged.
std::optional<std::string_view> find_header(const std::vector<Header>& headers,
                                            std::string_view name) {
  for (const Header& header : headers) {
    if (header.name == name) return header.value;
  }
  return std::nullopt;
}

bool same_host_and_port(const Url& a, const Url& b) {
  return a.host && b.host && a.host->serialize() == b.host->serialize() &&
         a.port_or_default() == b.port_or_default();
}

// The headers of one exchange: host first, then the request's own, the client's accept.
std::vector<Header> wire_headers(const Url& url, const std::vector<Header>& request_headers) {
  std::vector<Header> headers;
  headers.push_back({"host", url.host_and_port()});
  for (const Header& header : request_headers) {
    // The host header is always derived from the URL, so a caller's own host value is dropped.
    if (header.name != "host") headers.push_back(header);
  }
  // The default accept is added only when no header of that name was supplied.
  if (!has_header(headers, "accept")) headers.push_back({"accept", "*/*"});
  return headers;
}

NetError error(NetErrorKind kind, std::optional<std::string> url = std::nullopt) {
  return NetError{kind, std::move(url)};
}

}  // namespace

// The special members are defaulted here, where Transfer is complete, as unique_ptr needs to
// destroy it.
Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

int Response::status() const { return transfer_->status; }
const std::vector<Header>& Response::headers() const { return transfer_->headers; }
const std::string& Response::url() const { return transfer_->url; }

std::expected<std::vector<std::uint8_t>, NetError> Response::read_body() {
  // Any failure while reading, whatever its cause, is reported as decode and names no address.
  if (!transfer_->read_body()) return std::unexpected(error(NetErrorKind::decode));
  return std::move(transfer_->body);
}

HttpClient::HttpClient(std::unique_ptr<ClientConfig> config) : config_(std::move(config)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, NetError> HttpClient::create(const ClientOptions& options) {
  auto trust = make_trust_store(build_settings::extra_trust_anchors_pem,
                                options.additional_trust_anchors_pem);
  // A trust store that cannot be built yields builder with no address; proxy variables are read
  // once, per client.
  if (!trust) return std::unexpected(error(NetErrorKind::builder));
  auto config = std::make_unique<ClientConfig>();
  config->trust = std::move(*trust);
  config->proxies = ProxySettings::from_environment();
  return HttpClient(std::move(config));
}

std::expected<Response, NetError> HttpClient::send(const Request& request) const {
  std::optional<Url> url = parse_url(request.url);
  // An unparsable address has nothing to name, so the error carries no URL.
  if (!url) return std::unexpected(error(NetErrorKind::builder));
  if ((url->scheme != "http" && url->scheme != "https") || !url->host ||
      url->host->kind == HostKind::empty) {
    return std::unexpected(error(NetErrorKind::builder, url->href_without_credentials()));
  }

  std::vector<Header> headers;
  for (const Header& header : request.headers) {
    // Names are lowered before the check, so later lookups by lower-case name find them;
    // duplicates keep their order.
    Header named{lower(header.name), header.value};
    if (!is_sendable(named)) {
      return std::unexpected(error(NetErrorKind::builder, url->href_without_credentials()));
    }
    headers.push_back(std::move(named));
  }
  // Credentials written in the address leave it and travel as Basic authorisation.
  if (!url->username.empty() || !url->password.empty()) {
    // Any authorization the caller set is replaced; the URL keeps credentials percent-encoded, so
    // they are decoded first.
    remove_header(headers, "authorization");
    headers.push_back({"authorization", basic_credentials(percent_decode(url->username),
                                                          percent_decode(url->password))});
  }
  // An empty method becomes GET; otherwise case is kept, and only letters, digits, '-', '_' and
  // '.' are accepted.
  std::string method = request.method.empty() ? "GET" : request.method;
  if (!std::all_of(method.begin(), method.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
      })) {
    return std::unexpected(error(NetErrorKind::builder, url->href_without_credentials()));
  }

  for (int redirects = 0;; ++redirects) {
    const std::string address = url->href_without_credentials();
    // The proxy and authority are worked out again on each hop, because a redirect may change
    // scheme, host or port.
    TransferSetup setup{method,
                        url->href_without_credentials_and_fragment(),
                        url->host->serialize() + ":" + std::to_string(*url->port_or_default()),
                        wire_headers(*url, headers),
                        config_->proxies.proxy_for(*url),
                        config_->trust.get()};
    auto transfer = Transfer::start(setup);
    if (!transfer) return std::unexpected(error(NetErrorKind::builder, address));
    // Any failure before a head arrives, TLS or proxy included, is reported as request with this
    // hop's address.
    if (!(*transfer)->wait_for_head()) {
      return std::unexpected(error(NetErrorKind::request, address));
    }
    (*transfer)->url = address;

    const int status = (*transfer)->status;
    const auto location = find_header((*transfer)->headers, "location");
    if (!is_redirect_status(status) || !location) return Response(std::move(*transfer));
    // A location that does not resolve leaves the redirect response as the final one.
    std::optional<Url> target = parse_url(*location, &*url);
    if (!target) return Response(std::move(*transfer));

    // The limit is checked only after the target resolves, so an unresolvable Location on the
    // eleventh redirect is still returned as a response.
    if (redirects == kMaxRedirects) {
      return std::unexpected(error(NetErrorKind::redirect, address));
    }
    if (target->scheme != "http" && target->scheme != "https") {
      return std::unexpected(error(NetErrorKind::builder, target->href_without_credentials()));
    }
    // Moving to another host or port drops credentials and cookies, including an authorization
    // built from the first URL's userinfo.
    if (!same_host_and_port(*url, *target)) {
      for (std::string_view name :
           {"authorization", "cookie", "cookie2", "proxy-authorization", "www-authenticate"}) {
        remove_header(headers, name);
      }
    }
    // Each hop sends the previous URL as referer, without credentials or fragment, except when
    // going from https to http.
    remove_header(headers, "referer");
    if (!(url->scheme == "https" && target->scheme == "http")) {
      headers.push_back({"referer", url->href_without_credentials_and_fragment()});
    }
    // Credentials in a redirect target are not sent on.
    target->username.clear();
    target->password.clear();
    // Every followed status, 307 and 308 included, switches the next hop to GET.
    method = "GET";
    url = std::move(target);
  }
}

}  // namespace korvane::net
