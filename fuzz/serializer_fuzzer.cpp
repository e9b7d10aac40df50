// Feeds arbitrary bytes to the deserializer as a peer's stream would, and
// writes every value it reads back out. Any exception of the foundation is a
// refusal; a crash, a leak, a hang or a large allocation is a finding.
#include <cstddef>
#include <cstdint>

#include "../tests/support/MemoryChannel.h"
#include "base/IQKAutoReleasePool.h"
#include "base/IQKException.h"
#include "io/IQKSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using kestro_test::MemoryChannel;
  using namespace qkfoundation;

  base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
  auto in = MemoryChannel::Create(MemoryChannel::Bytes(data, data + size));
  auto out = MemoryChannel::Create();
  io::IQKSerializer *serializer = io::IQKSerializer::XW4Serializer(in, out);
  try {
    // Every value consumes at least its 4-byte type id, so this ends.
    while (in->Unread() > 0) serializer->Serialize(serializer->Deserialize());
  } catch (base::IQKException &) {
  }
  pool->Dispose();
  return 0;
}
