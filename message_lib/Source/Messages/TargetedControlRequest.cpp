#include "Messages/TargetedControlRequest.h"

#include <utility>

#include "Messages/ControlPayload.h"
#include "Messages/XmlEscape.h"

namespace ostrel {
namespace kestro {
namespace impl {

TargetedControlRequest::TargetedControlRequest(const char *type) : m_sequenceId(0) {
  SetType(type);
}

TargetedControlRequest::TargetedControlRequest(const TargetedControlRequest &other) = default;

TargetedControlRequest &TargetedControlRequest::operator=(const TargetedControlRequest &other) {
  std::string targetSpecifier = other.m_targetSpecifier;
  m_sequenceId = other.m_sequenceId;
  m_targetSpecifier.swap(targetSpecifier);
  return *this;
}

unsigned long TargetedControlRequest::GetSequenceId() const {
  return m_sequenceId;
}

void TargetedControlRequest::SetSequenceId(unsigned long sequenceId) {
  m_sequenceId = sequenceId;
}

std::string TargetedControlRequest::GetTargetSpecifier() const {
  return m_targetSpecifier;
}

void TargetedControlRequest::SetTargetSpecifier(const std::string &targetSpecifier) {
  m_targetSpecifier = targetSpecifier;
}

std::string TargetedControlRequest::GetDecodedPayload() const {
  std::string payload;
  AppendSequenceIdElement(payload, m_sequenceId);
  AppendXmlElement(payload, "targetSpecifier", m_targetSpecifier);
  return payload;
}

void TargetedControlRequest::SetDecodedPayloadData(const std::string &payload) {
  XmlDocument document;
  ReadSequenceIdAndTarget(ParsePayloadElement(document, payload));
}

bool TargetedControlRequest::ReadSequenceIdAndTarget(const XmlNode *payload) {
  const XmlNode *sequenceId = FindChild(payload, "sequenceId");
  const XmlNode *targetSpecifier = FindChild(payload, "targetSpecifier");
  if (!sequenceId || !targetSpecifier) return false;
  unsigned long id = m_sequenceId;
  ReadSequenceIdElement(*sequenceId, id);
  std::string target = ElementText(targetSpecifier);
  m_sequenceId = id;
  m_targetSpecifier.swap(target);
  return true;
}

void TargetedControlRequest::SwapSequenceIdAndTarget(TargetedControlRequest &other) noexcept {
  std::swap(m_sequenceId, other.m_sequenceId);
  m_targetSpecifier.swap(other.m_targetSpecifier);
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
