#include "tests/net/loopback_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <expected>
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

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

void run_command(const std::string& command) {
  FILE* output = popen((command + " </dev/null 2>&1").c_str(), "r");
  if (output == nullptr) throw std::runtime_error("could not start: " + command);
  std::string printed;
  char buffer[512];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, output)) > 0;) printed.append(buffer, n);
  const int status = pclose(output);
  if (status != 0) {
    throw std::runtime_error("command failed (" + describe_status(status) + "): " + command + "\n" +
                             printed);
  }
}

namespace {

// How long a peer may take to say it is ready: Python alone takes 9 s to start with twice as
// many busy processes as cores. The wait ends as soon as the peer is ready or has ended.
constexpr std::chrono::seconds kPeerStartDeadline{60};

std::string command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + arg;
  return line;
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

// Reads the peer's first line, its port, until the deadline; when the peer closes its output
// first, reaps it (`pid` becomes -1) and says how it ended.
std::expected<int, std::string> read_ready_line(int fd, pid_t& pid) {
  const auto deadline = std::chrono::steady_clock::now() + kPeerStartDeadline;
  std::string line;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return std::unexpected("printed no port within " +
                             std::to_string(kPeerStartDeadline.count()) + " s");
    }
    pollfd readable{fd, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return std::unexpected("could not be waited for");
    if (ready <= 0) continue;
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      line.append(buffer, static_cast<size_t>(n));
      continue;
    }
    // The peer closed its output: it has ended, or is about to.
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return std::unexpected("ended before it printed its port (" + describe_status(status) +
                               ")");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::unexpected("closed its output without printing its port");
  }
  const int port = std::atoi(line.c_str());
  if (port <= 0 || port > 65535) return std::unexpected("printed no port but \"" + line + "\"");
  return port;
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
  run_command(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj '/CN=Korvane test CA " +
      name + "' -keyout " + ca_key + " -out " + authority.ca_certificate +
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
  run_command(
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' "
      "-keyout " +
      authority.server_key + " -out " + request);
  run_command("openssl x509 -req -in " + request + " -CA " + authority.ca_certificate + " -CAkey " +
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
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A peer never outlives its test, even one ended by ctest's time-out.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(out[1], STDOUT_FILENO);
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
    const auto port = read_ready_line(out[0], child.pid_);
    close(out[0]);
    if (!port) throw std::runtime_error("the peer `" + command_line(argv) + "` " + port.error());
    child.port_ = *port;
  } else {
    close(out[0]);
  }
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
  // then tinyproxy ends at once and another port is tried. Tinyproxy prints nothing when it is
  // ready, so its readiness is its port taking connections, while it runs.
  const auto deadline = std::chrono::steady_clock::now() + kPeerStartDeadline;
  std::string ended;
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
    while (proxy.process.running() && std::chrono::steady_clock::now() < deadline) {
      if (accepts_connections(proxy.port)) return proxy;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (proxy.process.running()) {
      throw std::runtime_error("tinyproxy took no connection on port " +
                               std::to_string(proxy.port) + " within " +
                               std::to_string(kPeerStartDeadline.count()) + " s");
    }
    ended += " " + std::to_string(proxy.port);
  }
  throw std::runtime_error("tinyproxy ended at once on each of the ports" + ended + "");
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
