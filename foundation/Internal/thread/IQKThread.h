#pragma once

#include "base/IQKType.h"
#include "base/QKTime.h"

namespace qkfoundation {
namespace data {
class IQKMutableMap;
class IQKString;
}  // namespace data

namespace thread {
class IQKRunnable;

// A thread of the foundation: one that Spawn started for a runnable, or a
// thread started elsewhere that asked for its object (Self). The name, the
// alive flag and every wait for the thread's end use the object's own
// monitor (QKSynchronized on its address), which other code may share.
class IQKThread : public IQKType {
 public:
  // An autoreleased copy of the name, or null.
  virtual data::IQKString *Name() = 0;
  // Stores a copy; null throws QKNullPtr. The OS thread keeps its name.
  virtual void SetName(data::IQKString *name) = 0;
  virtual bool IsAlive() = 0;
  // The priority within the thread's policy as a fraction of its range;
  // 0.0 for a policy whose range is a single value.
  virtual double Priority() = 0;
  // `p` in [0, 1]; anything else (NaN included) throws QKIllegalArgument
  // "Bad priority: %f".
  virtual void SetPriority(double p) = 0;
  // Waits until the thread has ended or `seconds` have passed.
  virtual void Join(qk_time_interval_t seconds) = 0;
  // Waits until the thread has ended; at once on the thread's own object.
  virtual void Join() = 0;
  // As Join(), then reclaims a joinable spawned OS thread (once). The only
  // operation that joins the OS thread.
  virtual void JoinUntilThreadTerminates() = 0;
  // Borrowed; null for a thread that Spawn did not start.
  virtual IQKRunnable *Runnable() = 0;
  // The thread's own map, made on first use; borrowed.
  virtual data::IQKMutableMap *ThreadLocalMap() = 0;

  // Starts a thread that runs `runnable` inside its own autorelease pool
  // and returns its object (autoreleased). A non-zero stack size below the
  // smallest usable one is raised to it, 0 keeps the default. Null
  // arguments throw QKNullPtr; a failed start throws the system error and
  // runs nothing.
  static IQKThread *Spawn(IQKRunnable *runnable, data::IQKString *name, unsigned int stackSize,
                          bool detached);
  // Detached, named "QKThread-%d" with the next counter value.
  static IQKThread *Spawn(IQKRunnable *runnable);
  // The calling thread's object, not retained; made on the first call for a
  // thread that Spawn did not start ("Main", or "QKThread-%d").
  static IQKThread *Self();
  static bool IsMain();
  // The whole time, also when signals interrupt it.
  static void Sleep(qk_time_interval_t seconds);
};

}  // namespace thread
}  // namespace qkfoundation
