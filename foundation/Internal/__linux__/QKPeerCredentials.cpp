#include "__linux__/QKPeerCredentials.h"

#include <sys/socket.h>

namespace qkfoundation {
namespace posix {

bool QKPeerUserId(int fd, uid_t &uid) {
  struct ucred credentials = {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  uid = credentials.uid;
  return true;
}

}  // namespace posix
}  // namespace qkfoundation
