// Real peers for the host HTTP client's tests, all on 127.0.0.1: the Python test server (plain or
// TLS), certificate authorities made by the openssl program, and tinyproxy. Every process started
// here is stopped and reaped by its destructor; every file lives in a temporary folder.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace korvane::net::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// Runs a shell command with no input; throws when it fails, with what it printed.
void run_command(const std::string& command);

// A certificate authority made by `openssl`, with one server certificate for 127.0.0.1 and
// localhost signed by it.
struct TestAuthority {
  std::string ca_certificate;  // path of the CA's PEM
  std::string ca_pem;          // its text
  std::string server_certificate;
  std::string server_key;
};
TestAuthority make_test_authority(const TempDir& dir, const std::string& name);

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();
  // Starts argv, a process that ends with the test's. When `read_port` is set, waits for its
  // first line of output, its port, until a deadline fit for a busy machine, or until it ends;
  // throws, saying which, when no port came.
  static ChildProcess start(const std::vector<std::string>& argv, bool read_port);
  int port() const { return port_; }
  // Reaps the child when it has ended.
  bool running();

 private:
  void stop();
  pid_t pid_ = -1;
  int port_ = 0;
};

// The Python loopback server; TLS when an authority is given.
ChildProcess start_http_server(const TestAuthority* tls = nullptr);

struct Tinyproxy {
  ChildProcess process;
  int port = 0;
  std::string log_path;
  // The request lines tinyproxy logged ("GET http://... HTTP/1.1", "CONNECT host:port ...").
  std::vector<std::string> logged_requests() const;
};
// `basic_auth` is "user password" for tinyproxy's BasicAuth line, or empty.
Tinyproxy start_tinyproxy(const TempDir& dir, const std::string& basic_auth = "");

// Sets or unsets environment variables for one scope and restores them afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment();
  ~ScopedEnvironment();
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  void remember(const std::string& name);
};

}  // namespace korvane::net::testing
