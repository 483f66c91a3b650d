// What a relaunch relies on to let the engine's helpers go: which children are the engine's, and
// which of this process's sockets lead where, asked of the real kernel.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "host/framework/engine_helpers.h"
#include "host/framework/unix_socket_peers.h"

namespace framework = korvane::framework;

namespace {

// The cases show that a path counts only when its last component is one of the engine's three
// helper names, with a trailing " (deleted)" still accepted; a longer name, a folder with that
// name, another program or an empty path does not count.
TEST(EngineHelper, KnownByTheEnginesNaming) {
  struct Case {
    const char* executable;
    bool helper;
  } cases[] = {
      {"/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess", true},
      {"/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitNetworkProcess", true},
      {"/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitGPUProcess", true},
      // The engine's package was updated while the helper ran.
      {"/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess (deleted)", true},
      // Children the program itself started must be left to finish: the package tool above all.
      {"/usr/bin/dpkg", false},
      {"/usr/bin/pkexec", false},
      {"/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", false},
      {"/opt/tools/WebKitWebProcess.sh", false},
      {"/opt/tools/WebKitProcess", false},
      {"/opt/WebKitWebProcess/installer", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(framework::detail::is_engine_helper(c.executable), c.helper) << c.executable;
  }
}

// If fstat fails, a test failure is recorded and the zeroed status gives inode 0.
ino_t inode_of(int fd) {
  struct stat status {};
  EXPECT_EQ(fstat(fd, &status), 0);
  return status.st_ino;
}

// Descriptors opened for one case and closed after it.
struct Descriptors {
  // A set, so each descriptor is closed once however often it is kept.
  std::set<int> fds;
  // Returns its argument so that a call can be wrapped inline; a negative result from a failed
  // call is flagged here.
  int keep(int fd) {
    EXPECT_GE(fd, 0);
    fds.insert(fd);
    return fd;
  }
  // Runs when the test returns, including the early return of a failed ASSERT, so no descriptor
  // leaks into later tests.
  ~Descriptors() {
    for (int fd : fds) close(fd);
  }
};

TEST(UnixSocketPeers, EachConnectedEndNamesTheOther) {
  Descriptors open;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int stream_a = open.keep(pair[0]);
  const int stream_b = open.keep(pair[1]);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  const int packet_a = open.keep(pair[0]);
  const int packet_b = open.keep(pair[1]);

  // A listening socket in the abstract namespace with one accepted connection.
  const int listener = open.keep(socket(AF_UNIX, SOCK_STREAM, 0));
  // Value-initialized, so sun_path[0] stays zero, which puts the name in the abstract namespace;
  // the name is copied after that byte.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The process id keeps two test runs at the same time from binding the same name.
  const std::string name = "korvane-peer-test-" + std::to_string(getpid());
  std::copy(name.begin(), name.end(), address.sun_path + 1);
  // The length covers the leading zero byte and the name with no terminator, because an abstract
  // name is exactly the bytes the length covers.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  const int client = open.keep(socket(AF_UNIX, SOCK_STREAM, 0));
  // With a backlog of 1 the connect succeeds before accept is called.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), length), 0);
  const int accepted = open.keep(accept(listener, nullptr, nullptr));
  const int unconnected = open.keep(socket(AF_UNIX, SOCK_STREAM, 0));
  // Closed again: its number names no socket any more.
  const int gone = socket(AF_UNIX, SOCK_STREAM, 0);
  const ino_t gone_inode = inode_of(gone);
  close(gone);

  struct Case {
    const char* what;
    ino_t socket;
    std::optional<ino_t> peer;
  } cases[] = {
      {"stream pair, first end", inode_of(stream_a), inode_of(stream_b)},
      {"stream pair, second end", inode_of(stream_b), inode_of(stream_a)},
      {"packet pair, first end", inode_of(packet_a), inode_of(packet_b)},
      {"packet pair, second end", inode_of(packet_b), inode_of(packet_a)},
      {"connected client", inode_of(client), inode_of(accepted)},
      {"accepted connection", inode_of(accepted), inode_of(client)},
      {"listening socket", inode_of(listener), std::nullopt},
      {"unconnected socket", inode_of(unconnected), std::nullopt},
      {"closed socket", gone_inode, std::nullopt},
  };
  std::set<ino_t> asked;
  for (const auto& c : cases) asked.insert(c.socket);
  // The result maps socket inodes to peer inodes; an inode missing from it is read as having no
  // peer.
  const auto peers = framework::detail::unix_socket_peers(asked);
  for (const auto& c : cases) {
    const auto found = peers.find(c.socket);
    const std::optional<ino_t> peer =
        found == peers.end() ? std::nullopt : std::optional<ino_t>(found->second);
    EXPECT_EQ(peer, c.peer) << c.what;
  }
}

// socket_descriptors lists a descriptor directory as descriptor-to-inode pairs; pipes and regular
// files must be left out, and a directory that does not exist gives an empty map.
TEST(SocketDescriptors, ListsSocketsOnlyWithTheirInodes) {
  Descriptors open;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  open.keep(pair[0]);
  open.keep(pair[1]);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  open.keep(pipe_ends[0]);
  open.keep(pipe_ends[1]);
  // Qualified because the local Descriptors named open hides the POSIX function.
  const int file = open.keep(::open("/proc/self/status", O_RDONLY));

  // Only the descriptors opened here are checked, since the listing may also hold others the
  // process has open.
  const auto sockets = framework::detail::socket_descriptors("/proc/self/fd");
  for (const int fd : {pair[0], pair[1]}) {
    ASSERT_TRUE(sockets.contains(fd)) << fd;
    EXPECT_EQ(sockets.at(fd), inode_of(fd)) << fd;
  }
  for (const int fd : {pipe_ends[0], pipe_ends[1], file}) EXPECT_FALSE(sockets.contains(fd)) << fd;
  EXPECT_TRUE(framework::detail::socket_descriptors("/proc/no-such-process/fd").empty());
}

}  // namespace
