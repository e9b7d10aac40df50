/*
 * Does input and output on one descriptor that the channel owns from construction until Close or
 * destruction. Create opens a path and declares the result to be no socket, while Wrap takes over
 * or duplicates an existing descriptor and lets the constructor find out with fstat. The socket
 * flag then decides how Write sends and whether Flush does anything. Both factories build through
 * TakeOver, so a failed construction does not leave the descriptor open.
 */
#include "__posix__/PosixFileChannel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "__linux__/QKFileCache.h"
#include "__linux__/QKNoSigPipe.h"
#include "__posix__/Posix.h"
#include "base/QKAssert.h"
#include "base/QKStaticInstance.h"
#include "system/PosixError.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace io {

using posix::Posix;

namespace {

int OpenFlags(int mode) {
  int flags = O_RDONLY;
  switch (mode & IQKFileChannel::kAccessMask) {
    case IQKFileChannel::kWrite:
      flags = O_WRONLY;
      break;
    case IQKFileChannel::kReadWrite:
      flags = O_RDWR;
      break;
    default:
      break;
  }
  if (mode & IQKFileChannel::kAppend) flags |= O_APPEND;
  if (mode & IQKFileChannel::kTruncate) flags |= O_TRUNC;
  // kCreateNew wins when both creation bits are set: O_EXCL makes the open fail with EEXIST if the
  // path already exists, where kCreate would open the existing file.
  if (mode & IQKFileChannel::kCreateNew) {
    flags |= O_CREAT | O_EXCL;
  } else if (mode & IQKFileChannel::kCreate) {
    flags |= O_CREAT;
  }
  return flags;
}

int Whence(IQKFileChannel::Offset whence) {
  switch (whence) {
    case IQKFileChannel::FromCurrent:
      return SEEK_CUR;
    case IQKFileChannel::FromEnd:
      return SEEK_END;
    default:
      return SEEK_SET;
  }
}

// Builds a channel over `fd`, which it owns from the call on: a failure
// closes it.
template <class... Args>
PosixFileChannel *TakeOver(int fd, Args... args) {
  // When the allocation or the constructor throws, the destructor does not run, so no one else
  // would close the descriptor.
  try {
    return new PosixFileChannel(fd, args...);
  } catch (...) {
    ::close(fd);
    throw;
  }
}

}  // namespace

base::QKRef<IQKFileChannel> IQKFileChannel::Create(data::IQKString *path, int mode) {
  base::QKAssert::CheckNotNull(path);
  char text[Posix::kMaxPath];
  Posix::Makepath(path, text);
  // 0777 applies only to a file that this call creates, and the process's umask reduces it.
  int fd = Posix::Open(text, OpenFlags(mode), 0777);
  if ((mode & kNoCache) && posix::QKDropFileCache(fd) != 0) {
    // No channel owns the descriptor yet, so it is closed by hand; errno is saved first because
    // close may overwrite it.
    int code = errno;
    ::close(fd);
    system::PosixError::Throw(code, "posix_fadvise(%d, 0, 0, %d) failed", fd, POSIX_FADV_DONTNEED);
  }
  // The false skips the fstat, since open cannot yield a socket.
  return base::QKAdopt<IQKFileChannel>(TakeOver(fd, false));
}

IQKChannel *IQKChannel::Wrap(int fd, bool duplicate) {
  // Without `duplicate` the caller's own descriptor changes hands and is closed even when wrapping
  // fails; with it, only the copy is.
  int own = duplicate ? Posix::Dup(fd) : fd;
  return IQKType::AutoRelease(TakeOver(own));
}

IQKChannel *IQKChannel::StdInput() {
  return QKStaticInstance<PosixFileChannel, int, 0>();
}

IQKChannel *IQKChannel::StdOutput() {
  return QKStaticInstance<PosixFileChannel, int, 1>();
}

IQKChannel *IQKChannel::StdError() {
  return QKStaticInstance<PosixFileChannel, int, 2>();
}

PosixFileChannel::PosixFileChannel(int fd) : fd_(fd), socket_(false) {
  struct stat status = Posix::Fstat(fd);
  socket_ = S_ISSOCK(status.st_mode);
}

PosixFileChannel::PosixFileChannel(int fd, bool socket) : fd_(fd), socket_(socket) {}

PosixFileChannel::~PosixFileChannel() {
  Close();
}

std::size_t PosixFileChannel::Read(void *buffer, std::size_t count) {
  return Posix::Read(fd_, buffer, count);
}

std::size_t PosixFileChannel::Write(const void *buffer, std::size_t count) {
  if (!socket_) return Posix::Write(fd_, buffer, count);
  // A plain write to a socket whose peer has gone would raise SIGPIPE, which by default ends the
  // process.
  ssize_t n = posix::QKWriteNoSigPipe(fd_, buffer, count);
  if (n < 0) system::PosixError::Throw("write");
  return static_cast<std::size_t>(n);
}

void PosixFileChannel::Flush() {
  if (socket_) return;
  try {
    Posix::FSync(fd_);
  } catch (system::QKSysError &e) {
    // Pipes, terminals and other descriptors that hold nothing to sync.
    if (e.Code() != EINVAL) throw;
  }
}

void PosixFileChannel::Close() {
  // Makes a second call harmless, as when the destructor follows an explicit Close; by then the
  // old number may belong to another open file.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

int PosixFileChannel::OSHandle() {
  return fd_;
}

long long PosixFileChannel::Position() {
  // Moving by 0 from the current place changes nothing and returns the offset.
  return Posix::Lseek(fd_, 0, SEEK_CUR);
}

IQKFileChannel *PosixFileChannel::Position(long long offset, Offset whence) {
  Posix::Lseek(fd_, offset, Whence(whence));
  return this;
}

long long PosixFileChannel::Size() {
  return Posix::Fstat(fd_).st_size;
}

IQKFileChannel *PosixFileChannel::Truncate(long long length) {
  Posix::Ftruncate(fd_, length);
  return this;
}

}  // namespace io
}  // namespace qkfoundation
