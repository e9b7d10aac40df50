#include "ncomm/PipeFactory.h"

#include <algorithm>

#include "__linux__/QKCancelEvent.h"
#include "data/IQKString.h"
#include "io/IQKNamedPipe.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace ncomm {

// A connect in progress, where Cancel finds it.
class PipeFactory::Listed {
 public:
  Listed(PipeFactory *factory, posix::QKCancelEvent *cancel) : factory_(factory), cancel_(cancel) {
    thread::QKSynchronized lock(factory_);
    factory_->connecting_.push_back(cancel_);
  }
  ~Listed() {
    thread::QKSynchronized lock(factory_);
    std::vector<posix::QKCancelEvent *> &list = factory_->connecting_;
    list.erase(std::remove(list.begin(), list.end(), cancel_), list.end());
  }
  Listed(const Listed &) = delete;
  Listed &operator=(const Listed &) = delete;

 private:
  PipeFactory *factory_;
  posix::QKCancelEvent *cancel_;
};

PipeFactory::PipeFactory(data::IQKString *path) : path_(path) {}

PipeFactory::~PipeFactory() = default;

io::IQKTimeoutChannel *PipeFactory::Connect(bool) {
  posix::QKCancelEvent cancel;
  Listed listed(this, &cancel);
  return io::IQKNamedPipe::StreamPipe(path_.Get(), io::IQKNamedPipe::kModeReadWrite, 0, 0,
                                      &cancel);
}

void PipeFactory::Cancel() {
  thread::QKSynchronized lock(this);
  for (posix::QKCancelEvent *cancel : connecting_) cancel->Set();
}

}  // namespace ncomm
}  // namespace qkfoundation
