// The thread-local record over one pthread key.
#include <limits.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "base/IQKException.h"
#include "impl/QKProtector.h"
#include "thread/TLS.h"

namespace qkfoundation {
namespace thread {
namespace {

pthread_key_t gKey;

// Finalisers may make a new pool or thread object while they run; give them
// the same few rounds that the system gives key destructors.
constexpr int kFinalizeRounds = PTHREAD_DESTRUCTOR_ITERATIONS;

// The key's destructor, run for every thread that made a record.
void DestroyTLS(void *value) {
  auto *record = static_cast<TLS *>(value);
  impl::QKProtector::Protect("void qkfoundation::thread::DestroyTLS(void *)", [record] {
    // Finalisers that reach TLS::Get() find this record instead of a new one.
    pthread_setspecific(gKey, record);
    for (int round = 0; round < kFinalizeRounds && (record->thread || record->pool); ++round) {
      if (TLS::Base *thread = record->thread) {
        record->thread = nullptr;
        thread->TlsFinalize();
      }
      // The current pool's finaliser drains every pool of the thread.
      if (TLS::Base *pool = record->pool) pool->TlsFinalize();
    }
    for (void *storage : record->poolStorage) std::free(storage);
    delete record;
    if (pthread_setspecific(gKey, nullptr) != 0) pthread_setspecific(gKey, nullptr);
  });
}

pthread_key_t MakeKey() {
  const int error = pthread_key_create(&gKey, DestroyTLS);
  if (error != 0) {
    base::IQKException::Throw("%s() failed <%d: %s>", "pthread_key_create", error, strerror(error));
  }
  return gKey;
}

}  // namespace

TLS *TLS::Get() {
  static const pthread_key_t key = MakeKey();
  if (auto *record = static_cast<TLS *>(pthread_getspecific(key))) return record;
  auto *record = new TLS();
  const int error = pthread_setspecific(key, record);
  if (error != 0) {
    delete record;
    base::IQKException::Throw("%s() failed <%d: %s>", "pthread_setspecific", error,
                              strerror(error));
  }
  return record;
}

void TLS::Destroy() {}

}  // namespace thread
}  // namespace qkfoundation
