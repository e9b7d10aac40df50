#include "__posix__/PosixPipe.h"

#include <sys/socket.h>
#include <unistd.h>

#include "__posix__/Bsd.h"
#include "__posix__/Posix.h"

namespace qkfoundation {
namespace io {

IQKPipe *IQKPipe::Pipe() {
  int readFd = -1;
  int writeFd = -1;
  posix::Posix::Socketpair(readFd, writeFd, AF_UNIX, SOCK_STREAM, 0);
  IQKChannel *readChannel = nullptr;
  try {
    readChannel = IQKChannel::Wrap(readFd, false);  // owns readFd, also on failure
  } catch (...) {
    ::close(writeFd);
    throw;
  }
  // From here on each descriptor belongs to its autoreleased channel.
  IQKChannel *writeChannel = IQKChannel::Wrap(writeFd, false);
  net::Bsd::Shutdown(writeFd, SHUT_RD);
  net::Bsd::Shutdown(readFd, SHUT_WR);
  return IQKType::AutoRelease(new PosixPipe(readChannel, writeChannel));
}

}  // namespace io
}  // namespace qkfoundation
