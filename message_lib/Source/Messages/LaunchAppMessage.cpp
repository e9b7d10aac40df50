#include "Messages/LaunchAppMessage.h"

#include <cstring>
#include <utility>

#include "Messages/ControlPayload.h"
#include "Messages/XmlEscape.h"

namespace ostrel {
namespace kestro {
namespace impl {

const char *const LaunchAppMessage::TYPE = "kestro.ControlMessage.LaunchApp.Request";

LaunchAppMessage::LaunchAppMessage() : TargetedControlRequest(TYPE), m_focus(false) {}

LaunchAppMessage::LaunchAppMessage(const LaunchAppMessage &other) = default;

LaunchAppMessage &LaunchAppMessage::operator=(const LaunchAppMessage &other) {
  if (this != &other) {
    LaunchAppMessage copy(other);
    SwapSequenceIdAndTarget(copy);
    m_cmdLine.swap(copy.m_cmdLine);
    std::swap(m_focus, copy.m_focus);
  }
  return *this;
}

api5::KestroMessage *LaunchAppMessage::Clone() const {
  return new LaunchAppMessage(*this);
}

std::string LaunchAppMessage::GetCmdLine() const {
  return m_cmdLine;
}

void LaunchAppMessage::SetCmdLine(const std::string &cmdLine) {
  m_cmdLine = cmdLine;
}

bool LaunchAppMessage::GetFocus() const {
  return m_focus;
}

void LaunchAppMessage::SetFocus(bool focus) {
  m_focus = focus;
}

std::string LaunchAppMessage::GetDecodedPayload() const {
  std::string payload = TargetedControlRequest::GetDecodedPayload();
  AppendXmlElement(payload, "cmdLine", m_cmdLine);
  payload += m_focus ? "<focus>true</focus>" : "<focus>false</focus>";
  return payload;
}

void LaunchAppMessage::SetDecodedPayloadData(const std::string &payload) {
  XmlDocument document;
  const XmlNode *root = ParsePayloadElement(document, payload);
  const XmlNode *cmdLine = FindChild(root, "cmdLine");
  const XmlNode *focus = FindChild(root, "focus");
  // Everything that can fail comes before the first change.
  std::string newCmdLine = cmdLine ? ElementText(cmdLine) : m_cmdLine;
  const bool newFocus = focus && std::strcmp(ElementText(focus), "true") == 0;
  if (!ReadSequenceIdAndTarget(root)) return;
  m_cmdLine.swap(newCmdLine);
  m_focus = newFocus;
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
