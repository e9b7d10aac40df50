/*
 * Compares the peer's user id with this process's and sets socket timeouts.
 */
#include "__posix__/QKAcceptedSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include "__linux__/QKPeerCredentials.h"
#include "__posix__/Bsd.h"

namespace qkfoundation {
namespace posix {

bool QKPeerIsOwnUser(int fd) noexcept {
  uid_t peer = 0;
  // The lookup must succeed first: the initial 0 would match a process running as root.
  return QKPeerUserId(fd, peer) && peer == ::geteuid();
}

void QKSetSendTimeout(int fd, double seconds) {
  net::Bsd::SetSockOpt(fd, SOL_SOCKET, SO_SNDTIMEO, seconds);
}

void QKSetReceiveTimeout(int fd, double seconds) {
  net::Bsd::SetSockOpt(fd, SOL_SOCKET, SO_RCVTIMEO, seconds);
}

}  // namespace posix
}  // namespace qkfoundation
