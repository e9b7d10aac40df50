#include "kestro/SuiteMessage.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Messages/Base64Text.h"
#include "Messages/KestroMessageCommon.h"
#include "Messages/MessageReader.h"
#include "Messages/XmlDocument.h"
#include "Messages/XmlEscape.h"

namespace ostrel {
namespace kestro {
namespace api5 {

using impl::KestroMessageCommon;

namespace {

// Tags of the data element, without the texts and the endpoints.
constexpr unsigned long kDataTagsLength = 113;

}  // namespace

const char *const SuiteMessage::TYPE_PREFIX = "kestro.SuiteMessage.";

SuiteMessage::SuiteMessage(const char *type)
    : m_payload(nullptr),
      m_payloadEncoding(BASE64),
      m_destinations(nullptr),
      m_destinationCount(0) {
  SetType(type);
}

SuiteMessage::SuiteMessage(const SuiteMessage &other)
    : KestroMessage(other),
      m_payload(nullptr),
      m_payloadEncoding(other.m_payloadEncoding),
      m_source(other.m_source),
      m_destinations(nullptr),
      m_destinationCount(0) {
  KestroMessageCommon::SetString(other.m_payload, &m_payload);
  try {
    SetDestinations(other.m_destinations, other.m_destinationCount);
  } catch (...) {
    delete[] m_payload;
    throw;
  }
}

SuiteMessage &SuiteMessage::operator=(const SuiteMessage &other) {
  if (this != &other) {
    SuiteMessage copy(other);
    m_source = copy.m_source;  // the only step that can fail, so it goes first
    std::swap(m_payload, copy.m_payload);
    std::swap(m_payloadEncoding, copy.m_payloadEncoding);
    std::swap(m_destinations, copy.m_destinations);
    std::swap(m_destinationCount, copy.m_destinationCount);
  }
  return *this;
}

SuiteMessage::~SuiteMessage() {
  delete[] m_payload;
  delete[] m_destinations;
}

KestroMessage *SuiteMessage::Clone() const {
  return new SuiteMessage(*this);
}

unsigned long SuiteMessage::GetDataSize() const {
  // The encoding's and the source's sizes each count a NUL; the element has one.
  unsigned long size = kDataTagsLength - 1 + impl::EscapedXmlLength(m_payload) +
                       KestroMessageCommon::GetEncodingFormatStrSize(m_payloadEncoding) +
                       m_source.GetXmlSize();
  for (unsigned long i = 0; i < m_destinationCount; ++i) size += m_destinations[i].GetXmlSize() - 1;
  return size;
}

void SuiteMessage::GetData(char *out) const {
  if (!out) return;
  out = impl::WriteText(out, "<data>");
  out = impl::WriteXmlElement(out, "payload", m_payload);
  out = impl::WriteXmlElement(out, "payloadEncoding",
                              KestroMessageCommon::EncodingFormatText(m_payloadEncoding));
  out = impl::WriteText(out, "<source>");
  out = KestroMessageCommon::WriteEndPointXml(out, m_source);
  out = impl::WriteText(out, "</source><destinations>");
  for (unsigned long i = 0; i < m_destinationCount; ++i) {
    out = KestroMessageCommon::WriteEndPointXml(out, m_destinations[i]);
  }
  out = impl::WriteText(out, "</destinations></data>");
  *out = '\0';
}

void SuiteMessage::SetData(const char *data) {
  impl::XmlDocument document;
  if (document.Parse(data)) {
    impl::MessageReader::ReadData(*this, document.TopElement("data"),
                                  impl::MessageReader::Reprint::kDirect);
  }
}

EndPoint SuiteMessage::GetSource() const {
  return m_source;
}

void SuiteMessage::SetSource(const EndPoint &source) {
  m_source = source;
}

unsigned long SuiteMessage::GetDestinationCount() const {
  return m_destinationCount;
}

void SuiteMessage::GetDestinations(EndPoint *out) const {
  KestroMessageCommon::GetEndPoints(out, m_destinations, m_destinationCount);
}

void SuiteMessage::SetDestination(const EndPoint &destination) {
  SetDestinations(&destination, 1);
}

void SuiteMessage::SetDestinations(const EndPoint *destinations, unsigned long count) {
  KestroMessageCommon::SetEndPoints(destinations, count, &m_destinations);
  m_destinationCount = m_destinations ? count : 0;
}

void SuiteMessage::SetPayload(const char *bytes, unsigned long length) {
  if (bytes) {
    const std::string encoded = impl::EncodeBase64(bytes, length);
    KestroMessageCommon::SetString(encoded.c_str(), &m_payload);
  } else {
    KestroMessageCommon::SetString(nullptr, &m_payload);
  }
  m_payloadEncoding = BASE64;
}

void SuiteMessage::SetPayload(const char *text) {
  SetPayload(text, text ? std::strlen(text) : 0);
}

unsigned long SuiteMessage::GetPayloadSize() const {
  if (!m_payload || m_payloadEncoding != BASE64) return 1;
  return impl::DecodedBase64Size(m_payload, std::strlen(m_payload)) + 1;
}

void SuiteMessage::GetPayload(char *out) const {
  if (!out) return;
  if (!m_payload || m_payloadEncoding != BASE64) {
    out[0] = '\0';
    return;
  }
  // The buffer holds GetPayloadSize() bytes: the decoded ones and the NUL.
  out[impl::DecodeBase64(m_payload, std::strlen(m_payload), out)] = '\0';
}

bool SuiteMessage::IsSuiteMessage(const KestroMessage &message) {
  std::vector<char> type(message.GetTypeSize());
  message.GetType(type.data());
  return std::strncmp(type.data(), TYPE_PREFIX, std::strlen(TYPE_PREFIX)) == 0;
}

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel
