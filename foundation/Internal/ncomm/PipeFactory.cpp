#include "ncomm/PipeFactory.h"

#include "data/IQKString.h"
#include "io/IQKNamedPipe.h"

namespace qkfoundation {
namespace ncomm {

PipeFactory::PipeFactory(data::IQKString *path) : path_(path) {}

PipeFactory::~PipeFactory() = default;

io::IQKTimeoutChannel *PipeFactory::Connect(bool) {
  return io::IQKNamedPipe::StreamPipe(path_.Get(), io::IQKNamedPipe::kModeReadWrite, 0, 0);
}

}  // namespace ncomm
}  // namespace qkfoundation
