#include "host/framework/engine_helpers.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
// Debian 12's C library declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/framework/unix_socket_peers.h"

namespace korvane::framework::detail {
namespace {

// How long a helper gets to write out what it holds and end once its connection is closed, and
// to end after each signal.
constexpr int kWriteOutMilliseconds = 5000;
constexpr int kSignalMilliseconds = 2000;

// Children are listed per thread that made them.
std::vector<pid_t> own_children() {
  std::vector<pid_t> children;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return children;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
    pid_t child = 0;
    while (list >> child) children.push_back(child);
  }
  closedir(tasks);
  return children;
}

struct ChildState {
  char state = '?';
  pid_t parent = 0;
};

// From /proc/<pid>/stat; the command name in parentheses may hold any character.
std::optional<ChildState> read_state(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  ChildState out;
  std::istringstream rest(text.substr(close + 1));
  if (!(rest >> out.state >> out.parent)) return std::nullopt;
  return out;
}

std::string executable_of(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buffer[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

// Only for a child seen ended. GLib's own child watch may have reaped it first, and the number
// may then already belong to a new child: never wait for one that still runs.
void reap(pid_t pid) {
  while (waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
  }
}

bool ended_within(int pidfd, int milliseconds) {
  pollfd ready{pidfd, POLLIN, 0};
  for (;;) {
    const int n = poll(&ready, 1, milliseconds);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return false;
  }
}

// The child's pid stays ours until it is reaped; the descriptor taken while it is still our
// child keeps a signal from reaching another process that got the number after a reap.
struct Helper {
  pid_t pid;
  int pidfd;
};

std::optional<Helper> hold_helper(pid_t pid) {
  if (!is_engine_helper(executable_of(pid))) return std::nullopt;
  const int pidfd = pidfd_open(pid, 0);
  if (pidfd < 0) return std::nullopt;
  const auto state = read_state(pid);
  if (!state || state->parent != getpid()) {
    close(pidfd);
    return std::nullopt;
  }
  return Helper{pid, pidfd};
}

// A helper ends by itself when its connection to this process closes, as at any end of the
// program, and the network process first writes out the page's storage: a signal would lose
// what the page stored last. Shut down, not closed: the engine's threads still hold the
// descriptors until the exec. Says, per helper, whether a connection to it was found.
std::vector<bool> close_connections(const std::vector<Helper>& helpers) {
  std::map<ino_t, std::size_t> helper_of_socket;
  for (std::size_t i = 0; i < helpers.size(); ++i) {
    const std::string descriptors = "/proc/" + std::to_string(helpers[i].pid) + "/fd";
    for (const auto& [fd, inode] : socket_descriptors(descriptors.c_str())) {
      helper_of_socket.emplace(inode, i);
    }
  }
  const std::map<int, ino_t> own = socket_descriptors("/proc/self/fd");
  std::set<ino_t> own_sockets;
  for (const auto& [fd, inode] : own) own_sockets.insert(inode);
  const std::map<ino_t, ino_t> peers = unix_socket_peers(own_sockets);
  std::vector<bool> told(helpers.size(), false);
  for (const auto& [fd, inode] : own) {
    const auto peer = peers.find(inode);
    if (peer == peers.end()) continue;
    const auto helper = helper_of_socket.find(peer->second);
    if (helper == helper_of_socket.end()) continue;
    if (shutdown(fd, SHUT_RDWR) == 0) told[helper->second] = true;
  }
  return told;
}

}  // namespace

bool is_engine_helper(std::string_view executable) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (executable.ends_with(kDeleted)) executable.remove_suffix(kDeleted.size());
  const auto slash = executable.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? executable : executable.substr(slash + 1);
  constexpr std::string_view kPrefix = "WebKit";
  constexpr std::string_view kSuffix = "Process";
  return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix);
}

void end_engine_helpers() {
  std::vector<Helper> helpers;
  for (const pid_t child : own_children()) {
    const auto state = read_state(child);
    if (!state) continue;
    if (state->state == 'Z') {
      reap(child);
    } else if (auto helper = hold_helper(child)) {
      helpers.push_back(*helper);
    }
  }
  const std::vector<bool> told = close_connections(helpers);
  for (std::size_t i = 0; i < helpers.size(); ++i) {
    const Helper& helper = helpers[i];
    bool ended = told[i] && ended_within(helper.pidfd, kWriteOutMilliseconds);
    for (const int ending_signal : {SIGTERM, SIGKILL}) {
      if (ended) break;
      pidfd_send_signal(helper.pidfd, ending_signal, nullptr, 0);
      ended = ended_within(helper.pidfd, kSignalMilliseconds);
    }
    if (ended) reap(helper.pid);
    close(helper.pidfd);
  }
}

}  // namespace korvane::framework::detail
