#pragma once

#include "base/IQKBase.h"

namespace qkfoundation {
namespace thread {

// The per-thread record behind one process-wide thread-local key.
class TLS {
 public:
  // An object whose pointer stands in a field of the record; finalised when
  // the thread ends.
  class Base : public IQKBase {
   public:
    virtual void TlsFinalize() = 0;
  };

  // The calling thread's record, made (zeroed) on first use. Throws when the
  // key or the record cannot be made.
  static TLS *Get();
  // Nothing to do: the record goes at thread exit.
  static void Destroy();

  Base *pool = nullptr;    // the thread's current autorelease pool
  Base *thread = nullptr;  // the thread's thread object
  // The storage of the thread's last deleted autorelease pools, kept for its
  // next ones (heap blocks, freed with the record): a request opens a pool
  // for its reply inside its caller's.
  static constexpr int kKeptPools = 2;
  void *poolStorage[kKeptPools] = {};
};

}  // namespace thread
}  // namespace qkfoundation
