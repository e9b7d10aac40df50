#include "util/BackTrace.h"

#include "util/QKDebug.h"

namespace qkfoundation {
namespace util {

base::QKRef<IQKStackTrace> IQKStackTrace::Create(int skip) {
  base::QKRef<IQKStackTrace> trace = base::QKAdopt<IQKStackTrace>(new BackTrace());
  BackTrace *frames = static_cast<BackTrace *>(trace.Get());
  // Leaves out this frame and the caller's (normally an exception
  // constructor) besides `skip` more.
  frames->count_ =
      QKDebug::CaptureStackTrace(frames->frames_, BackTrace::kMaxFrames, (skip > 0 ? skip : 0) + 2);
  return trace;
}

void BackTrace::Describe(data::IQKStringAppender &out) {
  QKDebug::PrintStackTrace(frames_, count_, out);
}

}  // namespace util
}  // namespace qkfoundation
