#include "io/IQKChannel.h"

#include "base/QKAssert.h"
#include "base/QKRef.h"
#include "data/IQKData.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "io/QKEndOfFile.h"

namespace qkfoundation {
namespace io {

using base::QKAssert;

void IQKChannel::ReadFully(void *buffer, std::size_t count) {
  if (count == 0) return;
  if (ReadUpTo(buffer, count) < count) {
    throw QKEndOfFile(QK_LITERAL("<End Of File>"), GetChannelId());
  }
}

std::size_t IQKChannel::ReadUpTo(void *buffer, std::size_t count) {
  if (count == 0) return 0;
  QKAssert::CheckBlock(static_cast<long>(count), buffer);
  unsigned char *next = static_cast<unsigned char *>(buffer);
  std::size_t total = 0;
  while (total < count) {
    std::size_t n = Read(next + total, count - total);
    if (n == 0) break;
    total += n;
  }
  return total;
}

std::size_t IQKChannel::WriteData(data::IQKData *data) {
  QKAssert::CheckNotNull(data);
  return Write(data->BytePtr(), data->Length());
}

void IQKChannel::WriteFully(const void *buffer, std::size_t count, std::size_t *written) {
  std::size_t done = 0;
  if (written) *written = 0;
  if (count == 0) return;
  QKAssert::CheckBlock(static_cast<long>(count), buffer);
  const unsigned char *next = static_cast<const unsigned char *>(buffer);
  while (done < count) {
    std::size_t n = Write(next + done, count - done);
    if (n == 0) {
      base::QKRef<data::IQKString> message = data::IQKString::CreateWithFormat(
          "Write() took 0 of %llu bytes", static_cast<unsigned long long>(count - done));
      throw QKEndOfFile(message, GetChannelId());
    }
    done += n;
    if (written) *written = done;
  }
}

}  // namespace io
}  // namespace qkfoundation
