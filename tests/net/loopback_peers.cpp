#include "tests/net/loopback_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#ifndef KORVANE_NET_TEST_DIR
#error "KORVANE_NET_TEST_DIR must name the folder of the test server script"
#endif

namespace korvane::net::testing {

namespace {

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("command failed: " + command);
  }
}

int free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool accepts_connections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/korvane-net-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

TestAuthority make_test_authority(const TempDir& dir, const std::string& name) {
  const std::string base = dir.file(name);
  TestAuthority authority{base + "-ca.pem", "", base + "-server.pem", base + "-server.key"};
  const std::string ca_key = base + "-ca.key";
  const std::string request = base + "-server.csr";
  const std::string extensions = base + "-server.ext";
  write_file(extensions,
             "basicConstraints=CA:FALSE\n"
             "keyUsage=digitalSignature\n"
             "extendedKeyUsage=serverAuth\n"
             "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:updates.korvane.localhost\n");
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj '/CN=Korvane test CA " +
      name + "' -keyout " + ca_key + " -out " + authority.ca_certificate +
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
  run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' "
      "-keyout " +
      authority.server_key + " -out " + request);
  run("openssl x509 -req -in " + request + " -CA " + authority.ca_certificate + " -CAkey " +
      ca_key + " -CAcreateserial -days 2 -extfile " + extensions + " -out " +
      authority.server_certificate);
  authority.ca_pem = read_file(authority.ca_certificate);
  return authority;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), port_(other.port_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    port_ = other.port_;
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
  int status = 0;
  if (pid_ <= 0) return false;
  if (waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

ChildProcess ChildProcess::start(const std::vector<std::string>& argv, bool read_port) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  ChildProcess child;
  child.pid_ = pid;
  if (read_port) {
    std::string line;
    pollfd readable{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&readable, 1, 10000) > 0) {
      char buffer[64];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    child.port_ = std::atoi(line.c_str());
    if (child.port_ <= 0) {
      close(out[0]);
      throw std::runtime_error("child gave no port: " + argv[0]);
    }
  }
  close(out[0]);
  return child;
}

ChildProcess start_http_server(const TestAuthority* tls) {
  std::vector<std::string> argv{"/usr/bin/python3",
                                std::string(KORVANE_NET_TEST_DIR) + "/loopback_http_server.py"};
  if (tls) {
    argv.insert(argv.end(), {"--cert", tls->server_certificate, "--key", tls->server_key});
  }
  return ChildProcess::start(argv, true);
}

std::vector<std::string> Tinyproxy::logged_requests() const {
  std::vector<std::string> requests;
  std::istringstream log(read_file(log_path));
  const std::string marker = "): ";
  for (std::string line; std::getline(log, line);) {
    if (line.find("Request (file descriptor") == std::string::npos) continue;
    requests.push_back(line.substr(line.find(marker) + marker.size()));
  }
  return requests;
}

Tinyproxy start_tinyproxy(const TempDir& dir, const std::string& basic_auth) {
  // The free port is found before tinyproxy binds it, so another process may take it first:
  // then tinyproxy ends at once and another port is tried.
  for (int attempt = 0; attempt < 5; ++attempt) {
    Tinyproxy proxy;
    proxy.port = free_loopback_port();
    proxy.log_path = dir.file("tinyproxy.log");
    const std::string config = dir.file("tinyproxy.conf");
    std::string text = "Port " + std::to_string(proxy.port) +
                       "\nListen 127.0.0.1\nTimeout 30\nLogLevel Connect\nMaxClients 16\n"
                       "Allow 127.0.0.1\nLogFile \"" +
                       proxy.log_path + "\"\n";
    if (!basic_auth.empty()) text += "BasicAuth " + basic_auth + "\n";
    write_file(config, text);
    std::filesystem::remove(proxy.log_path);
    proxy.process = ChildProcess::start({"tinyproxy", "-d", "-c", config}, false);
    for (int i = 0; i < 200 && proxy.process.running() && !accepts_connections(proxy.port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (proxy.process.running() && accepts_connections(proxy.port)) return proxy;
  }
  throw std::runtime_error("tinyproxy did not start");
}

ScopedEnvironment::ScopedEnvironment() = default;

ScopedEnvironment::~ScopedEnvironment() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnvironment::remember(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
  remember(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
  remember(name);
  unsetenv(name.c_str());
}

}  // namespace korvane::net::testing
