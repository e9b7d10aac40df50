#pragma once

#include <cstddef>

#include "base/QKRef.h"
#include "io/IQKChannel.h"

namespace qkfoundation {
namespace data {
class IQKData;
class IQKString;
}  // namespace data

namespace io {

// A channel over a file descriptor, with a position, a size and mappings.
class IQKFileChannel : public IQKChannel {
 public:
  // The mode bits of Create. The value of bits 0-1 picks the access: 2 write
  // only, 3 read and write, 0 or 1 read only. Other bits are ignored.
  enum Mode : int {
    kRead = 0x1,
    kWrite = 0x2,
    kReadWrite = 0x3,
    kAccessMask = 0x3,
    kAppend = 0x4,
    kTruncate = 0x8,
    kCreate = 0x10,
    // Create, failing when the file exists; wins over kCreate.
    kCreateNew = 0x20,
    // Keep the file's pages out of the cache (a hint).
    kNoCache = 0x100,
  };
  enum Offset : int { FromStart = 0, FromCurrent = 1, FromEnd = 2 };
  enum MapMode : int {
    MapReadOnly = 0,
    // Read and write, shared with the file.
    MapReadWrite = 1,
    // A private copy-on-write view.
    MapPrivate = 2,
  };

  // The current offset.
  virtual long long Position() = 0;
  // Moves the offset; returns the channel.
  virtual IQKFileChannel *Position(long long offset, Offset whence) = 0;
  virtual long long Size() = 0;
  // Cuts or extends the file; returns the channel.
  virtual IQKFileChannel *Truncate(long long length) = 0;

  // Opens `path` (UTF-8) with the mode bits above; a created file gets 0777
  // less the umask. An owned channel; failures throw the errno-mapped
  // system error of open.
  static base::QKRef<IQKFileChannel> Create(data::IQKString *path, int mode);

  // An autoreleased view of `length` bytes of the file from `offset`.
  data::IQKData *Map(MapMode mode, long long offset, std::size_t length);
};

}  // namespace io
}  // namespace qkfoundation
