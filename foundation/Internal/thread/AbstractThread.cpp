/*
 * Holds the state common to thread objects and carries a spawned thread from creation to the end
 * of its runnable. New creates a Thread, takes a second reference for the OS thread and starts it;
 * the new thread then enters Run, which records the object in TLS, opens a pool, runs the runnable
 * and disposes the pool. Name and map are guarded by the object's own monitor, while the runnable
 * is fixed at construction and read without it.
 */
#include "thread/AbstractThread.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdint>
#include <exception>

#include "__linux__/QKThreadName.h"
#include "base/IQKAutoReleasePool.h"
#include "base/IQKException.h"
#include "base/QKAssert.h"
#include "base/QKForcedUnwind.h"
#include "data/IQKMutableMap.h"
#include "data/IQKString.h"
#include "impl/QKAtomic.h"
#include "impl/QKProtector.h"
#include "thread/IQKRunnable.h"
#include "thread/QKSynchronized.h"
#include "thread/Thread.h"
#include "util/QKLog.h"

namespace qkfoundation {
namespace thread {

using base::IQKAutoReleasePool;
using base::QKAssert;
using base::QKRef;
using data::IQKMutableMap;
using data::IQKString;
using util::IQKLog;
using util::QKLog;

namespace {

const char kRunWhere[] = "void qkfoundation::thread::AbstractThread::Run()";

// Shared by spawned and adopted threads; it starts at 0 and the incremented value is used, so the
// first name is "QKThread-1".
std::atomic<int32_t> gNameCounter{0};

// A log line about a failed runnable is best effort: its own failure must
// not keep the thread from ending properly. Cancellation still unwinds.
template <class Write>
QK_PASSES_FORCED_UNWIND void LogBestEffort(Write &&write) {
  try {
    write();
  } catch (abi::__forced_unwind &) {
    // This handler must precede the catch-all: glibc ends the process when a forced unwind is
    // swallowed.
    throw;
  } catch (...) {
  }
}

// Makes the conversion to the base pointer explicit for "%@", because an argument passed through
// an ellipsis is not converted to a base class.
IQKType *AsObject(IQKString *string) {
  return string;
}

}  // namespace

AbstractThread::AbstractThread(IQKString *name, IQKRunnable *runnable)
    : name_(name ? name->Copy() : nullptr), runnable_(IQKType::Retain(runnable)) {}

AbstractThread::~AbstractThread() {
  IQKType::Release(map_);
  IQKType::Release(runnable_);
  IQKType::Release(name_);
}

IQKString *AbstractThread::Name() {
  QKSynchronized lock(this);
  // The caller gets its own autoreleased reference, so a later SetName on another thread cannot
  // take the string away.
  return name_ ? IQKType::AutoRelease(name_->Copy()) : nullptr;
}

void AbstractThread::SetName(IQKString *name) {
  QKAssert::CheckNotNull(name);
  QKSynchronized lock(this);
  if (name == name_) return;
  IQKString *old = name_;
  // If Copy throws, name_ still holds the old string, which is given up only after the new one is
  // in place.
  name_ = name->Copy();
  IQKType::AutoRelease(old);
}

IQKRunnable *AbstractThread::Runnable() {
  return runnable_;
}

IQKMutableMap *AbstractThread::ThreadLocalMap() {
  QKSynchronized lock(this);
  // Created under the monitor, so concurrent first callers get one map; Detach hands its reference
  // to map_, which the destructor releases.
  if (!map_) map_ = IQKMutableMap::Create(0).Detach();
  return map_;
}

IQKThread *AbstractThread::New(IQKRunnable *runnable, IQKString *name, unsigned int stackSize,
                               bool detached) {
  QKAssert::CheckNotNull(runnable);
  QKAssert::CheckNotNull(name);
  auto *thread = new Thread(runnable, name, detached);
  thread->Retain();  // the thread's own reference, dropped at its end
  try {
    thread->Start(stackSize, detached);
  } catch (...) {
    // Deleted directly, whatever the count, because two references exist by now and no thread will
    // drop the second.
    delete thread;  // nothing runs, so nobody else holds it
    throw;
  }
  return IQKType::AutoRelease(thread);
}

QKRef<IQKString> AbstractThread::CreateGeneratedName() {
  return IQKString::CreateWithFormat("QKThread-%d", impl::QKAtomicIncrement32Barrier(gNameCounter));
}

QK_PASSES_FORCED_UNWIND void AbstractThread::Run() {
  IQKAutoReleasePool *pool = impl::QKProtector::Protect(kRunWhere, [this] {
    TLS::Get()->thread = this;
    return IQKAutoReleasePool::Create();
  });
  try {
    if (IQKString *name = Name()) posix::QKSetCurrentThreadName(name->UTF8String());
    runnable_->Run();
    // The pointer is read under the monitor but the map is cleared after leaving it, so code that
    // runs as entries go does not hold this thread's monitor. A runnable that throws skips the
    // clearing.
    IQKMutableMap *map;
    {
      QKSynchronized lock(this);
      map = map_;
    }
    if (map) map->Clear();
  } catch (abi::__forced_unwind &) {
    // pthread_exit or cancellation: the thread's end finalises the pool.
    throw;
  } catch (base::IQKException &e) {
    LogBestEffort([&] {
      QKLog::Error("IQKException in thread \"%@\"", AsObject(Name()));
      e.Log(IQKLog::ERROR);
    });
  } catch (const std::exception &e) {
    LogBestEffort(
        [&] { QKLog::Error("std::exception in thread \"%@\": %s", AsObject(Name()), e.what()); });
  } catch (...) {
    LogBestEffort(
        [&] { QKLog::Fatal("Unknown uncaught exception in thread \"%@\"", AsObject(Name())); });
    // The rethrow bypasses the disposal at the end of the method, so it is done here.
    pool->Dispose();
    throw;
  }
  impl::QKProtector::Protect(kRunWhere, [pool] { pool->Dispose(); });
}

}  // namespace thread
}  // namespace qkfoundation
