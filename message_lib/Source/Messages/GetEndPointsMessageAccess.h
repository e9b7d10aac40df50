#ifndef KESTRO_MESSAGES_GETENDPOINTSMESSAGEACCESS_H
#define KESTRO_MESSAGES_GETENDPOINTSMESSAGEACCESS_H

#include "kestro/GetEndPointsMessage.h"

namespace ostrel {
namespace kestro {
namespace impl {

// The receive path reads an endpoint list's refresh flag; hosts have no getter
// for it, so the library reads it through this friend.
class GetEndPointsMessageAccess {
 public:
  static bool IsRefreshEndPoints(const GetEndPointsMessage &message) {
    return message.m_refreshEndPoints;
  }
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_GETENDPOINTSMESSAGEACCESS_H
