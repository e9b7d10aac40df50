#include "ncomm/Connection.h"

#include "data/IQKMap.h"
#include "data/IQKNull.h"
#include "impl/QKSwallowFailure.h"
#include "io/IQKSerializer.h"
#include "io/IQKTimeoutChannel.h"

namespace qkfoundation {
namespace ncomm {

Connection::Connection(io::IQKTimeoutChannel *channel, io::IQKSerializer *serializer,
                       data::IQKMap *handshake, int maxRequests)
    : channel_(channel),
      serializer_(serializer),
      handshake_(handshake),
      maxRequests_(maxRequests) {}

Connection::~Connection() = default;

void Connection::BeginRequest() {
  ++requests_;
  if (maxRequests_ > 0 && requests_ >= maxRequests_) MarkNotReusable();
}

void Connection::CloseChannel() noexcept {
  if (!channel_) return;
  impl::QKSwallowFailure([&] { channel_->Close(); });
}

void Connection::Close() noexcept {
  if (serializer_) {
    // A peer that stopped reading must not hold the caller (and everybody
    // waiting for the service's monitor) for longer than the bound.
    impl::QKSwallowFailure([&] {
      channel_->SetTimeout(kCloseTimeout);
      serializer_->Serialize(data::IQKNull::Null());
      serializer_->Flush();
    });
  }
  // Closed here rather than when the last holder of the channel (a reader or
  // writer still in some autorelease pool) lets go, so the peer sees the end
  // now.
  CloseChannel();
  IQKType::Release(serializer_.Detach());
  IQKType::Release(channel_.Detach());
}

}  // namespace ncomm
}  // namespace qkfoundation
