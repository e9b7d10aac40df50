#include "__posix__/QKSysVSemaphore.h"

#include <sys/ipc.h>
#include <sys/sem.h>

namespace qkfoundation {
namespace posix {

QKSysVSemaphoreReading QKReadSysVSemaphore(const char *keyPath, int project) noexcept {
  QKSysVSemaphoreReading reading;
  if (!keyPath) return reading;
  const key_t key = ftok(keyPath, project);
  if (key == -1) return reading;
  const int id = semget(key, 0, 0);
  if (id == -1) return reading;
  reading.exists = true;
  struct semid_ds description {};
  if (semctl(id, 0, IPC_STAT, &description) == 0) {
    reading.described = true;
    reading.owner = description.sem_perm.uid;
    reading.creator = description.sem_perm.cuid;
  }
  reading.value = semctl(id, 0, GETVAL);
  return reading;
}

}  // namespace posix
}  // namespace qkfoundation
