#include "kestro/KestroMessage.h"

#include <string>
#include <vector>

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
  std::vector<char> data(GetDataSize());
  GetData(data.data());
  std::string xml;
  xml.reserve(GetXmlSize());
  xml += "<message><extensionId></extensionId>";
  impl::AppendXmlElement(xml, "type", m_type);
  impl::AppendXmlElement(xml, "scope", KestroMessageCommon::ScopeText(m_scope));
  impl::AppendXmlElement(xml, "appId", m_appId);
  impl::AppendXmlElement(xml, "appVersion", m_appVersion);
  xml += data.data();
  xml += "</message>";
  KestroMessageCommon::GetString(out, xml.c_str(), xml.size() + 1);
}

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel
