#include "io/IQKFile.h"

#include <limits.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "__posix__/Posix.h"
#include "base/IQKException.h"
#include "base/QKAssert.h"
#include "base/QKRef.h"
#include "data/IQKData.h"
#include "data/IQKDate.h"
#include "data/IQKMutableList.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "impl/QKDataBuilder.h"
#include "io/IQKFileChannel.h"
#include "system/PosixError.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace io {

using base::QKAssert;
using data::IQKString;
using posix::Posix;
using system::PosixError;

data::IQKString *IQKFile::kSeparator = nullptr;

namespace {

// Sets kSeparator before the ordinary static initialisers of any file run,
// so that they may use it; the literal cache works from the first one.
struct SeparatorInit {
  SeparatorInit() { IQKFile::kSeparator = QK_LITERAL("/"); }
};
__attribute__((init_priority(101))) SeparatorInit gSeparatorInit;

}  // namespace

namespace {

// The UTF-8 text of a path, NUL-terminated, for the system.
class PathText {
 public:
  explicit PathText(IQKString *path) {
    QKAssert::CheckNotNull(path);
    Posix::Makepath(path, text_);
  }
  char *Get() { return text_; }
  operator char *() { return text_; }

 private:
  char text_[Posix::kMaxPath];
};

// Files of this size or more are not read whole.
constexpr long long kMaxReadSize = 0x80000000LL;

// Ends a file-tree walk on every path; a failure to close is reported only
// when nothing else failed.
class WalkCloser {
 public:
  explicit WalkCloser(FTS *fts) : fts_(fts) {}
  FTS *Get() const { return fts_; }
  ~WalkCloser() {
    if (fts_) Posix::TryFts_close(fts_);
  }
  void Close() {
    FTS *fts = fts_;
    fts_ = nullptr;
    Posix::Fts_close(fts);
  }

 private:
  FTS *fts_;
};

}  // namespace

void IQKFile::Hardlink(IQKString *from, IQKString *to) {
  PathText source(from);
  PathText target(to);
  Posix::Link(source, target);
}

void IQKFile::Rename(IQKString *from, IQKString *to) {
  PathText source(from);
  PathText target(to);
  Posix::Rename(source, target);
}

void IQKFile::Delete(IQKString *path) {
  Posix::Unlink(PathText(path));
}

bool IQKFile::TryDelete(IQKString *path) {
  try {
    return Posix::TryUnlink(PathText(path));
  } catch (...) {
    return false;
  }
}

bool IQKFile::Exists(IQKString *path) {
  return Posix::Exists(PathText(path));
}

bool IQKFile::IsDirectory(IQKString *path) {
  PathText text(path);
  struct stat status;
  if (Posix::TryStat(text, status)) return S_ISDIR(status.st_mode);
  int code = errno;
  if (code == ENOENT) return false;
  PosixError::Throw(code, "stat('%@') failed", path);
}

data::IQKData *IQKFile::Read(IQKString *path, bool lock) {
  base::QKRef<IQKFileChannel> file = IQKFileChannel::Create(path, IQKFileChannel::kRead);
  if (lock) Posix::FLock(file->OSHandle(), LOCK_SH);
  long long size = file->Size();
  if (size >= kMaxReadSize) {
    base::IQKException::Throw("File '%@' too large (size=%lld)", path, size);
  }
  impl::QKDataBuilder builder(static_cast<unsigned int>(size));
  std::size_t got = file->ReadUpTo(builder.Bytes(), static_cast<std::size_t>(size));
  return builder.ToData(static_cast<unsigned int>(got));
}

void IQKFile::Write(IQKString *path, data::IQKData *data, bool lock) {
  QKAssert::CheckNotNull(path);
  QKAssert::CheckNotNull(data);
  // Under a lock the old contents stay until the lock is held.
  int mode = IQKFileChannel::kWrite | IQKFileChannel::kCreate;
  if (!lock) mode |= IQKFileChannel::kTruncate;
  base::QKRef<IQKFileChannel> file = IQKFileChannel::Create(path, mode);
  if (lock) {
    Posix::FLock(file->OSHandle(), LOCK_EX);
    file->Truncate(0);
  }
  file->WriteFully(data->BytePtr(), data->Length());
  file->Close();
}

void IQKFile::Junction(IQKString *target, IQKString *link) {
  PathText targetText(target);
  PathText linkText(link);
  char resolved[PATH_MAX];
  Posix::Realpath(targetText, resolved);
  Posix::Stat(resolved);
  Posix::Symlink(resolved, linkText);
}

IQKString *IQKFile::ReadJunction(IQKString *path) {
  PathText text(path);
  // A text that fills the buffer may have been cut: read again with more room.
  constexpr std::size_t kLimit = 1 << 20;
  std::size_t size = 1024;
  for (;;) {
    std::unique_ptr<char[]> buffer(new char[size]);
    int length = Posix::Readlink(text, buffer.get(), size);
    if (static_cast<std::size_t>(length) < size) return IQKString::UTF8String(buffer.get(), length);
    if (size >= kLimit) PosixError::Throw(ENAMETOOLONG, "readlink('%s') failed", text.Get());
    size *= 2;
  }
}

bool IQKFile::IsJunction(IQKString *path) {
  QKAssert::CheckNotNull(path);
  try {
    PathText text(path);
    struct stat status;
    return Posix::TryLstat(text, status) && S_ISLNK(status.st_mode);
  } catch (system::QKSysError &) {
    return false;  // a path the system cannot take is no link either
  }
}

void IQKFile::RemoveJunction(IQKString *path) {
  Posix::Unlink(PathText(path));
}

void IQKFile::MkDir(IQKString *path) {
  Posix::Mkdir(PathText(path), 0777);
}

void IQKFile::MkDirs(IQKString *path) {
  PathText text(path);
  char *p = text.Get();
  struct stat status;
  if (Posix::TryStat(p, status)) {
    if (S_ISDIR(status.st_mode)) return;
  } else if (errno != ENOENT) {
    PosixError::Throw(errno, "stat('%@') failed", path);
  }
  std::size_t end = std::strlen(p);
  while (end > 1 && p[end - 1] == '/') p[--end] = '\0';
  std::size_t i = 0;
  while (p[i] == '/') ++i;
  for (; i < end; ++i) {
    if (p[i] != '/') continue;
    p[i] = '\0';
    if (!Posix::TryMkdir(p, 0777) && errno != EEXIST) {
      PosixError::Throw(errno, "mkdir('%s') failed", p);
    }
    p[i] = '/';
  }
  Posix::Mkdir(p, 0777);
}

data::IQKDate *IQKFile::ModDate(IQKString *path) {
  struct stat status = Posix::Stat(PathText(path));
  return data::IQKDate::Date(static_cast<double>(status.st_mtim.tv_sec) +
                             static_cast<double>(status.st_mtim.tv_nsec) * 1e-9);
}

data::IQKList *IQKFile::ListChildren(IQKString *directory) {
  data::IQKMutableList *children = data::IQKMutableList::List(0);
  PathText text(directory);
  struct stat status;
  bool found = Posix::TryStat(text, status);
  if (!found && errno != ENOENT) PosixError::Throw(errno, "stat('%@') failed", directory);
  if (!found || !S_ISDIR(status.st_mode)) {
    PosixError::Throw(ENOTDIR, "ListChildren: '%s' is not a directory", text.Get());
  }
  char *paths[] = {text.Get(), nullptr};
  WalkCloser walk(Posix::Fts_open(paths, FTS_PHYSICAL | FTS_COMFOLLOW, nullptr));
  FTS *fts = walk.Get();
  if (Posix::Fts_read(fts)) {
    for (FTSENT *child = Posix::Fts_children(fts, FTS_NAMEONLY); child; child = child->fts_link) {
      children->Add(IQKString::UTF8String(child->fts_name, child->fts_namelen));
    }
  }
  walk.Close();
  return children;
}

}  // namespace io
}  // namespace qkfoundation
