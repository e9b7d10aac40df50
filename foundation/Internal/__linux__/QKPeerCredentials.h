#pragma once

#include <sys/types.h>

namespace qkfoundation {
namespace posix {

// The user id of the process at the other end of a connected local socket,
// as it was when that end listened or connected (SO_PEERCRED). False with
// errno set when the system cannot tell.
bool QKPeerUserId(int fd, uid_t &uid);

// The same for a TCP connection whose both ends are on this machine (the
// loopback interface): the user that made the other end's socket, from the
// kernel's table of TCP sockets (/proc/net/tcp, /proc/net/tcp6). False with
// errno set when the system cannot tell (ENOENT: the other end is not in
// the table, as for a peer on another machine).
bool QKTcpPeerUserId(int fd, uid_t &uid);

}  // namespace posix
}  // namespace qkfoundation
