#include "__linux__/QKPeerCredentials.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qkfoundation {
namespace posix {

namespace {

// An address and port as the kernel's table prints them: each 32-bit word
// of the address as it lies in memory, in hexadecimal, then the port in
// host order ("0100007F:1F90" for 127.0.0.1 port 8080 on this machine).
bool TableText(const sockaddr_storage &address, char *text, std::size_t size) {
  if (address.ss_family == AF_INET) {
    const sockaddr_in &v4 = reinterpret_cast<const sockaddr_in &>(address);
    uint32_t word;
    std::memcpy(&word, &v4.sin_addr, sizeof word);
    std::snprintf(text, size, "%08X:%04X", word, ntohs(v4.sin_port));
    return true;
  }
  if (address.ss_family == AF_INET6) {
    const sockaddr_in6 &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
    uint32_t words[4];
    std::memcpy(words, &v6.sin6_addr, sizeof words);
    std::snprintf(text, size, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2], words[3],
                  ntohs(v6.sin6_port));
    return true;
  }
  return false;
}

}  // namespace

bool QKPeerUserId(int fd, uid_t &uid) {
  struct ucred credentials = {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  uid = credentials.uid;
  return true;
}

bool QKTcpPeerUserId(int fd, uid_t &uid) {
  sockaddr_storage local = {};
  sockaddr_storage peer = {};
  socklen_t localLength = sizeof local;
  socklen_t peerLength = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0) {
    return false;
  }
  char ours[64];
  char theirs[64];
  if (local.ss_family != peer.ss_family || !TableText(local, ours, sizeof ours) ||
      !TableText(peer, theirs, sizeof theirs)) {
    errno = EAFNOSUPPORT;
    return false;
  }
  std::FILE *table =
      std::fopen(local.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6", "re");
  if (!table) return false;
  // The other end's row: its own address first, then ours.
  bool found = false;
  char line[512];
  while (!found && std::fgets(line, sizeof line, table)) {
    char source[64];
    char destination[64];
    unsigned long owner = 0;
    if (std::sscanf(line, " %*s %63s %63s %*s %*s %*s %*s %lu", source, destination, &owner) == 3 &&
        std::strcmp(source, theirs) == 0 && std::strcmp(destination, ours) == 0) {
      uid = static_cast<uid_t>(owner);
      found = true;
    }
  }
  std::fclose(table);
  if (!found) errno = ENOENT;
  return found;
}

}  // namespace posix
}  // namespace qkfoundation
