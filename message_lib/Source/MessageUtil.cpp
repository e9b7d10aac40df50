#include "kestro/MessageUtil.h"

#include <cstring>
#include <memory>

#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/KestroMessageCommon.h"
#include "Messages/XmlDocument.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/SuiteMessage.h"

namespace ostrel {
namespace kestro {
namespace api5 {

using impl::XmlNode;

KestroMessage *MessageUtil::CreateMessageByType(const char *type) {
  if (!type) return nullptr;
  if (std::strcmp(type, impl::GetEndPointsMessage::TYPE) == 0) {
    return new impl::GetEndPointsMessage();
  }
  if (std::strcmp(type, ErrorMessage::TYPE) == 0) return new ErrorMessage();
  if (std::strncmp(type, SuiteMessage::TYPE_PREFIX, std::strlen(SuiteMessage::TYPE_PREFIX)) == 0) {
    return new SuiteMessage(type);
  }
  for (const char *responseType : impl::kControlResponseTypes) {
    if (std::strcmp(type, responseType) == 0) return new impl::ControlResponseMessage(responseType);
  }
  return nullptr;
}

KestroMessage *MessageUtil::CreateMessage(const char *xml) {
  impl::XmlDocument document;
  if (!document.Parse(xml)) return nullptr;
  const XmlNode *envelope = document.TopElement("message");
  const XmlNode *type = impl::FindChild(envelope, "type");
  if (!type) return nullptr;
  std::unique_ptr<KestroMessage> message(CreateMessageByType(impl::ElementText(type)));
  if (!message) return nullptr;
  const XmlNode *appId = impl::FindChild(envelope, "appId");
  const XmlNode *appVersion = impl::FindChild(envelope, "appVersion");
  const XmlNode *data = impl::FindChild(envelope, "data");
  if (!appId || !appVersion || !data) return nullptr;
  SetAppId(*message, impl::ElementText(appId));
  SetAppVersion(*message, impl::ElementText(appVersion));
  message->SetData(impl::PrintElement(*data).c_str());
  return message.release();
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
