#pragma once

#include "base/QKRef.h"
#include "thread/IQKThread.h"
#include "thread/TLS.h"

namespace qkfoundation {
namespace thread {

// What every thread object has: its name, its runnable and its map, and
// the body that a spawned thread runs. The OS side is Thread's.
class AbstractThread : public IQKThread, public TLS::Base {
 public:
  data::IQKString *Name() override;
  void SetName(data::IQKString *name) override;
  IQKRunnable *Runnable() override;
  data::IQKMutableMap *ThreadLocalMap() override;

  // Spawn's work: checks the arguments, starts the OS thread and returns
  // the object autoreleased.
  static IQKThread *New(IQKRunnable *runnable, data::IQKString *name, unsigned int stackSize,
                        bool detached);
  // "QKThread-%d" with the next value of the process-wide counter (1 first).
  static base::QKRef<data::IQKString> CreateGeneratedName();

 protected:
  // Keeps a copy of `name` (may be null) and a reference to `runnable`
  // (null for an adopted thread).
  AbstractThread(data::IQKString *name, IQKRunnable *runnable);
  // Releases the map, the runnable and the name, in that order.
  ~AbstractThread() override;

  // The body of a spawned thread, on that thread: records the object as the
  // thread's own, runs the runnable inside a pool and logs what it throws.
  void Run();

 private:
  data::IQKString *name_;
  IQKRunnable *runnable_;
  data::IQKMutableMap *map_ = nullptr;
};

}  // namespace thread
}  // namespace qkfoundation
