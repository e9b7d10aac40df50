#pragma once

#include <atomic>

#include "base/IQKType.h"
#include "base/QKRef.h"

namespace qkfoundation {
namespace data {
class IQKMap;
}  // namespace data
namespace io {
class IQKSerializer;
class IQKTimeoutChannel;
}  // namespace io

namespace ncomm {

// One pooled connection of the request service: the channel, the serializer
// over its buffers and the peer's handshake answer. It is used by one
// request at a time; the service changes its fields only under its monitor.
class Connection : public IQKType {
 public:
  // How long the closing null value may take to go out.
  static constexpr double kCloseTimeout = 1.0;

  Connection(io::IQKTimeoutChannel *channel, io::IQKSerializer *serializer, data::IQKMap *handshake,
             int maxRequests);
  ~Connection() override;

  // Null once closed.
  io::IQKTimeoutChannel *Channel() { return channel_.Get(); }
  io::IQKSerializer *Serializer() { return serializer_.Get(); }
  data::IQKMap *Handshake() { return handshake_.Get(); }

  // Counts a request; the one that reaches the request limit makes the
  // connection not reusable.
  void BeginRequest();
  bool IsReusable() const { return reusable_.load(); }
  void MarkNotReusable() { reusable_.store(false); }

  // Closes the channel, which makes a read or write that another thread is
  // blocked in fail. Failures are ignored.
  void CloseChannel() noexcept;
  // Sends the null value (bounded by kCloseTimeout) while the channel is
  // still usable, closes the channel and drops channel and serializer.
  // Failures are ignored.
  void Close() noexcept;

 private:
  base::QKRef<io::IQKTimeoutChannel> channel_;
  base::QKRef<io::IQKSerializer> serializer_;
  base::QKRef<data::IQKMap> handshake_;
  const int maxRequests_;
  // Cleared by the request's thread or by a forced Dispose on another.
  std::atomic<bool> reusable_{true};
  int requests_ = 0;
};

}  // namespace ncomm
}  // namespace qkfoundation
