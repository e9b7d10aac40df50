#pragma once

#include "base/IQKType.h"

namespace qkfoundation {
namespace data {
class IQKList;
class IQKMutableMap;
class IQKString;
}  // namespace data

namespace system {

// The process's surroundings: who and where it is, its arguments and its
// environment variables. One process-wide object (Instance), which callers
// neither retain nor release. Returned strings are autoreleased unless
// said otherwise; null arguments throw QKNullPtr. Get, Set, Snapshot and
// ProcessArguments hold the object's monitor, so they do not interleave
// with each other (other code that changes the environment is not covered).
class IQKEnvironment : public IQKType {
 public:
  virtual int ProcessId() = 0;
  // Reopen a standard stream on the file at `path` with the fopen `mode`.
  virtual void RedirectStdInput(data::IQKString *path, data::IQKString *mode) = 0;
  virtual void RedirectStdOutput(data::IQKString *path, data::IQKString *mode) = 0;
  virtual void RedirectStdError(data::IQKString *path, data::IQKString *mode) = 0;
  // Built on the first call and kept: the same list every time, borrowed.
  virtual data::IQKList *ProcessArguments() = 0;
  virtual data::IQKString *MainExecutable() = 0;
  // The variable's value, or `defaultValue` itself when it is not set.
  virtual data::IQKString *Get(data::IQKString *name, data::IQKString *defaultValue) = 0;
  // Sets the variable, overwriting; a null value removes it.
  virtual void Set(data::IQKString *name, data::IQKString *value) = 0;
  // Every variable; the first of two equal names wins.
  virtual data::IQKMutableMap *Snapshot() = 0;
  virtual data::IQKString *WorkingDirectory() = 0;
  virtual void SetWorkingDirectory(data::IQKString *path) = 0;
  // TMPDIR, else "/tmp".
  virtual data::IQKString *TempDirectory() = 0;
  virtual data::IQKString *NullDevice() = 0;
  // The real user's name, never one that could leave a directory when it
  // is joined to a path ("/" inside, "." or ".."): such a name throws
  // QKIllegalState. No name at all throws QKNullPtr.
  virtual data::IQKString *UserName() = 0;
  // "/var/empty" when the user has no entry or no home.
  virtual data::IQKString *UserHome() = 0;
  // "Library/Application Support" under the home, then `sub` (may be null).
  virtual data::IQKString *GetAppDataDirectory(data::IQKString *sub) = 0;
  // "Library/Caches" under the home, then `sub` (may be null).
  virtual data::IQKString *GetCachesDirectory(data::IQKString *sub) = 0;

  static IQKEnvironment *Instance();
};

}  // namespace system
}  // namespace qkfoundation
