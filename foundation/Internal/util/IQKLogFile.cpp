#include "base/QKExceptions.h"
#include "util/IQKLog.h"

namespace qkfoundation {
namespace util {

// The file log is a StdStreamLog over a file channel (opened write-only with
// append and create, truncated unless `append`, a UTF-8 byte-order mark
// written into an empty file). File channels come with the I/O layer; until
// then this is the one place to fill in.
IQKLog *IQKLog::FileLog(data::IQKString *path, bool) {
  if (!path) base::QKNullPtr::Throw();
  base::QKNotYetImplemented::Throw(
      "static qkfoundation::util::IQKLog *qkfoundation::util::IQKLog::FileLog("
      "qkfoundation::data::IQKString *, bool)");
}

}  // namespace util
}  // namespace qkfoundation
