#pragma once

#include "base/QKRef.h"
#include "ncomm/INCChannelFactory.h"

namespace qkfoundation {
namespace ncomm {

// Hands out one channel given in advance, once.
class SingletonFactory : public INCChannelFactory {
 public:
  // `channel` is not null.
  explicit SingletonFactory(io::IQKTimeoutChannel *channel);
  ~SingletonFactory() override;

  // Under the factory's monitor: the channel (kept by the factory) the first
  // time, then QKIllegalState "SingletonFactory already connected (stream:
  // %@)". `startOnly` is ignored.
  io::IQKTimeoutChannel *Connect(bool startOnly) override;

 private:
  base::QKRef<io::IQKTimeoutChannel> channel_;
  bool connected_ = false;
};

}  // namespace ncomm
}  // namespace qkfoundation
