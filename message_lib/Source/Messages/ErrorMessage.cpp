#include "kestro/ErrorMessage.h"

#include <utility>

#include "Messages/KestroMessageCommon.h"
#include "Messages/MessageReader.h"
#include "Messages/XmlDocument.h"
#include "Messages/XmlEscape.h"

namespace ostrel {
namespace kestro {
namespace api5 {

using impl::KestroMessageCommon;

namespace {

// "<data><error></error></data>" is 28 characters, but the size has always
// been given as 44 plus the texts; hosts size their buffers from it, and 15
// spare bytes harm no one.
constexpr unsigned long kReportedDataTagsLength = 44;

}  // namespace

const char *const ErrorMessage::TYPE = "kestro.ErrorMessage";
const char *const ErrorMessage::DESTINATION_UNREACHABLE_ERROR = "DestinationUnreachable";

ErrorMessage::ErrorMessage() : m_error(nullptr), m_fault(nullptr) {
  SetType(TYPE);
}

ErrorMessage::ErrorMessage(const ErrorMessage &other)
    : KestroMessage(other), m_error(nullptr), m_fault(nullptr) {
  KestroMessageCommon::SetString(other.m_error, &m_error);
  try {
    KestroMessageCommon::SetString(other.m_fault, &m_fault);
  } catch (...) {
    delete[] m_error;
    throw;
  }
}

ErrorMessage &ErrorMessage::operator=(const ErrorMessage &other) {
  if (this != &other) {
    ErrorMessage copy(other);
    std::swap(m_error, copy.m_error);
    std::swap(m_fault, copy.m_fault);
  }
  return *this;
}

ErrorMessage::~ErrorMessage() {
  delete[] m_error;
  delete[] m_fault;
}

KestroMessage *ErrorMessage::Clone() const {
  return new ErrorMessage(*this);
}

unsigned long ErrorMessage::GetDataSize() const {
  return kReportedDataTagsLength + impl::EscapedXmlLength(m_error) +
         KestroMessageCommon::GetStringSize(m_fault, false);
}

void ErrorMessage::GetData(char *out) const {
  if (!out) return;
  out = impl::WriteText(out, "<data>");
  out = impl::WriteXmlElement(out, "error", m_error);
  out = impl::WriteText(out, m_fault);  // already XML
  out = impl::WriteText(out, "</data>");
  *out = '\0';
}

void ErrorMessage::SetData(const char *data) {
  impl::XmlDocument document;
  if (document.Parse(data)) impl::MessageReader::ReadData(*this, document.TopElement("data"));
}

unsigned long ErrorMessage::GetErrorSize() const {
  return KestroMessageCommon::GetStringSize(m_error, true);
}

void ErrorMessage::GetError(char *out) const {
  KestroMessageCommon::GetString(out, m_error);
}

unsigned long ErrorMessage::GetFaultSize() const {
  return KestroMessageCommon::GetStringSize(m_fault, true);
}

void ErrorMessage::GetFault(char *out) const {
  KestroMessageCommon::GetString(out, m_fault);
}

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel
