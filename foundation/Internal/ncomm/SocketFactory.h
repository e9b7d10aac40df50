#pragma once

#include "base/QKRef.h"
#include "ncomm/INCChannelFactory.h"

namespace qkfoundation {
namespace ncomm {

// Connects to a TCP address; takes no lock.
class SocketFactory : public INCChannelFactory {
 public:
  // `address` is not null.
  explicit SocketFactory(net::IQKInetAddr *address);
  ~SocketFactory() override;

  // `startOnly` is ignored.
  io::IQKTimeoutChannel *Connect(bool startOnly) override;

 private:
  base::QKRef<net::IQKInetAddr> address_;
};

}  // namespace ncomm
}  // namespace qkfoundation
