/*
 * Maps a process's open descriptors to socket inodes and asks the kernel which local socket each
 * one is connected to. socket_descriptors walks a descriptor directory and keeps only the entries
 * whose link reads "socket:[N]". unix_socket_peers opens one netlink socket-diagnostics socket
 * and, through ask_peer, sends one request per inode and reads one reply. Any failure simply drops
 * that socket from the result, so both maps can come back partial or empty.
 */
#include "host/framework/unix_socket_peers.h"

#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::framework::detail {
namespace {

// readlink does not terminate its output, and a result that fills the buffer is treated as
// truncated. "socket:[4711]" yields 4711, while "pipe:[4711]", "socket:[]" or "socket:[12x]" yield
// nothing.
std::optional<ino_t> socket_inode(const std::string& link) {
  char buffer[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  const std::string_view target(buffer, static_cast<std::size_t>(length));
  constexpr std::string_view kPrefix = "socket:[";
  if (!target.starts_with(kPrefix) || !target.ends_with(']')) return std::nullopt;
  const std::string digits(target.substr(kPrefix.size(), target.size() - kPrefix.size() - 1));
  char* end = nullptr;
  const unsigned long long inode = std::strtoull(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0') return std::nullopt;
  return static_cast<ino_t>(inode);
}

// The header and the request are sent as one datagram, and nlmsg_len covers both.
struct DiagnosticRequest {
  nlmsghdr header;
  unix_diag_req request;
};

// One socket asked for by inode; the answer carries its peer's inode when it is connected.
std::optional<ino_t> ask_peer(int netlink, ino_t inode) {
  // The diagnostics name local sockets by 32-bit inode numbers.
  if (inode > UINT32_MAX) return std::nullopt;
  DiagnosticRequest message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_UNIX;
  // Every state bit is set, so a connected socket matches whatever state it is in.
  message.request.udiag_states = ~0U;
  message.request.udiag_ino = static_cast<std::uint32_t>(inode);
  message.request.udiag_show = UDIAG_SHOW_PEER;
  // No cookie: the inode alone picks the socket.
  message.request.udiag_cookie[0] = ~0U;
  message.request.udiag_cookie[1] = ~0U;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(netlink, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
             sizeof kernel) < 0) {
    return std::nullopt;
  }
  // The buffer is aligned for nlmsghdr so that the NLMSG macros can read the headers in place.
  alignas(nlmsghdr) char buffer[8192];
  ssize_t received = 0;
  // Only an interrupted receive is retried; any other error gives no answer.
  do {
    received = recv(netlink, buffer, sizeof buffer, 0);
  } while (received < 0 && errno == EINTR);
  if (received <= 0) return std::nullopt;
  int left = static_cast<int>(received);
  for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
       header = NLMSG_NEXT(header, left)) {
    // An NLMSG_ERROR or NLMSG_DONE message ends the search with no peer.
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // an error or the end
    const auto* answer = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
    if (answer->udiag_ino != inode) continue;
    // The attributes are what remains after the netlink header and the fixed unix_diag_msg.
    int attributes = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *answer));
    for (auto* attribute = reinterpret_cast<const rtattr*>(answer + 1);
         RTA_OK(attribute, attributes); attribute = RTA_NEXT(attribute, attributes)) {
      if (attribute->rta_type == UNIX_DIAG_PEER &&
          RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
        std::uint32_t peer = 0;
        // The payload is copied out because an attribute payload need not be aligned for a 32-bit
        // read.
        std::memcpy(&peer, RTA_DATA(attribute), sizeof peer);
        return static_cast<ino_t>(peer);
      }
    }
    // A matching socket without a peer attribute is treated as not connected.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::map<int, ino_t> socket_descriptors(const char* descriptor_directory) {
  std::map<int, ino_t> sockets;
  DIR* directory = opendir(descriptor_directory);
  if (directory == nullptr) return sockets;
  while (const dirent* entry = readdir(directory)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // "." and ".." fail the end==d_name test, a name such as "12a" fails the *end test, and values
    // outside int are skipped.
    if (end == entry->d_name || *end != '\0' || fd < 0 || fd > INT_MAX) continue;
    const auto inode =
        socket_inode(std::string(descriptor_directory) + "/" + std::string(entry->d_name));
    if (inode) sockets.emplace(static_cast<int>(fd), *inode);
  }
  closedir(directory);
  return sockets;
}

std::map<ino_t, ino_t> unix_socket_peers(const std::set<ino_t>& sockets) {
  std::map<ino_t, ino_t> peers;
  // A single diagnostics socket serves every query. SOCK_CLOEXEC keeps it out of any child started
  // meanwhile.
  const int netlink = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (netlink < 0) return peers;
  for (const ino_t inode : sockets) {
    // Sockets that are not local, are unconnected, or whose query failed are left out of the map.
    if (const auto peer = ask_peer(netlink, inode)) peers.emplace(inode, *peer);
  }
  close(netlink);
  return peers;
}

}  // namespace korvane::framework::detail
