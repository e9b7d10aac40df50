#pragma once

#include <dirent.h>
#include <execinfo.h>
#include <fts.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <cstddef>
#include <cstdint>

#include "__linux__/QKKQueue.h"
#include "__posix__/PosixTime.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace posix {

// Thin wrappers over system calls. A failure throws the errno-mapped system
// error (system::PosixError) whose message names the call and its arguments;
// conditions that are not failures come back as false. No wrapper retries
// after EINTR.
class Posix {
 public:
  using TimeVal = posix::TimeVal;
  using TimeSpec = posix::TimeSpec;

  // The size of the buffer that Makepath fills, NUL included.
  static constexpr std::size_t kMaxPath = 1024;

  static int Dup(int fd);
  static int Dup2(int oldFd, int newFd);
  // dup's result, -1 on failure; never throws.
  static int TryDup(int fd) noexcept;
  // `operation`: LOCK_SH, LOCK_EX, LOCK_UN, maybe with LOCK_NB.
  static int FLock(int fd, int operation);
  static int FSync(int fd);
  static int Fcntl(int fd, int command, int argument = 0);
  static int Close(int fd);
  static int Open(const char *path, int flags, mode_t mode = 0);
  static void Link(const char *from, const char *to);
  static void Symlink(const char *target, const char *link);
  // The length of the link text; no NUL is added.
  static int Readlink(const char *path, char *buffer, std::size_t size);
  static void Unlink(const char *path);
  // The forms that never throw and report a failure as false, errno kept
  // for the caller to read.
  static bool TryUnlink(const char *path) noexcept;
  static bool TryStat(const char *path, struct stat &status) noexcept;
  static bool TryLstat(const char *path, struct stat &status) noexcept;
  static bool TryMkdir(const char *path, mode_t mode) noexcept;
  static void Rename(const char *from, const char *to);
  static struct stat Stat(const char *path);
  static struct stat Lstat(const char *path);
  static struct stat Fstat(int fd);
  // False for ENOENT; any other failure throws.
  static bool Exists(const char *path);
  // Whether stat succeeds on the path, whatever it names; never throws.
  static bool StatSucceeds(const char *path) noexcept;
  static int64_t Lseek(int fd, int64_t offset, int whence);
  static void Ftruncate(int fd, int64_t length);
  // `buffer` holds PATH_MAX bytes.
  static void Realpath(const char *path, char *buffer);
  // The path's UTF-8 text and a NUL into `buffer` (kMaxPath bytes). A text
  // that does not fit throws "path too long: '%@'" (ENAMETOOLONG); one with
  // an embedded U+0000 throws EINVAL instead of being cut there.
  static void Makepath(data::IQKString *path, char *buffer);
  static struct statfs Statfs(const char *path);
  static void Mkdir(const char *path, mode_t mode);
  static int Rmdir(const char *path);
  static int Chdir(const char *path);
  static void Getcwd(char *buffer, std::size_t size);
  static int Chroot(const char *path);
  static DIR *Opendir(const char *path);
  // True when an entry was read into `entry`, false at the end.
  static bool Readdir(DIR *directory, struct dirent *entry);
  static FTS *Fts_open(char *const *paths, int options,
                       int (*compare)(const FTSENT **, const FTSENT **));
  // The next entry, or null at the end of the walk.
  static FTSENT *Fts_read(FTS *fts);
  static FTSENT *Fts_children(FTS *fts, int options);
  static int Fts_close(FTS *fts);
  // Ends the walk; a failure is not reported.
  static void TryFts_close(FTS *fts) noexcept;
  static void Pipe(int &readFd, int &writeFd);
  static void Socketpair(int &first, int &second, int domain, int type, int protocol);
  // The count read, 0 at the end of the stream.
  static std::size_t Read(int fd, void *buffer, std::size_t count);
  static std::size_t Write(int fd, const void *buffer, std::size_t count);
  // Loader failures throw QKException with the loader's text.
  static void *Dlopen(const char *path, int flags);
  // In the default search order.
  static void *Dlsym(const char *name);
  static void *Dlsym(void *handle, const char *name);
  static int Dlclose(void *handle);
  static void Setenv(const char *name, const char *value, bool overwrite);
  // False for a name the system refuses; never throws.
  static bool TryUnsetenv(const char *name) noexcept;
  // The process's environment array.
  static char **GetEnviron();
  static char **NSGetEnviron();
  // The process's arguments, as the program's entry received them.
  static char **NSGetArgv();
  static int NSGetArgc();
  // The executable's path, NUL-terminated, into `buffer` of `*size` bytes. A
  // buffer too small throws and sets `*size` to the size needed.
  static void NSGetExecutablePath(char *buffer, uint32_t *size);
  static pid_t Getpid() noexcept;
  static uid_t Geteuid() noexcept;
  static int Setuid(uid_t uid);
  static int Setgid(gid_t gid);
  static int Setgroups(int count, const gid_t *groups);
  static pid_t Fork();
  // Does not return on success.
  static void Execve(const char *path, char *const argv[], char *const envp[]);
  static void *Mmap(void *address, std::size_t length, int protection, int flags, int fd,
                    int64_t offset);
  static int Madvise(void *address, std::size_t length, int advice);
  static int Munmap(void *address, std::size_t length);
  // sysctlbyname over the Linux sysctl tree (/proc/sys, names with dots).
  // Returns the size the call reports.
  static std::size_t Sysctl(const char *name, void *buffer, std::size_t size);
  static std::size_t Sysctl(const char *name, void *buffer, std::size_t size, const void *newValue,
                            std::size_t newSize);
  static timeval Gettimeofday();
  // The local calendar time of `seconds`; false when it cannot be given.
  static bool Localtime(time_t seconds, struct tm &local) noexcept;
  // Sleeps for `seconds`, again for what remains after EINTR; other
  // failures end the sleep early.
  static void Sleep(const TimeSpec &seconds) noexcept;
  // The return addresses of the calling thread's stack, innermost first;
  // the count stored. Always inlined, so that the first frame is the
  // caller's own, as with the system call.
  __attribute__((always_inline)) static int Backtrace(void **frames, int size) noexcept {
    return backtrace(frames, size);
  }
  // One text per frame in a block the caller frees with free(); null when
  // none could be made.
  static char **BacktraceSymbols(void *const *frames, int count) noexcept;
  // kqueue over epoll: read and write filters only.
  static int Kqueue();
  // Registers one change and asks for no events; returns the count.
  static int Kevent(int kq, const KEvent &change);
  // Waits for at most one event until `timeout` (null: no limit); a
  // zero-filled record when none came.
  static KEvent Kevent(int kq, const timespec *timeout);
};

}  // namespace posix
}  // namespace qkfoundation
