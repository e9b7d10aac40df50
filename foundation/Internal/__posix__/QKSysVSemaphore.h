#pragma once

#include <sys/types.h>

namespace qkfoundation {
namespace posix {

// What one look at semaphore 0 of an existing System V semaphore set showed.
// The set is never created or changed.
struct QKSysVSemaphoreReading {
  // A set has the key (ftok of the path and project) and may be named.
  bool exists = false;
  // Its owner and creator could be read (IPC_STAT).
  bool described = false;
  uid_t owner = 0;
  uid_t creator = 0;
  // GETVAL's result: the value, or -1 when it could not be read.
  int value = -1;
};

// Looks up the set of the key ftok(keyPath, project) without creating it
// and reads its owner, creator and first value. Never throws.
QKSysVSemaphoreReading QKReadSysVSemaphore(const char *keyPath, int project) noexcept;

}  // namespace posix
}  // namespace qkfoundation
