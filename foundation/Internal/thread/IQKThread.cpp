/*
 * Entry points for starting, finding and pausing threads. Both Spawn forms end in
 * AbstractThread::New, and Self reads the calling thread's TLS record and creates an object only
 * if none is there.
 */
#include "thread/IQKThread.h"

#include "__linux__/QKMainThread.h"
#include "__posix__/Posix.h"
#include "base/QKAssert.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "thread/TLS.h"
#include "thread/Thread.h"

namespace qkfoundation {
namespace thread {

IQKThread *IQKThread::Spawn(IQKRunnable *runnable, data::IQKString *name, unsigned int stackSize,
                            bool detached) {
  return AbstractThread::New(runnable, name, stackSize, detached);
}

IQKThread *IQKThread::Spawn(IQKRunnable *runnable) {
  // Checked before the name is made, so a null runnable uses up no counter value.
  base::QKAssert::CheckNotNull(runnable);
  base::QKRef<data::IQKString> name = AbstractThread::CreateGeneratedName();
  return AbstractThread::New(runnable, name, 0, true);
}

IQKThread *IQKThread::Self() {
  TLS *record = TLS::Get();
  // The record holds a TLS::Base pointer, the second base of AbstractThread, so the cast may
  // adjust the address.
  if (record->thread) return static_cast<AbstractThread *>(record->thread);
  // Owned names only: a host thread may have no pool to autorelease into.
  if (IsMain()) return new Thread(QK_LITERAL("Main"));
  base::QKRef<data::IQKString> name = AbstractThread::CreateGeneratedName();
  return new Thread(name);
}

bool IQKThread::IsMain() {
  return posix::QKIsMainThread();
}

void IQKThread::Sleep(qk_time_interval_t seconds) {
  posix::Posix::Sleep(posix::TimeSpec(seconds));
}

}  // namespace thread
}  // namespace qkfoundation
