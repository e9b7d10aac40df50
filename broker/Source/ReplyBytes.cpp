#include "ReplyBytes.h"

#include "base/QKRef.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKNumber.h"
#include "io/IQKChannel.h"
#include "io/IQKSerializer.h"

namespace ostrel {
namespace kestro {
namespace broker {

namespace {

// Keeps what a serializer writes.
class ByteSink : public qkfoundation::io::IQKChannel {
 public:
  explicit ByteSink(std::vector<char> &bytes) : bytes_(bytes) {}
  std::size_t Read(void *, std::size_t) override { return 0; }
  std::size_t Write(const void *buffer, std::size_t count) override {
    const char *from = static_cast<const char *>(buffer);
    bytes_.insert(bytes_.end(), from, from + count);
    return count;
  }
  void Close() override {}
  int OSHandle() override { return -1; }

 private:
  std::vector<char> &bytes_;
};

}  // namespace

std::vector<char> ReplyBytes(int code, qkfoundation::data::IQKMap *payload) {
  std::vector<char> bytes;
  qkfoundation::base::QKRef<ByteSink> sink = qkfoundation::base::QKAdopt(new ByteSink(bytes));
  qkfoundation::IQKType *items[] = {qkfoundation::data::IQKNumber::Int(code), payload};
  qkfoundation::io::IQKSerializer::XW4Serializer(sink.Get(), sink.Get())
      ->Serialize(qkfoundation::data::IQKList::List(2, items))
      ->Flush();
  return bytes;
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
