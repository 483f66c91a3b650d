#include "tests/main/installer/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvane::testing {
namespace {

// The accept loop wakes this often to notice stopping_, which bounds how long the destructor's
// join waits while no client is connected.
constexpr int kPollMs = 50;
// A silent client holds the single serving thread for at most this long per read.
constexpr int kReadTimeoutMs = 5000;
// Caps the request head; a longer head without its blank line is parsed as far as it was read.
constexpr std::size_t kMaxHead = 64 * 1024;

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

// Splits the request line at its first two spaces into method and target. Each following
// CRLF-ended line is then read as a header, with the name lower-cased and blanks and tabs trimmed
// from the value; lines without a colon are skipped.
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
    line_end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, line_end - start);
    const std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos) continue;
    request.headers.emplace_back(lower(std::string(line.substr(0, colon))),
                                 std::string(trim(line.substr(colon + 1))));
  }
  return request;
}

void run(const std::string& command) {
  // The standard streams are redirected so that openssl's prompts and output stay out of the test
  // log; any non-zero exit throws.
  const std::string quiet = command + " </dev/null >/dev/null 2>&1";
  if (std::system(quiet.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

std::string response(int status, std::string_view reason, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\ncontent-type: application/octet-stream\r\ncontent-length: " +
         std::to_string(body.size()) + "\r\nconnection: close\r\n\r\n" + std::string(body);
}

}  // namespace

// One accepted connection, plain or TLS.
class Connection {
 public:
  Connection(int fd, SSL_CTX* tls) : fd_(fd) {
    if (tls == nullptr) return;
    ssl_ = SSL_new(tls);
    SSL_set_fd(ssl_, fd_);
    // With ok_ false, the server skips the request and the destructor skips SSL_shutdown on a
    // session that never opened.
    if (SSL_accept(ssl_) != 1) ok_ = false;  // e.g. a client that does not trust the test CA
  }
  ~Connection() {
    if (ssl_ != nullptr) {
      if (ok_) SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }
  bool ok() const { return ok_; }

  // Some bytes, or nothing at the end of the stream, on an error or after the read time-out.
  std::string receive() {
    // TLS can hold bytes it has already decrypted, which poll on the socket would not report, so
    // the code polls only when none are pending.
    if (ssl_ == nullptr || SSL_pending(ssl_) == 0) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, kReadTimeoutMs) <= 0) return {};
    }
    char buffer[4096];
    const int got = ssl_ != nullptr ? SSL_read(ssl_, buffer, sizeof buffer)
                                    : static_cast<int>(::recv(fd_, buffer, sizeof buffer, 0));
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }

  void send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test
      // process; a failed write just ends the sending.
      const int sent =
          ssl_ != nullptr ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                          : static_cast<int>(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
  bool ok_ = true;
};

struct LoopbackServer::Tls {
  SSL_CTX* context = nullptr;
  ~Tls() { SSL_CTX_free(context); }
};

TestCertificates make_test_certificates(const std::string& dir) {
  const std::string ca_key = dir + "/ca.key", ca = dir + "/ca.pem", key = dir + "/server.key",
                    request = dir + "/server.csr", certificate = dir + "/server.pem",
                    extensions = dir + "/server.ext";
  std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n";
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
  run("openssl req -x509" + ec + " -keyout '" + ca_key + "' -out '" + ca +
      "' -days 2 -subj '/CN=Korvane installer test CA'"
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
  run("openssl req" + ec + " -keyout '" + key + "' -out '" + request + "' -subj '/CN=127.0.0.1'");
  run("openssl x509 -req -in '" + request + "' -CA '" + ca + "' -CAkey '" + ca_key +
      "' -CAcreateserial -days 2 -out '" + certificate + "' -extfile '" + extensions + "'");
  std::ostringstream pem;
  pem << std::ifstream(ca).rdbuf();
  // The CA is returned as PEM text for a client to trust; the server's certificate and key are
  // returned as paths for the server to load.
  return {pem.str(), certificate, key};
}

bool LoggedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& header) { return header.first == name; });
}

LoopbackServer::LoopbackServer(const TestCertificates& tls) : tls_(std::make_unique<Tls>()) {
  tls_->context = SSL_CTX_new(TLS_server_method());
  if (tls_->context == nullptr ||
      SSL_CTX_use_certificate_file(tls_->context, tls.certificate_file.c_str(), SSL_FILETYPE_PEM) !=
          1 ||
      SSL_CTX_use_PrivateKey_file(tls_->context, tls.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("the loopback server could not load its certificate");
  }
  // The TLS context has to be ready before listening, because the serving thread reads tls_ as
  // soon as it starts.
  listen_and_serve();
}

LoopbackServer::LoopbackServer() { listen_and_serve(); }

void LoopbackServer::listen_and_serve() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroing leaves port zero, which asks the kernel for a free port; getsockname then reads
  // the chosen port back into address.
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
  // The thread is started last, after listener_ and port_ are set, because serve polls listener_
  // at once.
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  // Setting the flag first lets serve leave its loop within one poll period, or after the
  // connection it is answering. The listener is closed only after the join, so the thread never
  // polls a closed descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

void LoopbackServer::put(std::string_view name, std::string_view contents) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier contents under the same name; the lock is needed because the serving
  // thread reads files_.
  files_[std::string(name)] = std::string(contents);
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

std::vector<LoggedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can inspect it while the server goes on logging.
  return log_;
}

void LoopbackServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMs) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections are handled one at a time on this thread; each is closed by the Connection
    // destructor before the next accept.
    Connection connection(fd, tls_ ? tls_->context : nullptr);
    if (connection.ok()) answer(connection);
  }
}

void LoopbackServer::answer(Connection& connection) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
    const std::string more = connection.receive();
    if (more.empty()) return;
    head += more;
  }
  // Only the part before the blank line is parsed; any request body is ignored.
  LoggedRequest request = parse_head(head.substr(0, head.find("\r\n\r\n")));
  const std::string target = request.target;
  std::string reply;
  {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(request));
    constexpr std::string_view kFiles = "/files/";
    constexpr std::string_view kStatus = "/status/";
    if (target == "/truncated") {
      // Promises more than it sends, then closes the connection.
      reply = response(200, "OK", std::string(100, 'x'));
      reply.resize(reply.size() - 90);
    } else if (target.starts_with(kStatus)) {
      reply = response(std::stoi(target.substr(kStatus.size())), "Whatever", "status body");
    } else if (const auto file = files_.find(target.substr(std::min(target.size(), kFiles.size())));
               target.starts_with(kFiles) && file != files_.end()) {
      reply = response(200, "OK", file->second);
    } else {
      reply = response(404, "Nope", "not found");
    }
  }
  // The reply is sent outside the lock, so a slow client does not block put or requests on the
  // test thread.
  connection.send_all(reply);
}

}  // namespace korvane::testing
