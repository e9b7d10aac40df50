#include "ncomm/SingletonFactory.h"

#include "base/QKExceptions.h"
#include "io/IQKTimeoutChannel.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace ncomm {

SingletonFactory::SingletonFactory(io::IQKTimeoutChannel *channel) : channel_(channel) {}

SingletonFactory::~SingletonFactory() = default;

io::IQKTimeoutChannel *SingletonFactory::Connect(bool) {
  thread::QKSynchronized lock(this);
  if (connected_) {
    base::QKIllegalState::Throw("SingletonFactory already connected (stream: %@)",
                                static_cast<IQKType *>(channel_.Get()));
  }
  connected_ = true;
  return channel_.Get();
}

}  // namespace ncomm
}  // namespace qkfoundation
