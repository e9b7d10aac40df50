/*
 * Wraps system calls so that a failure becomes an exception, with errno captured at once where the
 * message has arguments to format. The Try forms and a few other noexcept calls report through
 * their result instead. Loader failures take their text from dlerror, since errno does not
 * describe them. Nothing is cached between calls: descriptors, streams, mappings and library
 * handles belong to the caller, who gives them back through the matching close call. Sleep alone
 * goes on after EINTR; elsewhere an interrupted call surfaces as a failure.
 */
#include "__posix__/Posix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "__linux__/QKProcessInfo.h"
#include "__linux__/QKSysctl.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKVarArgs.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"
#include "system/PosixError.h"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace qkfoundation {
namespace posix {

using base::IQKException;
using base::QKAssert;
using system::PosixError;

namespace {

// The format form with the errno of the failed call, taken before anything
// else can change it.
[[noreturn]] void Fail(const char *format, ...) {
  int code = errno;
  base::QKRef<data::IQKString> message;
  QK_WITH_VARARGS(format, message = PosixError::CreateMessage(code, format, args));
  PosixError::Throw(message.Get(), code);
}

[[noreturn]] void LoaderFail(const char *format, const char *argument) {
  // dlerror clears the text as it returns it, so it is read once and kept. The format needs two %s
  // with an argument and one without.
  const char *reason = dlerror();
  if (argument) IQKException::Throw(format, argument, reason ? reason : "unknown error");
  IQKException::Throw(format, reason ? reason : "unknown error");
}

}  // namespace

int Posix::Dup(int fd) {
  // The copy shares file offset and status flags with the original but not the close-on-exec flag,
  // which starts cleared.
  int result = dup(fd);
  if (result == -1) Fail("dup(%d) failed", fd);
  return result;
}

int Posix::Dup2(int oldFd, int newFd) {
  // An open newFd is closed silently first. Equal numbers leave a valid descriptor as it is.
  int result = dup2(oldFd, newFd);
  if (result == -1) Fail("dup2(%d, %d) failed", oldFd, newFd);
  return result;
}

int Posix::TryDup(int fd) noexcept {
  return dup(fd);
}

int Posix::FLock(int fd, int operation) {
  // With LOCK_NB a lock held elsewhere throws too, as EWOULDBLOCK. The lock belongs to the open
  // file, so descriptors made by Dup share it.
  if (flock(fd, operation) == -1) Fail("flock(%d, %d) failed", fd, operation);
  return 0;
}

int Posix::FSync(int fd) {
  if (fsync(fd) == -1) Fail("fsync(%d) failed", fd);
  return 0;
}

int Posix::Fcntl(int fd, int command, int argument) {
  // Suits commands whose argument is an int or is ignored, not those that take a pointer.
  int result = fcntl(fd, command, argument);
  if (result == -1) Fail("fcntl(%d, %d, %d) failed", fd, command, argument);
  return result;
}

int Posix::Close(int fd) {
  // Linux gives up the descriptor even when close reports EINTR, so a caller must not close again
  // after a throw: the number may be in use by then.
  if (close(fd) == -1) PosixError::Throw("close");
  return 0;
}

int Posix::Open(const char *path, int flags, mode_t mode) {
  QKAssert::CheckNotNull(path);
  int fd = open(path, flags, mode);
  // The mode matters only when the flags create a file, and the process umask is taken off it.
  if (fd == -1) Fail("open('%s', %d) failed", path, flags);
  return fd;
}

void Posix::Link(const char *from, const char *to) {
  if (link(from, to) == -1) Fail("link('%s', '%s') failed", from, to);
}

void Posix::Symlink(const char *target, const char *link) {
  if (symlink(target, link) == -1) Fail("symlink('%s', '%s') failed", target, link);
}

int Posix::Readlink(const char *path, char *buffer, std::size_t size) {
  // readlink writes no terminator: the caller uses the returned count. A count equal to `size` may
  // mean that the target was cut.
  ssize_t length = readlink(path, buffer, size);
  if (length == -1) Fail("readlink('%s') failed", path);
  return static_cast<int>(length);
}

void Posix::Unlink(const char *path) {
  if (unlink(path) == -1) Fail("unlink('%s') failed", path);
}

bool Posix::TryUnlink(const char *path) noexcept {
  return unlink(path) == 0;
}

bool Posix::TryStat(const char *path, struct stat &status) noexcept {
  return stat(path, &status) == 0;
}

bool Posix::TryLstat(const char *path, struct stat &status) noexcept {
  return lstat(path, &status) == 0;
}

bool Posix::TryMkdir(const char *path, mode_t mode) noexcept {
  // An existing directory gives false as well; errno is then EEXIST.
  return mkdir(path, mode) == 0;
}

void Posix::Rename(const char *from, const char *to) {
  // An existing destination file is replaced. Paths on different file systems fail with EXDEV.
  if (std::rename(from, to) == -1) Fail("rename('%s', '%s') failed", from, to);
}

struct stat Posix::Stat(const char *path) {
  // The keyword is needed because the plain name means the function, here and for statfs below.
  struct stat info;
  if (stat(path, &info) == -1) Fail("stat('%s') failed", path);
  return info;
}

struct stat Posix::Lstat(const char *path) {
  struct stat info;
  if (lstat(path, &info) == -1) Fail("lstat('%s') failed", path);
  return info;
}

struct stat Posix::Fstat(int fd) {
  struct stat info;
  if (fstat(fd, &info) == -1) Fail("fstat('%d') failed", fd);
  return info;
}

bool Posix::Exists(const char *path) {
  struct stat info;
  if (stat(path, &info) == 0) return true;
  // Only ENOENT counts as absent, which includes a symbolic link whose target is gone. Other
  // errors, such as a directory that may not be searched, throw because they leave the question
  // open.
  if (errno == ENOENT) return false;
  Fail("stat('%s') failed", path);
}

bool Posix::StatSucceeds(const char *path) noexcept {
  struct stat info;
  return path && stat(path, &info) == 0;
}

int64_t Posix::Lseek(int fd, int64_t offset, int whence) {
  off_t result = lseek(fd, static_cast<off_t>(offset), whence);
  if (result == -1) PosixError::Throw("lseek");
  return result;
}

void Posix::Ftruncate(int fd, int64_t length) {
  // Growing a file this way fills the new part with zeros; the descriptor's offset does not move.
  if (ftruncate(fd, static_cast<off_t>(length)) == -1) PosixError::Throw("ftruncate");
}

void Posix::Realpath(const char *path, char *buffer) {
  QKAssert::CheckNotNull(buffer);
  // The buffer must hold PATH_MAX bytes, since realpath is not told its size.
  if (!realpath(path, buffer)) Fail("realpath('%s') failed", path);
}

void Posix::Makepath(data::IQKString *path, char *buffer) {
  QKAssert::CheckNotNull(path);
  QKAssert::CheckNotNull(buffer);
  int length = path->Length();
  std::size_t written = 0;
  // One byte of the kMaxPath that `buffer` must have is held back for the terminator. `written`
  // counts UTF-8 bytes, which can outnumber the characters, so only `consumed` tells whether the
  // whole text fitted.
  std::size_t consumed =
      path->GetBytes(util::QKRange{0, static_cast<uint64_t>(length)}, data::IQKEncoding::UTF8(), 0,
                     buffer, kMaxPath - 1, written);
  if (consumed < static_cast<std::size_t>(length)) {
    PosixError::Throw(ENAMETOOLONG, "path too long: '%@'", static_cast<IQKType *>(path));
  }
  // `written` is at most kMaxPath - 1, so this stays inside the buffer. The search below covers
  // only the bytes before it.
  buffer[written] = '\0';
  // The system would read the text only up to the first NUL: another path.
  if (std::memchr(buffer, '\0', written)) {
    PosixError::Throw(EINVAL, "path contains a NUL character: '%@'", static_cast<IQKType *>(path));
  }
}

struct statfs Posix::Statfs(const char *path) {
  struct statfs info;
  if (statfs(path, &info) == -1) Fail("statfs('%s') failed", path);
  return info;
}

void Posix::Mkdir(const char *path, mode_t mode) {
  // The mode shows in decimal in the message: 0755 reads 493.
  if (mkdir(path, mode) == -1) Fail("mkdir('%s', %d) failed", path, static_cast<int>(mode));
}

int Posix::Rmdir(const char *path) {
  if (rmdir(path) == -1) Fail("rmdir('%s') failed", path);
  return 0;
}

int Posix::Chdir(const char *path) {
  if (chdir(path) == -1) Fail("chdir('%s') failed", path);
  return 0;
}

void Posix::Getcwd(char *buffer, std::size_t size) {
  QKAssert::CheckNotNull(buffer);
  if (!getcwd(buffer, size)) PosixError::Throw("getcwd");
}

int Posix::Chroot(const char *path) {
  // The working directory stays where it was, so relative paths still start there until Chdir is
  // called.
  if (chroot(path) == -1) Fail("chroot('%s') failed", path);
  return 0;
}

DIR *Posix::Opendir(const char *path) {
  QKAssert::CheckNotNull(path);
  DIR *directory = opendir(path);
  if (!directory) Fail("opendir('%s') failed", path);
  return directory;
}

bool Posix::Readdir(DIR *directory, struct dirent *entry) {
  QKAssert::CheckNotNull(directory);
  QKAssert::CheckNotNull(entry);
  // readdir_r is deprecated in glibc; readdir on a stream that no other
  // thread reads is just as safe. The entry is copied out for the caller.
  errno = 0;
  struct dirent *next = readdir(directory);
  if (!next) {
    // Null stands for both the end and a failure; only errno, cleared before the call, tells them
    // apart.
    if (errno != 0) PosixError::Throw("readdir", errno);
    return false;
  }
  // A record is only as long as its name needs, so copying a full dirent could read past the
  // directory buffer. The rest of `*entry` keeps its old bytes.
  std::size_t size = std::min<std::size_t>(next->d_reclen, sizeof *entry);
  std::memcpy(entry, next, size);
  entry->d_name[sizeof entry->d_name - 1] = '\0';
  return true;
}

FTS *Posix::Fts_open(char *const *paths, int options,
                     int (*compare)(const FTSENT **, const FTSENT **)) {
  QKAssert::CheckNotNull(paths);
  // Without a compare function, entries come in the order the directory gives them.
  FTS *fts = fts_open(paths, options, compare);
  if (!fts) Fail("fts_open('%s') failed", paths[0]);
  return fts;
}

namespace {

// The end of the walk (null, errno 0) is not a failure; a null with errno
// set, or an entry carrying its own error, is.
FTSENT *CheckFtsEntry(FTSENT *entry, const char *name) {
  if (!entry) {
    if (errno != 0) PosixError::Throw(name, errno);
    return nullptr;
  }
  // The stream stays open across the throw, so the caller still has to close it.
  if (entry->fts_errno != 0) PosixError::Throw(name, entry->fts_errno);
  return entry;
}

}  // namespace

FTSENT *Posix::Fts_read(FTS *fts) {
  QKAssert::CheckNotNull(fts);
  // CheckFtsEntry reads a null by errno alone, so a value left from an earlier failure must not
  // remain.
  errno = 0;
  return CheckFtsEntry(fts_read(fts), "fts_read");
}

FTSENT *Posix::Fts_children(FTS *fts, int options) {
  QKAssert::CheckNotNull(fts);
  errno = 0;
  // An empty directory gives null with errno 0, which is no failure.
  return CheckFtsEntry(fts_children(fts, options), "fts_children");
}

int Posix::Fts_close(FTS *fts) {
  QKAssert::CheckNotNull(fts);
  if (fts_close(fts) == -1) PosixError::Throw("fts_close");
  return 0;
}

void Posix::TryFts_close(FTS *fts) noexcept {
  fts_close(fts);
}

void Posix::Pipe(int &readFd, int &writeFd) {
  int fds[2];
  // The outputs are assigned only after success, so a throw leaves the caller's variables
  // unchanged.
  if (pipe(fds) == -1) PosixError::Throw("pipe");
  readFd = fds[0];
  writeFd = fds[1];
}

void Posix::Socketpair(int &first, int &second, int domain, int type, int protocol) {
  int fds[2];
  if (socketpair(domain, type, protocol, fds) == -1) PosixError::Throw("socketpair");
  first = fds[0];
  second = fds[1];
}

std::size_t Posix::Read(int fd, void *buffer, std::size_t count) {
  // May return fewer bytes than asked for; 0 with a non-zero count is the end of the file.
  ssize_t result = read(fd, buffer, count);
  if (result == -1) PosixError::Throw("read");
  return static_cast<std::size_t>(result);
}

std::size_t Posix::Write(int fd, const void *buffer, std::size_t count) {
  // May take only part: if 4,096 of 10,000 bytes are written, the caller goes on with the
  // remaining 5,904.
  ssize_t result = write(fd, buffer, count);
  if (result == -1) PosixError::Throw("write");
  return static_cast<std::size_t>(result);
}

void *Posix::Dlopen(const char *path, int flags) {
  void *handle = dlopen(path, flags);
  // A null path is valid and opens the main program, hence the substitute text for the message.
  if (!handle) LoaderFail("dlopen('%s') failed: %s", path ? path : "(null)");
  return handle;
}

void *Posix::Dlsym(const char *name) {
  // RTLD_DEFAULT searches the program and its globally loaded libraries in load order.
  return Dlsym(RTLD_DEFAULT, name);
}

void *Posix::Dlsym(void *handle, const char *name) {
  QKAssert::CheckNotNull(name);
  // Drops any older error, so that the message below describes this lookup.
  dlerror();
  void *address = dlsym(handle, name);
  // A symbol whose address really is null is treated as a failure too; dlerror then has no text
  // and the message says "unknown error".
  if (!address) LoaderFail("dlsym('%s') failed: %s", name);
  return address;
}

int Posix::Dlclose(void *handle) {
  if (dlclose(handle) != 0) LoaderFail("dlclose() failed: %s", nullptr);
  return 0;
}

void Posix::Setenv(const char *name, const char *value, bool overwrite) {
  QKAssert::CheckNotNull(name);
  QKAssert::CheckNotNull(value);
  // Without `overwrite`, an existing variable keeps its value and the call still succeeds.
  if (setenv(name, value, overwrite ? 1 : 0) == -1) {
    Fail("setenv('%s') failed", name);  // the value may be a secret
  }
}

bool Posix::TryUnsetenv(const char *name) noexcept {
  return unsetenv(name) == 0;
}

char **Posix::GetEnviron() {
  return NSGetEnviron();
}

char **Posix::NSGetEnviron() {
  // Read afresh each time, because setenv may move the array; callers should not keep the pointer
  // across changes.
  char **environment = environ;
  if (!environment) IQKException::Throw("_NSGetEnviron() returned NULL");
  return environment;
}

char **Posix::NSGetArgv() {
  char **argv = QKProcessArgv();
  if (!argv) IQKException::Throw("_NSGetArgv() returned NULL");
  return argv;
}

int Posix::NSGetArgc() {
  int argc = QKProcessArgc();
  if (argc < 0) IQKException::Throw("_NSGetArgc() returned NULL");
  return argc;
}

void Posix::NSGetExecutablePath(char *buffer, uint32_t *size) {
  QKAssert::CheckNotNull(size);
  if (QKExecutablePath(buffer, size) != 0) {
    IQKException::Throw("_NSGetExecutablePath() failed");
  }
}

pid_t Posix::Getpid() noexcept {
  return getpid();
}

uid_t Posix::Geteuid() noexcept {
  return geteuid();
}

int Posix::Setuid(uid_t uid) {
  // Giving up root this way also takes away the right to change groups, so Setgroups and Setgid
  // have to come first.
  if (setuid(uid) != 0) Fail("setuid(%d)", static_cast<int>(uid));
  return 0;
}

int Posix::Setgid(gid_t gid) {
  if (setgid(gid) != 0) Fail("setgid(%d) failed", static_cast<int>(gid));
  return 0;
}

int Posix::Setgroups(int count, const gid_t *groups) {
  // Converted to size_t, -1 would become the largest count, so it is refused here with the error
  // the system uses for a bad count.
  if (count < 0) {
    errno = EINVAL;
    PosixError::Throw("setgroups");
  }
  if (setgroups(static_cast<std::size_t>(count), groups) != 0) PosixError::Throw("setgroups");
  return 0;
}

pid_t Posix::Fork() {
  // Returns twice: 0 in the child, the child's id in the parent. The child has only the calling
  // thread, so locks held by others stay locked there.
  pid_t pid = fork();
  if (pid == -1) PosixError::Throw("fork");
  return pid;
}

void Posix::Execve(const char *path, char *const argv[], char *const envp[]) {
  execve(path, argv, envp);
  // Reached only on failure, since a successful execve does not return; no test is needed.
  Fail("execve('%s') failed", path);
}

void *Posix::Mmap(void *address, std::size_t length, int protection, int flags, int fd,
                  int64_t offset) {
  void *mapping = mmap(address, length, protection, flags, fd, static_cast<off_t>(offset));
  // Failure is MAP_FAILED, which is not null, so a null test would miss it.
  if (mapping == MAP_FAILED) PosixError::Throw("mmap");
  return mapping;
}

// The address and length in full: a 32-bit conversion would cut them.
int Posix::Madvise(void *address, std::size_t length, int advice) {
  if (madvise(address, length, advice) == -1) {
    Fail("madvise(0x%lx, 0x%lx, %d) failed", reinterpret_cast<unsigned long>(address),
         static_cast<unsigned long>(length), advice);
  }
  return 0;
}

int Posix::Munmap(void *address, std::size_t length) {
  if (munmap(address, length) == -1) {
    Fail("munmap(0x%lx, 0x%lx) failed", reinterpret_cast<unsigned long>(address),
         static_cast<unsigned long>(length));
  }
  return 0;
}

std::size_t Posix::Sysctl(const char *name, void *buffer, std::size_t size) {
  // No new value is passed, so this form only reads.
  return Sysctl(name, buffer, size, nullptr, 0);
}

std::size_t Posix::Sysctl(const char *name, void *buffer, std::size_t size, const void *newValue,
                          std::size_t newSize) {
  // Goes in as the room in the buffer; its value after the call is what the caller gets.
  std::size_t reported = size;
  if (QKSysctlByName(name, buffer, &reported, newValue, newSize) == -1) {
    Fail("sysctlbyname('%s') failed", name);
  }
  return reported;
}

bool Posix::Localtime(time_t seconds, struct tm &local) noexcept {
  return localtime_r(&seconds, &local) != nullptr;
}

void Posix::Sleep(const TimeSpec &seconds) noexcept {
  timespec left = seconds;
  // nanosleep writes the unslept time back into `left`: a 5 s sleep interrupted after 2 s goes on
  // for 3 s. Errors other than EINTR end the loop.
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

char **Posix::BacktraceSymbols(void *const *frames, int count) noexcept {
  // The strings share one allocation with the array, so the caller frees only the array; null
  // means that memory ran out.
  return backtrace_symbols(frames, count);
}

timeval Posix::Gettimeofday() {
  timeval now;
  if (gettimeofday(&now, nullptr) == -1) PosixError::Throw("gettimeofday");
  return now;
}

int Posix::Kqueue() {
  int kq = QKKQueue();
  if (kq == -1) PosixError::Throw("kqueue");
  return kq;
}

int Posix::Kevent(int kq, const KEvent &change) {
  // Submits one change and passes no room for events, so none is collected here.
  int count = QKKEvent(kq, &change, nullptr, nullptr);
  if (count == -1) PosixError::Throw("kevent");
  return count;
}

KEvent Posix::Kevent(int kq, const timespec *timeout) {
  // Zeroed first, so that a call which succeeds without filling in an event still returns a
  // defined value.
  KEvent event = {};
  if (QKKEvent(kq, nullptr, &event, timeout) == -1) PosixError::Throw("kevent");
  return event;
}

}  // namespace posix
}  // namespace qkfoundation
