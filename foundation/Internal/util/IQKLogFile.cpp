#include "base/QKAssert.h"
#include "base/QKRef.h"
#include "io/IQKFileChannel.h"
#include "util/IQKLog.h"
#include "util/StdStreamLog.h"

namespace qkfoundation {
namespace util {

// A StdStreamLog over a file opened write-only with append and create,
// truncated unless `append`. An empty file first gets the UTF-8 byte-order
// mark.
IQKLog *IQKLog::FileLog(data::IQKString *path, bool append) {
  base::QKAssert::CheckNotNull(path);
  int mode = io::IQKFileChannel::kWrite | io::IQKFileChannel::kAppend | io::IQKFileChannel::kCreate;
  if (!append) mode |= io::IQKFileChannel::kTruncate;
  base::QKRef<io::IQKFileChannel> file = io::IQKFileChannel::Create(path, mode);
  if (file->Size() == 0) {
    static const unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    file->WriteFully(kByteOrderMark, sizeof kByteOrderMark);
  }
  return IQKType::AutoRelease(new StdStreamLog(file, INFO));
}

}  // namespace util
}  // namespace qkfoundation
