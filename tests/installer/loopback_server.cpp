/*
 * Runs a small HTTP server on an ephemeral loopback port for installer tests. The constructor
 * binds, then starts a thread whose serve loop accepts one connection at a time. For each
 * connection it reads only the request head, logs the parsed method, target and headers, and
 * answers /status/N with status N, /files/name with content stored by put, and anything else with
 * 404. The file map and the log share one mutex with put and requests. The destructor sets
 * stopping_ and joins; serve sees the flag within one poll interval.
 */
#include "tests/installer/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace korvane::testing {
namespace {

// How often serve re-checks stopping_, which bounds the destructor's wait when no client is
// connected.
constexpr int kPollMs = 50;
// A client silent for this long is dropped without a reply. The head is read until the blank line
// or until it reaches kMaxHead bytes.
constexpr int kReadTimeoutMs = 5000;
constexpr std::size_t kMaxHead = 64 * 1024;

// Header names are stored in lower case, so has_header expects lower-case names.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Splits the request line at its first two spaces and each header line at its first colon,
// trimming the value. "Host:  x " becomes ("host", "x"); lines without a colon are skipped.
LoggedRequest parse_head(std::string_view head) {
  LoggedRequest request;
  std::size_t line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const std::size_t first_space = request_line.find(' ');
  const std::size_t second_space = request_line.find(' ', first_space + 1);
  request.method = std::string(request_line.substr(0, first_space));
  request.target =
      std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    // On the last line find returns npos, so the substr runs to the end of the head and the loop
    // then stops.
    line_end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, line_end - start);
    const std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos) continue;
    request.headers.emplace_back(lower(std::string(line.substr(0, colon))),
                                 std::string(trim(line.substr(colon + 1))));
  }
  return request;
}

void send_all(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    // Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of
    // SIGPIPE, and any error ends the reply.
    const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string response(int status, std::string_view reason, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\ncontent-type: application/octet-stream\r\ncontent-length: " +
         std::to_string(body.size()) + "\r\nconnection: close\r\n\r\n" + std::string(body);
}

}  // namespace

bool LoggedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& header) { return header.first == name; });
}

LoopbackServer::LoopbackServer() {
  // The zero-initialised address asks for port 0, so the kernel picks a port and getsockname reads
  // it back. Failing at any step throws.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the loopback server could not listen");
  }
  port_ = ntohs(address.sin_port);
  // Started last, after port_ is set.
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  // The join lasts until serve's next flag check, including any answer still in progress, which
  // can take up to kReadTimeoutMs per read.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

void LoopbackServer::put(std::string_view name, std::string_view contents) {
  std::lock_guard lock(mutex_);
  files_[std::string(name)] = std::string(contents);
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<LoggedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void LoopbackServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMs) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void LoopbackServer::answer(int connection) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
    pollfd waiting{connection, POLLIN, 0};
    if (::poll(&waiting, 1, kReadTimeoutMs) <= 0) return;
    char buffer[4096];
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  // Any body is left unread. If the head hit kMaxHead without a blank line, find gives npos and
  // the whole text is parsed.
  LoggedRequest request = parse_head(head.substr(0, head.find("\r\n\r\n")));
  const std::string target = request.target;
  std::string reply;
  {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(request));
    constexpr std::string_view kFiles = "/files/";
    constexpr std::string_view kStatus = "/status/";
    if (target.starts_with(kStatus)) {
      // E.g. /status/503 answers status 503 with reason "Whatever".
      reply = response(std::stoi(target.substr(kStatus.size())), "Whatever", "status body");
    } else if (const auto file = files_.find(target.substr(std::min(target.size(), kFiles.size())));
               target.starts_with(kFiles) && file != files_.end()) {
      reply = response(200, "OK", file->second);
    } else {
      reply = response(404, "Nope", "not found");
    }
  }
  // Sent after the lock is released, so a slow client does not block put or requests.
  send_all(connection, reply);
}

}  // namespace korvane::testing
