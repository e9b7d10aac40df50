#ifndef KESTRO_TERMINATIONFLAG_H
#define KESTRO_TERMINATIONFLAG_H

#include <atomic>

#include "base/IQKType.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {

// Whether a broker connection has begun to terminate. The connection and its
// receive loop share it, so the loop can still read it on its own thread
// after the connection object is gone.
class TerminationFlag : public qkfoundation::IQKType {
 public:
  bool IsSet() const { return m_set.load(); }
  // Sets the flag; true when this call set it.
  bool Set() { return !m_set.exchange(true); }

 private:
  std::atomic<bool> m_set{false};
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_TERMINATIONFLAG_H
