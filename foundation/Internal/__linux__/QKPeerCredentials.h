#pragma once

#include <sys/types.h>

namespace qkfoundation {
namespace posix {

// The user id of the process at the other end of a connected local socket,
// as it was when that end listened or connected (SO_PEERCRED). False with
// errno set when the system cannot tell.
bool QKPeerUserId(int fd, uid_t &uid);

}  // namespace posix
}  // namespace qkfoundation
