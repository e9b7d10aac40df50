/*
 * Makes typed messages from a bare type string or from XML, and fills in a message's application
 * fields. A message made by type starts without the event's application or data, so
 * MIVOEventListener::Route sets those afterwards.
 */
#include "kestro/MessageUtil.h"

#include <cstring>

#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/KestroMessageCommon.h"
#include "Messages/MessageReader.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/SuiteMessage.h"

namespace ostrel {
namespace kestro {
namespace api5 {


// The caller owns the result; null means a null or unknown type, on which Route drops the event.
KestroMessage *MessageUtil::CreateMessageByType(const char *type) {
  if (!type) return nullptr;
  if (std::strcmp(type, impl::GetEndPointsMessage::TYPE) == 0) {
    return new impl::GetEndPointsMessage();
  }
  if (std::strcmp(type, ErrorMessage::TYPE) == 0) return new ErrorMessage();
  // Compares the prefix without its NUL, so the prefix alone matches too.
  if (std::strncmp(type, SuiteMessage::TYPE_PREFIX, std::strlen(SuiteMessage::TYPE_PREFIX)) == 0) {
    return new SuiteMessage(type);
  }
  // One class serves all these kinds, told apart by the type string it is given.
  for (const char *responseType : impl::kControlResponseTypes) {
    if (std::strcmp(type, responseType) == 0) return new impl::ControlResponseMessage(responseType);
  }
  return nullptr;
}

KestroMessage *MessageUtil::CreateMessage(const char *xml) {
  return impl::MessageReader::ReadEnvelope(xml, impl::MessageReader::Reprint::kDirect);
}

void MessageUtil::SetAppId(KestroMessage &message, const char *appId) {
  impl::KestroMessageCommon::SetString(appId, &message.m_appId);
}

void MessageUtil::SetAppVersion(KestroMessage &message, const char *appVersion) {
  impl::KestroMessageCommon::SetString(appVersion, &message.m_appVersion);
}

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel
