#pragma once

#include "base/QKRef.h"
#include "ncomm/INCChannelFactory.h"

namespace qkfoundation {
namespace ncomm {

// Connects to a Unix-domain stream socket; takes no lock.
class PipeFactory : public INCChannelFactory {
 public:
  // `path` is not null.
  explicit PipeFactory(data::IQKString *path);
  ~PipeFactory() override;

  // `startOnly` is ignored.
  io::IQKTimeoutChannel *Connect(bool startOnly) override;
  data::IQKString *Path() { return path_.Get(); }

 private:
  base::QKRef<data::IQKString> path_;
};

}  // namespace ncomm
}  // namespace qkfoundation
