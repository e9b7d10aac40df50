#pragma once

#include "base/IQKType.h"
#include "base/QKTime.h"

namespace qkfoundation {
namespace data {
class IQKList;
class IQKString;
}  // namespace data
namespace ncomm {
class INCChannelFactory;
}  // namespace ncomm

namespace duskwell {

// Names the broker's local endpoints ("/tmp/<identifier>-<user>") and builds
// the channel factories that reach them. Results are autoreleased.
class IQKDriveSupport : public IQKType {
 public:
  // The control endpoint's socket path.
  virtual data::IQKString *CtrlPipeName() = 0;
  // The broker endpoint's socket path.
  virtual data::IQKString *PipeName() = 0;
  // NewChannelFactory(PipeName()).
  virtual ncomm::INCChannelFactory *NewChannelFactory() = 0;
  // A pipe factory for `pipeName`.
  virtual ncomm::INCChannelFactory *NewChannelFactory(data::IQKString *pipeName) = 0;
  // NewLaunchingChannelFactory(PipeName(), arguments, 120 s).
  virtual ncomm::INCChannelFactory *NewLaunchingChannelFactory(data::IQKList *arguments) = 0;
  // An agent launcher over a pipe factory for `pipeName` that starts the
  // agent executable with `arguments`. No executable set: QKNullPtr; a
  // time-out of 0 or less: QKIllegalArgument "Bad timeout value: %f".
  virtual ncomm::INCChannelFactory *NewLaunchingChannelFactory(data::IQKString *pipeName,
                                                               data::IQKList *arguments,
                                                               qk_time_interval_t timeout) = 0;
  // Holds a copy of `path` (null clears it); the former one is autoreleased.
  virtual void SetAgentExecutable(data::IQKString *path) = 0;

  // A new autoreleased object without an agent executable.
  static IQKDriveSupport *GetQZPInstance();
};

}  // namespace duskwell
}  // namespace qkfoundation
