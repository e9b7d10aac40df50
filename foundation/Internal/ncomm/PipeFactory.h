#pragma once

#include <vector>

#include "base/QKRef.h"
#include "ncomm/INCChannelFactory.h"

namespace qkfoundation {
namespace posix {
class QKCancelEvent;
}  // namespace posix

namespace ncomm {

// Connects to a Unix-domain stream socket. Its monitor guards only the list
// of the connects in progress, which Cancel ends.
class PipeFactory : public INCChannelFactory {
 public:
  // `path` is not null.
  explicit PipeFactory(data::IQKString *path);
  ~PipeFactory() override;

  // `startOnly` is ignored. Cut short by Cancel: the ECANCELED system error.
  io::IQKTimeoutChannel *Connect(bool startOnly) override;
  // Ends the connects in progress (a listener whose queue is full holds one
  // up to a second); a Connect that begins later is not affected.
  void Cancel() override;
  data::IQKString *Path() { return path_.Get(); }

 private:
  class Listed;

  base::QKRef<data::IQKString> path_;
  std::vector<posix::QKCancelEvent *> connecting_;
};

}  // namespace ncomm
}  // namespace qkfoundation
