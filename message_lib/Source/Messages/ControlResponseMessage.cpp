#include "Messages/ControlResponseMessage.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Messages/ControlPayload.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/XmlDocument.h"
#include "Messages/XmlEscape.h"

namespace ostrel {
namespace kestro {
namespace impl {

ControlResponseMessage::ControlResponseMessage(const std::string &type)
    : m_sequenceId(0), m_returnCode(MESSAGE_ERROR_NONE) {
  SetType(type.c_str());
}

ControlResponseMessage::ControlResponseMessage(const ControlResponseMessage &other) = default;

ControlResponseMessage &ControlResponseMessage::operator=(const ControlResponseMessage &other) {
  std::string returnMsg = other.m_returnMsg;
  m_sequenceId = other.m_sequenceId;
  m_returnCode = other.m_returnCode;
  m_returnMsg.swap(returnMsg);
  return *this;
}

api5::KestroMessage *ControlResponseMessage::Clone() const {
  return new ControlResponseMessage(*this);
}

unsigned long ControlResponseMessage::GetSequenceId() const {
  return m_sequenceId;
}

void ControlResponseMessage::SetSequenceId(unsigned long sequenceId) {
  m_sequenceId = sequenceId;
}

KestroMessageErrorCode ControlResponseMessage::GetReturnCode() const {
  return m_returnCode;
}

void ControlResponseMessage::SetReturnCode(KestroMessageErrorCode returnCode) {
  m_returnCode = returnCode;
}

std::string ControlResponseMessage::GetReturnMsg() const {
  return m_returnMsg;
}

void ControlResponseMessage::SetReturnMsg(const std::string &returnMsg) {
  m_returnMsg = returnMsg;
}

bool ControlResponseMessage::IsSpecifiersResponse() const {
  std::vector<char> type(GetTypeSize());
  GetType(type.data());
  return std::strcmp(type.data(), kGetSpecifiersResponseType) == 0;
}

std::string ControlResponseMessage::GetDecodedPayload() const {
  std::string payload;
  AppendSequenceIdElement(payload, m_sequenceId);
  payload += "<returnCode>";
  payload += FormatDecimal(static_cast<int32_t>(m_returnCode));
  payload += "</returnCode><returnMsg>";
  if (IsSpecifiersResponse()) {
    payload += m_returnMsg;  // already markup
  } else {
    AppendEscapedXml(payload, m_returnMsg);
  }
  payload += "</returnMsg>";
  return payload;
}

void ControlResponseMessage::SetDecodedPayloadData(const std::string &payload) {
  XmlDocument document;
  const XmlNode *root = ParsePayloadElement(document, payload);
  const XmlNode *sequenceId = FindChild(root, "sequenceId");
  const XmlNode *returnCode = FindChild(root, "returnCode");
  const XmlNode *returnMsg = FindChild(root, "returnMsg");
  if (!sequenceId || !returnCode || !returnMsg) return;

  unsigned long id = m_sequenceId;
  ReadSequenceIdElement(*sequenceId, id);
  const int32_t code = ReadSignedDecimal(ElementText(returnCode));
  std::string message;
  if (IsSpecifiersResponse()) {
    // The specifier elements replace the return message (without any it stays
    // as it was). Each text is escaped again, so that the receive path, which
    // parses the return message once more, reads it as it was sent.
    const XmlNode *specifier = FindChild(returnMsg, "specifier");
    if (!specifier) message = m_returnMsg;
    for (; specifier; specifier = FindNextSibling(specifier, "specifier")) {
      AppendXmlElement(message, "specifier", ElementText(specifier));
    }
  } else {
    message = ElementText(returnMsg);
  }
  m_sequenceId = id;
  m_returnCode = static_cast<KestroMessageErrorCode>(code);
  m_returnMsg.swap(message);
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
