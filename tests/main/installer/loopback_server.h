// Test helper: a small HTTP/1.1 server on 127.0.0.1 in a thread of the test process. It serves
// files put into it under /files/<name>, answers /status/<code> with that status and /truncated
// with a body cut short, and keeps a
// log of the requests it received. One request per connection ("connection: close").
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace korvane::testing {

struct LoggedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

  bool has_header(std::string_view name) const;
};

// A server certificate for 127.0.0.1 and the test CA that signed it, made by `openssl`.
struct TestCertificates {
  std::string ca_pem;
  std::string certificate_file;
  std::string key_file;
};
TestCertificates make_test_certificates(const std::string& dir);

class Connection;

class LoopbackServer {
 public:
  LoopbackServer();                                      // plain HTTP, listening once constructed
  explicit LoopbackServer(const TestCertificates& tls);  // HTTPS
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Makes `contents` available at url("/files/" + name).
  void put(std::string_view name, std::string_view contents);
  std::string url(std::string_view path) const;
  std::vector<LoggedRequest> requests() const;

 private:
  struct Tls;
  void listen_and_serve();
  void serve();
  void answer(Connection& connection);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> files_;
  std::vector<LoggedRequest> log_;
  std::thread thread_;
  std::unique_ptr<Tls> tls_;
};

}  // namespace korvane::testing
