#include "Messages/MessageReader.h"

#include <cstring>
#include <memory>
#include <utility>

#include "Messages/ControlMessage.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

namespace ostrel {
namespace kestro {
namespace impl {

using api5::EndPoint;
using api5::ErrorMessage;
using api5::KestroMessage;
using api5::SuiteMessage;

namespace {

// An owned copy of the text, freed unless handed on.
std::unique_ptr<char[]> Copy(const char *text) {
  char *copy = nullptr;
  KestroMessageCommon::SetString(text, &copy);
  return std::unique_ptr<char[]>(copy);
}

// Puts the new text in the field and frees the old one.
void Replace(char *&field, std::unique_ptr<char[]> text) noexcept {
  delete[] field;
  field = text.release();
}

// Reads the envelope's data element into the message as SetData would read
// the element printed back: in place, once it is in that form.
void ReadPrinted(KestroMessage &message, XmlNode &data) {
  using Reprint = KestroMessageCommon::Reprint;
  if (auto *suite = dynamic_cast<SuiteMessage *>(&message)) {
    if (ToReprintedForm(data)) MessageReader::ReadData(*suite, &data, Reprint::kDirect);
  } else if (auto *error = dynamic_cast<ErrorMessage *>(&message)) {
    if (ToReprintedForm(data)) MessageReader::ReadData(*error, &data);
  } else if (auto *list = dynamic_cast<GetEndPointsMessage *>(&message)) {
    if (ToReprintedForm(data)) MessageReader::ReadData(*list, &data, Reprint::kDirect);
  } else if (auto *control = dynamic_cast<ControlMessage *>(&message)) {
    if (ToReprintedForm(data)) control->ReadData(&data);
  } else {
    message.SetData(PrintElement(data).c_str());
  }
}

}  // namespace

KestroMessage *MessageReader::ReadEnvelope(const char *xml, Reprint how) {
  XmlDocument document;
  if (!document.Parse(xml)) return nullptr;
  const XmlNode *envelope = document.TopElement("message");
  const XmlNode *type = FindChild(envelope, "type");
  if (!type) return nullptr;
  std::unique_ptr<KestroMessage> message(api5::MessageUtil::CreateMessageByType(ElementText(type)));
  if (!message) return nullptr;
  const XmlNode *appId = FindChild(envelope, "appId");
  const XmlNode *appVersion = FindChild(envelope, "appVersion");
  XmlNode *data = FindChild(envelope, "data");
  if (!appId || !appVersion || !data) return nullptr;
  api5::MessageUtil::SetAppId(*message, ElementText(appId));
  api5::MessageUtil::SetAppVersion(*message, ElementText(appVersion));
  if (how == Reprint::kPrint) {
    SetData(*message, PrintElement(*data).c_str(), how);
  } else {
    ReadPrinted(*message, *data);
  }
  return message.release();
}

void MessageReader::ReadData(SuiteMessage &message, XmlNode *data, Reprint how) {
  if (!data) return;
  api5::EncodingFormat encoding = api5::BASE64;
  if (const XmlNode *format = FindChild(data, "payloadEncoding")) {
    encoding = KestroMessageCommon::StringToEncodingFormat(ElementText(format));
  }
  EndPoint source = KestroMessageCommon::ReadSourceEndPoint(FindChild(data, "source"), how);
  unsigned long count = 0;
  std::unique_ptr<EndPoint[]> destinations =
      KestroMessageCommon::ReadEndPointArray(FindChild(data, "destinations"), how, count);
  std::unique_ptr<char[]> payload;
  if (const XmlNode *text = FindChild(data, "payload")) payload = Copy(ElementText(text));

  Replace(message.m_payload, std::move(payload));
  message.m_payloadEncoding = encoding;
  KestroMessageCommon::SwapEndPoints(message.m_source, source);
  delete[] message.m_destinations;
  message.m_destinations = destinations.release();
  message.m_destinationCount = count;
}

void MessageReader::ReadData(ErrorMessage &message, const XmlNode *data) {
  const XmlNode *error = FindChild(data, "error");
  const XmlNode *fault = FindChild(data, "fault");
  if (!error || !fault) return;
  std::unique_ptr<char[]> errorText = Copy(ElementText(error));
  std::unique_ptr<char[]> faultText = Copy(PrintElement(*fault).c_str());

  Replace(message.m_error, std::move(errorText));
  Replace(message.m_fault, std::move(faultText));
}

void MessageReader::ReadData(GetEndPointsMessage &message, XmlNode *data, Reprint how) {
  XmlNode *result = FindChild(data, "result");
  const XmlNode *refresh = FindChild(data, "refreshEndPoints");
  XmlNode *endPoints = FindChild(result, "endPoints");
  XmlNode *sourceElement = FindChild(result, "source");
  if (!refresh || !endPoints || !sourceElement) return;
  const bool refreshEndPoints = std::strcmp(ElementText(refresh), "true") == 0;
  EndPoint source = KestroMessageCommon::ReadSourceEndPoint(sourceElement, how);
  unsigned long count = 0;
  std::unique_ptr<EndPoint[]> results = KestroMessageCommon::ReadEndPointArray(endPoints, how, count);

  message.m_refreshEndPoints = refreshEndPoints;
  KestroMessageCommon::SwapEndPoints(message.m_source, source);
  delete[] message.m_result;
  message.m_result = results.release();
  message.m_resultCount = count;
}

void MessageReader::SetData(KestroMessage &message, const char *data, Reprint how) {
  auto *suite = dynamic_cast<SuiteMessage *>(&message);
  auto *list = dynamic_cast<GetEndPointsMessage *>(&message);
  if (!suite && !list) {
    message.SetData(data);  // endpoints are none of its business
    return;
  }
  XmlDocument document;
  if (!document.Parse(data)) return;
  if (suite) {
    ReadData(*suite, document.TopElement("data"), how);
  } else {
    ReadData(*list, document.TopElement("data"), how);
  }
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
