#pragma once
// Which socket sits at the other end of a connected local socket, as the kernel's socket
// diagnostics tell it: the way to learn which of this process's connections lead to a child.

#include <sys/types.h>

#include <map>
#include <set>
#include <vector>

namespace korvane::framework::detail {

// The socket inode behind each of the descriptor directory's sockets ("/proc/self/fd",
// "/proc/<pid>/fd"), by descriptor number. Empty when the directory cannot be read.
std::map<int, ino_t> socket_descriptors(const char* descriptor_directory);

// The peer's inode for each of `sockets` that is a connected local socket; others are left out.
std::map<ino_t, ino_t> unix_socket_peers(const std::set<ino_t>& sockets);

}  // namespace korvane::framework::detail
