#include "system/IQKProcess.h"

#include <cerrno>

#include "__linux__/QKDesktopOpener.h"
#include "__posix__/Posix.h"
#include "__posix__/QKForkExec.h"
#include "base/IQKAllocator.h"
#include "base/IQKAutoReleasePool.h"
#include "base/IQKException.h"
#include "base/QKAssert.h"
#include "base/QKCast.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "system/PosixError.h"

namespace qkfoundation {
namespace system {

using base::IQKAllocator;
using base::IQKAutoReleasePool;
using base::QKAssert;
using data::IQKList;
using data::IQKString;
using posix::Posix;

namespace {

// What Execute reports when the wait tells nothing about the child.
constexpr int kUnknownOutcome = -1;

// The program would see the text only up to the first NUL: another
// argument than the one given.
const char *ArgumentText(IQKString *argument, int index) {
  for (int i = 0, n = argument->Length(); i < n; ++i) {
    if (argument->Get(i) == 0) {
      base::QKIllegalArgument::Throw("argument %d contains a NUL character", index);
    }
  }
  return argument->UTF8String();
}

}  // namespace

int IQKProcess::ForkExec(IQKString *executable, IQKList *arguments, bool detach) {
  QKAssert::CheckNotNull(executable);
  QKAssert::CheckNotNull(arguments);
  // Everything the child needs is made here: it may not allocate.
  const int count = arguments->Count();
  auto **argv = static_cast<char **>(IQKAutoReleasePool::TempMemory(
      (static_cast<std::size_t>(count) + 2) * sizeof(char *), IQKAllocator::Malloc()));
  auto *path =
      static_cast<char *>(IQKAutoReleasePool::TempMemory(Posix::kMaxPath, IQKAllocator::Malloc()));
  Posix::Makepath(executable, path);
  argv[0] = path;
  for (int i = 0; i < count; ++i) {
    IQKString *argument = base::QKCast<IQKString>(arguments->Get(i));
    QKAssert::CheckNotNull(argument);
    argv[i + 1] = const_cast<char *>(ArgumentText(argument, i));
  }
  argv[count + 1] = nullptr;

  const struct stat info = Posix::Stat(path);
  if (!S_ISREG(info.st_mode)) PosixError::Throw(EACCES, "Invalid executable: %s", path);

  const pid_t child = posix::QKForkExec(path, argv, detach);
  int status = 0;
  // ECHILD included: a child that someone else reaped tells us nothing.
  if (!posix::QKWaitChild(child, status)) return kUnknownOutcome;
  return posix::QKExitStatus(status);
}

int IQKProcess::Execute(IQKString *executable, IQKList *arguments) {
  return ForkExec(executable, arguments, false);
}

void IQKProcess::Detach(IQKString *executable, IQKList *arguments) {
  ForkExec(executable, arguments, true);
}

void IQKProcess::Open(IQKString *target) {
  QKAssert::CheckNotNull(target);
  IQKType *items[] = {target};
  base::QKRef<IQKList> arguments = IQKList::Create(1, items);
  IQKString *opener =
      data::QKStringMakeLiteral(posix::kQKDesktopOpener, sizeof posix::kQKDesktopOpener - 1);
  const int status = ForkExec(opener, arguments, false);
  if (status != 0) {
    base::IQKException::Throw("open('%@' failed: %d", static_cast<IQKType *>(target), status);
  }
}

}  // namespace system
}  // namespace qkfoundation
