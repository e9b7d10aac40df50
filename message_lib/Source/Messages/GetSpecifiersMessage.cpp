#include "Messages/GetSpecifiersMessage.h"

#include "Messages/ControlPayload.h"
#include "Messages/XmlDocument.h"

namespace ostrel {
namespace kestro {
namespace impl {

const char *const GetSpecifiersMessage::TYPE = "kestro.ControlMessage.GetSpecifiers.Request";

GetSpecifiersMessage::GetSpecifiersMessage() : m_sequenceId(0) {
  SetType(TYPE);
}

api5::KestroMessage *GetSpecifiersMessage::Clone() const {
  return new GetSpecifiersMessage(*this);
}

unsigned long GetSpecifiersMessage::GetSequenceId() const {
  return m_sequenceId;
}

void GetSpecifiersMessage::SetSequenceId(unsigned long sequenceId) {
  m_sequenceId = sequenceId;
}

std::string GetSpecifiersMessage::GetDecodedPayload() const {
  std::string payload;
  AppendSequenceIdElement(payload, m_sequenceId);
  return payload;
}

void GetSpecifiersMessage::SetDecodedPayloadData(const std::string &payload) {
  XmlDocument document;
  if (const XmlNode *sequenceId = FindChild(ParsePayloadElement(document, payload), "sequenceId")) {
    ReadSequenceIdElement(*sequenceId, m_sequenceId);
  }
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
