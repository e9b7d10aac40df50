#include "io/IQKPath.h"

#include <limits.h>

#include <cerrno>
#include <cstring>

#include "__posix__/Posix.h"
#include "base/QKAssert.h"
#include "data/IQKString.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace io {

using base::QKAssert;
using data::IQKString;
using posix::Posix;

namespace {

constexpr unsigned short kSlash = '/';

// The length of `path` without its trailing "/" characters; 0 for a path
// made only of them.
int EndWithoutSlashes(IQKString *path) {
  int end = path->Length();
  while (end > 0 && path->Get(end - 1) == kSlash) --end;
  return end;
}

// The index of the last "/" before `end`, or -1.
int LastSlash(IQKString *path, int end) {
  for (int i = end - 1; i >= 0; --i) {
    if (path->Get(i) == kSlash) return i;
  }
  return -1;
}

// A path's UTF-8 text with trailing "/" removed, keeping at least the first
// character, so "/" stays "/".
class TrimmedPath {
 public:
  explicit TrimmedPath(IQKString *path) {
    QKAssert::CheckNotNull(path);
    Posix::Makepath(path, text_);
    length_ = std::strlen(text_);
    while (length_ > 1 && text_[length_ - 1] == '/') text_[--length_] = '\0';
  }
  const char *Text() const { return text_; }
  std::size_t Length() const { return length_; }
  // The index of the last "." of the last component, or -1.
  long LastDot() const {
    for (std::size_t i = length_; i > 0; --i) {
      if (text_[i - 1] == '/') return -1;
      if (text_[i - 1] == '.') return static_cast<long>(i - 1);
    }
    return -1;
  }

 private:
  char text_[Posix::kMaxPath];
  std::size_t length_;
};

}  // namespace

IQKString *IQKPath::Filename(IQKString *path) {
  QKAssert::CheckNotNull(path);
  int end = EndWithoutSlashes(path);
  return path->SubString(LastSlash(path, end) + 1, end);
}

IQKString *IQKPath::Directory(IQKString *path) {
  QKAssert::CheckNotNull(path);
  if (path->IsEmpty()) return IQKString::String();
  int end = EndWithoutSlashes(path);
  if (end == 0) return path->SubString(0, 1);
  int slash = LastSlash(path, end);
  if (slash < 0) return IQKString::String();
  return path->SubString(0, slash == 0 ? 1 : slash);
}

IQKString *IQKPath::Concat(IQKString *a, IQKString *b) {
  QKAssert::CheckNotNull(a);
  QKAssert::CheckNotNull(b);
  if (a->IsEmpty() || (!b->IsEmpty() && b->Get(0) == kSlash)) {
    return IQKType::AutoRelease(b->Copy());
  }
  if (a->Get(a->Length() - 1) == kSlash) return a->Concat(b);
  return IQKString::Format("%@/%@", a, b);
}

IQKString *IQKPath::Extension(IQKString *path) {
  TrimmedPath text(path);
  long dot = text.LastDot();
  if (dot < 0) return nullptr;
  return IQKString::UTF8String(text.Text() + dot + 1, text.Length() - dot - 1);
}

IQKString *IQKPath::AppendExtension(IQKString *path, IQKString *ext) {
  QKAssert::CheckNotNull(ext);
  TrimmedPath text(path);
  return IQKString::UTF8String(text.Text(), text.Length())->Concat(IQKString::Format(".%@", ext));
}

IQKString *IQKPath::DeleteExtension(IQKString *path) {
  TrimmedPath text(path);
  long dot = text.LastDot();
  if (dot < 0) return IQKType::AutoRelease(path->Copy());
  return IQKString::UTF8String(text.Text(), static_cast<std::size_t>(dot));
}

IQKString *IQKPath::AbsolutePath(IQKString *path) {
  QKAssert::CheckNotNull(path);
  char text[Posix::kMaxPath];
  Posix::Makepath(path, text);
  char resolved[PATH_MAX];
  try {
    Posix::Realpath(text, resolved);
  } catch (system::QKSysError &e) {
    if (e.Code() != ENOENT) throw;
    char cwd[PATH_MAX];
    Posix::Getcwd(cwd, sizeof cwd);
    return Concat(IQKString::UTF8String(cwd), path);
  }
  return IQKString::UTF8String(resolved);
}

}  // namespace io
}  // namespace qkfoundation
