#include "kestro/KestroMessage.h"

#include <cstring>

#include "Messages/KestroMessageCommon.h"
#include "Messages/XmlEscape.h"

namespace ostrel {
namespace kestro {
namespace api5 {

using impl::KestroMessageCommon;

namespace {

// Tags of the envelope, without the texts and the data element.
constexpr unsigned long kEnvelopeTagsLength = 114;

}  // namespace

const char *const KestroMessage::TYPE_PREFIX = "kestro.";

KestroMessage::KestroMessage()
    : m_scope(SUITE), m_type(nullptr), m_appId(nullptr), m_appVersion(nullptr) {
  SetType(TYPE_PREFIX);
}

KestroMessage::KestroMessage(const KestroMessage &other)
    : m_scope(other.m_scope), m_type(nullptr), m_appId(nullptr), m_appVersion(nullptr) {
  try {
    KestroMessageCommon::SetString(other.m_type, &m_type);
    KestroMessageCommon::SetString(other.m_appId, &m_appId);
    KestroMessageCommon::SetString(other.m_appVersion, &m_appVersion);
  } catch (...) {
    delete[] m_type;
    delete[] m_appId;
    throw;
  }
}

KestroMessage &KestroMessage::operator=(const KestroMessage &) {
  return *this;
}

KestroMessage::~KestroMessage() {
  delete[] m_type;
  delete[] m_appId;
  delete[] m_appVersion;
}

void KestroMessage::SetType(const char *type) {
  KestroMessageCommon::SetString(type, &m_type);
}

unsigned long KestroMessage::GetTypeSize() const {
  return KestroMessageCommon::GetStringSize(m_type, true);
}

void KestroMessage::GetType(char *out) const {
  KestroMessageCommon::GetString(out, m_type);
}

MessageScope KestroMessage::GetScope() const {
  return m_scope;
}

unsigned long KestroMessage::GetAppIdSize() const {
  return KestroMessageCommon::GetStringSize(m_appId, true);
}

void KestroMessage::GetAppId(char *out) const {
  KestroMessageCommon::GetString(out, m_appId);
}

unsigned long KestroMessage::GetAppVersionSize() const {
  return KestroMessageCommon::GetStringSize(m_appVersion, true);
}

void KestroMessage::GetAppVersion(char *out) const {
  KestroMessageCommon::GetString(out, m_appVersion);
}

unsigned long KestroMessage::GetXmlSize() const {
  // The scope's and the data element's sizes each count a NUL; the envelope has one.
  return kEnvelopeTagsLength - 1 + impl::EscapedXmlLength(m_type) +
         KestroMessageCommon::GetScopeStrSize(m_scope) + impl::EscapedXmlLength(m_appId) +
         impl::EscapedXmlLength(m_appVersion) + GetDataSize();
}

void KestroMessage::ToXml(char *out) const {
  if (!out) return;
  out = impl::WriteText(out, "<message><extensionId></extensionId>");
  out = impl::WriteXmlElement(out, "type", m_type);
  out = impl::WriteXmlElement(out, "scope", KestroMessageCommon::ScopeText(m_scope));
  out = impl::WriteXmlElement(out, "appId", m_appId);
  out = impl::WriteXmlElement(out, "appVersion", m_appVersion);
  // The data element goes where it belongs: the buffer has room for
  // GetDataSize() bytes here. Cleared first, so that a GetData that writes
  // less, or nothing, still leaves a terminated text.
  const unsigned long dataSize = GetDataSize();
  std::memset(out, 0, dataSize);
  GetData(out);
  char *end = static_cast<char *>(std::memchr(out, '\0', dataSize));
  out = end ? end : out + dataSize;
  out = impl::WriteText(out, "</message>");
  *out = '\0';
}

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel
